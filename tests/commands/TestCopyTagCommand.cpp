// Tests of Copy tag: which file's tag wins, the fields it fills or leaves, and that nothing is written.
#include "commands/CopyTagCommand.h"
#include "core/Batch.h"
#include "support/PeerTags.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

using namespace testfiles;

namespace {

// A file list of bare names in the working directory.
class FakeList : public FileSelection {
public:
    // One row of the fake list: a bare file name, which resolves against the working directory
    // that initTestCase sets, and whether the row is marked.
    struct Entry {
        QString name;
        bool selected;
    };
    std::vector<Entry> entries;
    // Counts calls to reread, so tests can check the command re-read the list once after a run
    // that had a selection, and not at all when nothing was selected.
    int rereads = 0;

    int count() const override { return int(entries.size()); }
    const QString& name(int index) const override { return entries[index].name; }
    bool isSelected(int index) const override { return entries[index].selected; }
    void deselect(int index) override { entries[index].selected = false; }
    void reselect(int index) override { entries[index].selected = true; }
    // Like a real re-read, this clears every mark. After any run that re-read the list, no entry
    // stays selected, whether or not the command deselected it first.
    void reread() override {
        ++rereads;
        for (Entry& entry : entries)
            entry.selected = false;
    }
};

// Longer than the stream scan window, as songs are.
constexpr int kAudioSize = 12000;

} // namespace

// Runs Copy tag against fixture files that are written once into a temporary directory. That
// directory is made the working directory, so the bare names in FakeList reach those files.
class TestCopyTagCommand : public QObject {
    Q_OBJECT

private:
    // Holds every fixture for the whole run. The files are only read, never rewritten, which
    // noFileChanges checks.
    QTemporaryDir dir_;
    // The directory before the run, restored in cleanupTestCase.
    QString cwd_;
    // Stands in for the window's field values. init resets it before each test, and copyTag
    // overwrites it only when a tag is found.
    TagFieldValues fields_;
    // Says which fields a copy may fill. The tests expect init's default-constructed value to let
    // the shown fields be copied; a test sets a member false to close that field.
    OpenFields open_;
    ScriptedPrompts prompts_;

    // Copy tag as the window runs it: the command, then what it found into the open fields.
    void copyTag(FileSelection& list, bool useId3v2 = false) {
        // Runs the command the way the window does. The result carries an optional tag and a batch
        // report.
        const CopiedTag copied = CopyTagCommand({list, prompts_}, useId3v2);
        // Only a found tag changes the fields. With no tag, the values already typed stay, as
        // nothingTaggedOrNothingSelected expects.
        if (copied.tag)
            fields_ = CopiedInto(fields_, *copied.tag, open_);
        // No case here may report an error, including a selected name whose file does not exist
        // (gone.mp3).
        QVERIFY(!copied.report.error);
    }

    // Puts the tag after kAudioSize bytes of audio, at the end of the file where an ID3v1 tag
    // belongs.
    void tagged(const char* name, const ID3Tag& tag) {
        write(dir_.filePath(QString::fromLatin1(name)), audio(kAudioSize) + tagBytes(tag));
    }
    void untagged(const char* name) { write(dir_.filePath(QString::fromLatin1(name)), audio(kAudioSize)); }

    // The values the tests compare: artist, album, year, comment and the genre's name. Title and
    // track are left out.
    QStringList shown() const {
        return {fields_.artist, fields_.album, fields_.year, fields_.comment, GenreName(fields_.genre)};
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        cwd_ = QDir::currentPath();
        // Bare names in FakeList only reach the fixtures while this directory is current.
        QVERIFY(QDir::setCurrent(dir_.path()));
        tagged("a.mp3", makeTag("Song A", "Band A", "Album A", "2001", "comment A", 1, 17));
        tagged("b.mp3", makeTag("Song B", "Band B", "Album B", "2002", "comment B", 2, 0));
        // The genre bytes 144, 145 and 255 bracket the named genres. genreEntry expects 144 to
        // have a name and 145 and 255 to have none.
        tagged("genre255.mp3", makeTag("T", "Band", "Album", "1999", "c", 3, 255));
        tagged("genre144.mp3", makeTag("T", "Band", "Album", "1999", "c", 3, 144));
        tagged("genre145.mp3", makeTag("T", "Band", "Album", "1999", "c", 3, 145));
        tagged("empty.mp3", makeTag("Only a title"));
        untagged("plain.mp3");
        // A tagged file shorter than the scan window. Its tag must still be found (see
        // lastTaggedFileWins).
        write(dir_.filePath(QStringLiteral("short.mp3")), audio(5000) + tagBytes(makeTag("S", "Short")));
        copyFixture(QStringLiteral("peer-id3v1.mp3"), dir_.path());
    }
    void cleanupTestCase() { QDir::setCurrent(cwd_); }

    void init() {
        fields_ = {};
        // Starts the genre at the empty entry, so a genre that is never copied shows as an empty
        // name.
        fields_.genre = GenreIndex(QString()); // the empty entry
        open_ = {};
    }

    // cbr.mp3 is never written here. Because it is unmarked, the command must not read it, and the
    // tag comes from the marked peer file.
    void copiesTheTagOfAPeerTool() {
        FakeList list;
        list.entries = {{"cbr.mp3", false}, {"peer-id3v1.mp3", true}};
        copyTag(list);
        QCOMPARE(shown(), (QStringList{"Some Band", "First Album", "2004", "a comment", "Rock"}));
        QCOMPARE(list.rereads, 1);
        // The file the tag came from ends up unmarked.
        QVERIFY(!list.entries[1].selected);
    }

    void disabledFieldIsLeftAlone_data() {
        QTest::addColumn<int>("field"); // 0 artist, 1 album
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("after");
        // With Album closed and empty beforehand, the album stays empty while the other fields are
        // copied from a.mp3.
        QTest::newRow("Album mark off") << 1 << "" << QStringList{"Band A", "", "2001", "comment A", "Rock"};
        QTest::newRow("artist from the filename")
            << 0 << "kept" << QStringList{"kept", "Album A", "2001", "comment A", "Rock"};
    }
    // Fills the chosen field, closes it to copying, then copies a.mp3. Only that field should
    // differ from a.mp3's values.
    void disabledFieldIsLeftAlone() {
        QFETCH(int, field);
        QFETCH(QString, before);
        QFETCH(QStringList, after);
        (field == 0 ? fields_.artist : fields_.album) = before;
        (field == 0 ? open_.artist : open_.album) = false;
        FakeList list;
        list.entries = {{"a.mp3", true}};
        copyTag(list);
        QCOMPARE(shown(), after);
    }

    // With the genre closed, it keeps the kNoGenre that init set, while the artist is still
    // copied.
    void disabledGenreIsLeftAlone() {
        open_.genre = false;
        FakeList list;
        list.entries = {{"a.mp3", true}};
        copyTag(list);
        QCOMPARE(fields_.genre, kNoGenre);
        QCOMPARE(fields_.artist, QStringLiteral("Band A"));
    }

    // Maps the genre byte in a file's tag to the entry shown. For example, 17 gives Rock, 0 gives
    // Blues, 144 gives the last named entry, and 145 and 255 give the empty entry.
    void genreEntry_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("entry");
        QTest::newRow("17") << "a.mp3"
                            << "Rock";
        QTest::newRow("0") << "b.mp3"
                           << "Blues";
        QTest::newRow("144") << "genre144.mp3"
                             << "Trash Metal";
        QTest::newRow("145") << "genre145.mp3"
                             << "";
        QTest::newRow("255") << "genre255.mp3"
                             << "";
    }
    void genreEntry() {
        QFETCH(QString, file);
        QFETCH(QString, entry);
        // A value that none of the rows produce, so every row shows that the file's genre replaced
        // it, even when that genre has no name.
        fields_.genre = 80; // something else first
        FakeList list;
        list.entries = {{file, true}};
        copyTag(list);
        QCOMPARE(GenreName(fields_.genre), entry);
        // An unnamed genre must become exactly kNoGenre, not just some index whose name happens to
        // be empty.
        if (entry.isEmpty())
            QCOMPARE(fields_.genre, kNoGenre);
    }

    void lastTaggedFileWins_data() {
        QTest::addColumn<QStringList>("names");
        // For example, "10" marks the first entry and leaves the second unmarked.
        QTest::addColumn<QString>("selected"); // one letter per entry: 1 selected, 0 not
        QTest::addColumn<QStringList>("after");
        const QStringList a{"Band A", "Album A", "2001", "comment A", "Rock"};
        const QStringList b{"Band B", "Album B", "2002", "comment B", "Blues"};
        QTest::newRow("two tagged: the later one") << QStringList{"a.mp3", "b.mp3"} << "11" << b;
        QTest::newRow("untagged after keeps the earlier") << QStringList{"a.mp3", "plain.mp3"} << "11" << a;
        QTest::newRow("unselected later file not read") << QStringList{"a.mp3", "b.mp3"} << "10" << a;
        QTest::newRow("missing file skipped") << QStringList{"b.mp3", "gone.mp3"} << "11" << b;
        // short.mp3 comes later, so its tag replaces a.mp3's entirely. Its fields that makeTag was
        // not given arrive as empty values rather than keeping a.mp3's.
        QTest::newRow("file shorter than the scan window")
            << QStringList{"a.mp3", "short.mp3"} << "11" << QStringList{"Short", "", "", "", ""};
        // A later tag whose texts are empty still wins: the shown fields all become empty rather
        // than keeping a.mp3's.
        QTest::newRow("empty texts copied too")
            << QStringList{"a.mp3", "empty.mp3"} << "11" << QStringList{"", "", "", "", ""};
    }
    void lastTaggedFileWins() {
        QFETCH(QStringList, names);
        QFETCH(QString, selected);
        QFETCH(QStringList, after);
        FakeList list;
        // Each character of the selected string marks or unmarks the entry at the same index.
        for (int i = 0; i < names.size(); ++i)
            list.entries.push_back({names[i], selected[i] == QLatin1Char('1')});
        copyTag(list);
        QCOMPARE(shown(), after);
        // One re-read per run, even when a selected file is missing.
        QCOMPARE(list.rereads, 1);
    }

    // With ID3v2 tags used, a file's ID3v2 tag (written here by mutagen) is copied when it has
    // one, its texts whole and its genre found by name; else, and always with the setting off,
    // its ID3v1 tag as above.
    void copiesTheTagPlayersShow_data() {
        // The ID3v2 fixtures below can only be written with mutagen, so without it the test and
        // all its rows are skipped.
        if (!haveMutagen())
            QSKIP("/usr/bin/python3 has no mutagen (python3-mutagen)");
        // The ID3v2 tag bytes are placed in front of the audio, whereas ID3v1 bytes go after it.
        const QByteArray v2 =
            mutagenId3v2({"Song", "Band v2", "Album v2", "2004", "comment v2", "3/12", "Blues"});
        const QByteArray v1 = tagBytes(makeTag("Song", "Band v1", "Album v1", "2001", "comment v1", 1, 17));
        write(dir_.filePath(QStringLiteral("v2.mp3")), v2 + audio(kAudioSize));
        write(dir_.filePath(QStringLiteral("v2v1.mp3")), v2 + audio(kAudioSize) + v1);
        write(dir_.filePath(QStringLiteral("v1.mp3")), audio(kAudioSize) + v1);
        // Longer than the ID3v1 fields, not Latin, a genre Morwick's list does not have.
        write(dir_.filePath(QStringLiteral("long.mp3")),
              mutagenId3v2({{},
                            QStringLiteral(u"Ансамбль «Северное сияние» и друзья"),
                            QStringLiteral(u"Песни о ночных реках и далёких звёздах"),
                            QStringLiteral("2003-07-01"),
                            QStringLiteral(u"Записано вживую в Петрозаводске, зима"),
                            {},
                            QStringLiteral("Indie Folk")},
                           3) +
                  audio(kAudioSize));

        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("useId3v2");
        QTest::addColumn<QStringList>("after");
        const QStringList fromV2{"Band v2", "Album v2", "2004", "comment v2", "Blues"};
        const QStringList fromV1{"Band v1", "Album v1", "2001", "comment v1", "Rock"};
        QTest::newRow("ID3v2 only, on") << "v2.mp3" << true << fromV2;
        // v2.mp3 has no ID3v1 tag, so with the setting off nothing is found: the typed artist and
        // genre 80 stay.
        QTest::newRow("ID3v2 only, off: no tag, fields kept")
            << "v2.mp3" << false << QStringList{"typed", "", "", "", GenreName(80)};
        QTest::newRow("both, on") << "v2v1.mp3" << true << fromV2;
        QTest::newRow("both, off") << "v2v1.mp3" << false << fromV1;
        QTest::newRow("ID3v1 only, on") << "v1.mp3" << true << fromV1;
        QTest::newRow("long non-Latin texts, whole")
            << "long.mp3" << true
            << QStringList{QStringLiteral(u"Ансамбль «Северное сияние» и друзья"),
                           QStringLiteral(u"Песни о ночных реках и далёких звёздах"), "2003-07-01",
                           QStringLiteral(u"Записано вживую в Петрозаводске, зима"), ""};
    }
    void copiesTheTagPlayersShow() {
        QFETCH(QString, file);
        QFETCH(bool, useId3v2);
        QFETCH(QStringList, after);
        fields_.artist = QStringLiteral("typed");
        // 80 shows up only in the row where no tag is copied.
        fields_.genre = 80; // in none of the files
        FakeList list;
        list.entries = {{file, true}};
        copyTag(list, useId3v2);
        QCOMPARE(shown(), after);
        QCOMPARE(list.rereads, 1);
    }

    // Two runs: first a marked file that has no tag, then a list where nothing is marked.
    void nothingTaggedOrNothingSelected() {
        fields_.artist = QStringLiteral("typed");
        fields_.genre = 17;
        FakeList list;
        list.entries = {{"plain.mp3", true}};
        copyTag(list);
        // No tag was found, so the typed artist and Rock stay, and the rest keep init's empty
        // values.
        QCOMPARE(shown(), (QStringList{"typed", "", "", "", "Rock"}));
        QCOMPARE(list.rereads, 1);

        // Reuses the list, whose reread count is already 1 from the first run.
        list.entries = {{"a.mp3", false}};
        copyTag(list);
        QCOMPARE(fields_.artist, QStringLiteral("typed"));
        QCOMPARE(list.rereads, 1); // nothing selected: not even a re-read
    }

    // Marks every file in the directory, runs the command, then compares the file names and each
    // file's bytes with snapshots taken beforehand.
    void noFileChanges() {
        QDir dir(dir_.path());
        const QStringList names = dir.entryList(QDir::Files, QDir::Name);
        QList<QByteArray> before;
        for (const QString& name : names)
            before.append(read(dir.filePath(name)));
        FakeList list;
        for (const QString& name : names)
            list.entries.push_back({name, true});
        copyTag(list);
        // No file was created or removed.
        QCOMPARE(dir.entryList(QDir::Files, QDir::Name), names);
        for (int i = 0; i < names.size(); ++i)
            QVERIFY2(read(dir.filePath(names[i])) == before[i], qPrintable(names[i]));
    }
};

QTEST_MAIN(TestCopyTagCommand)
#include "TestCopyTagCommand.moc"
