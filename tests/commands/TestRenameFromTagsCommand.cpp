// Tests of Rename from tags: names from ID3v1 or ID3v2 tags, clashes, long names, no selection.
#include "commands/Prompts.h"
#include "commands/RenameFromTagsCommand.h"
#include "commands/RenamePreview.h"
#include "core/tags/Id3Tag.h"
#include "support/FakeSelection.h"
#include "support/PeerTags.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <memory>

using namespace testfiles;

namespace {

// Builds an ID3v1 trailer with title "Song", artist "Band", empty album, year and comment, and the
// given track number; the rows below feed it tracks 0, 1, 3 and 123.
QByteArray songTag(int track) {
    return tagBytes(makeTag("Song", "Band", "", "", "", track));
}

} // namespace

class TestRenameFromTagsCommand : public QObject {
    Q_OBJECT

private:
    // init gives each test function a new WorkDir and cleanup drops it, so the checks of listing()
    // against a single name hold only if each function starts with no other files.
    std::unique_ptr<WorkDir> dir_;

private slots:
    void init() {
        dir_ = std::make_unique<WorkDir>();
        QVERIFY(dir_->isValid());
    }
    void cleanup() { dir_.reset(); }

    // The format and numbersTo values are cast to FilenameFormat and TrackSeparator; by the rows,
    // format 0 gives track and title, 1 track, artist and title, 2 artist and title, 3 title only,
    // and numbersTo 0 puts "03." before the rest, 1 puts "03 -".
    void renames_data() {
        QTest::addColumn<QByteArray>("tag"); // empty: no tag
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("numbersTo");
        QTest::addColumn<QString>("expected"); // the file's name afterwards

        QTest::newRow("format 0, xx.") << songTag(3) << 0 << 0 << QStringLiteral("03. Song.mp3");
        QTest::newRow("format 0, xx -") << songTag(3) << 0 << 1 << QStringLiteral("03 - Song.mp3");
        QTest::newRow("format 1, xx.") << songTag(3) << 1 << 0 << QStringLiteral("03. Band - Song.mp3");
        QTest::newRow("format 1, xx -") << songTag(3) << 1 << 1 << QStringLiteral("03 - Band - Song.mp3");
        QTest::newRow("format 2") << songTag(3) << 2 << 0 << QStringLiteral("Band - Song.mp3");
        QTest::newRow("format 3") << songTag(3) << 3 << 0 << QStringLiteral("Song.mp3");
        // A track of 0 drops the number and its separator, giving "Band - Song.mp3" and not "00.
        // Band - Song.mp3".
        QTest::newRow("track 0") << songTag(0) << 1 << 0 << QStringLiteral("Band - Song.mp3");
        // Two digits are only the least width: track 123 gives "123.", not a cut number.
        QTest::newRow("track 123") << songTag(123) << 0 << 0 << QStringLiteral("123. Song.mp3");

        ID3Tag v10 = makeTag("Song", "Band", "", "", "", 3);
        // With the byte before the track not zero, that last byte belongs to the comment as
        // ID3v1.0 lays it out, so no number is read and format 0 gives just the title.
        v10.zero = 'x'; // an ID3v1.0 comment: its last byte stands where the track would
        QTest::newRow("ID3v1.0: no number") << tagBytes(v10) << 0 << 0 << QStringLiteral("Song.mp3");
        // "/", ":" and "?" are dropped while the space is kept: "Who/What: Why?" becomes "WhoWhat
        // Why".
        QTest::newRow("invalid characters dropped")
            << tagBytes(makeTag("Who/What: Why?", "")) << 3 << 0 << QStringLiteral("WhoWhat Why.mp3");
        QTest::newRow("blanks trimmed, inner kept")
            << tagBytes(makeTag("  Two  Words \t", "")) << 3 << 0 << QStringLiteral("Two  Words.mp3");
        // An empty artist still keeps the " - " of format 2, so the name starts with a space.
        QTest::newRow("format 2, empty artist")
            << tagBytes(makeTag("Title", "")) << 2 << 0 << QStringLiteral(" - Title.mp3");
        // An empty title with a track still gives a name, "07. .mp3", since it does not start with
        // a dot.
        QTest::newRow("artist only, format 0")
            << tagBytes(makeTag("", "Band", "", "", "", 7)) << 0 << 0 << QStringLiteral("07. .mp3");
        QTest::newRow("no tag: skipped") << QByteArray() << 0 << 0 << QStringLiteral("old name.mp3");
        // A title of one blank trims to nothing and the artist is empty, so the file keeps its
        // name though it has track 5.
        QTest::newRow("empty fields: skipped")
            << tagBytes(makeTag(" ", "", "", "", "", 5)) << 0 << 0 << QStringLiteral("old name.mp3");
        QTest::newRow("no format: skipped") << songTag(3) << -1 << 0 << QStringLiteral("old name.mp3");
        // The planned name equals the current one; the row checks that the file stays as it is and
        // the other checks below still hold.
        QTest::newRow("already so named")
            << tagBytes(makeTag("old name", "")) << 3 << 0 << QStringLiteral("old name.mp3");

        ID3Tag zero = makeTag("", "Band");
        // Only the text before the zero byte counts: "Song " is then trimmed to "Song" and "more"
        // is never read.
        std::memcpy(zero.title, "Song \0more", 10); // text after a zero byte inside the field
        QTest::newRow("zero byte inside: cut there")
            << tagBytes(zero) << 1 << 0 << QStringLiteral("Band - Song.mp3");
        ID3Tag leading = makeTag("", "");
        // Zero bytes before the text are trimmed like blanks, so the title reads as "Song".
        std::memcpy(leading.title, "\0\0Song", 6);
        QTest::newRow("leading zero bytes trimmed")
            << tagBytes(leading) << 3 << 0 << QStringLiteral("Song.mp3");
    }
    void renames() {
        QFETCH(QByteArray, tag);
        QFETCH(int, format);
        QFETCH(int, numbersTo);
        QFETCH(QString, expected);

        const QByteArray content = audio(500) + tag;
        write(QStringLiteral("old name.mp3"), content);
        FakeSelection files({QStringLiteral("old name.mp3")});
        ScriptedPrompts prompts;
        // The fifth argument is the ID3v2 setting, off here so only the ID3v1 trailer names the
        // file.
        RenameFromTagsCommand({files, prompts}, FilenameFormat(format), TrackSeparator(numbersTo), true,
                              false);

        QCOMPARE(listing(), QStringList{expected});
        // The bytes are compared whole, so renaming must not rewrite or strip the tag.
        QCOMPARE(read(expected), content); // no tag is written
        // No prompt of any kind may be shown, asked or unscripted for these rows.
        QCOMPARE(prompts.unexpected + prompts.showings + int(prompts.questions.size()), 0);
        // The command must read the listing again once after its work, and leave the file's row
        // unselected.
        QCOMPARE(files.rereads, 1);
        QCOMPARE(files.selected, QList<bool>{false});
    }

    // Two files that would get one name: the first in list order gets it, the second keeps its own.
    void sameNameTwice() {
        write(QStringLiteral("b.mp3"), audio(500, 'b') + songTag(1));
        // The fill bytes 'b' and 'a' let the contents tell which file took "01. Song.mp3"; b is
        // listed first so list order, not name order, decides the clash.
        write(QStringLiteral("a.mp3"), audio(500, 'a') + songTag(1));
        FakeSelection files({QStringLiteral("b.mp3"), QStringLiteral("a.mp3")});
        ScriptedPrompts prompts;
        RenameFromTagsCommand({files, prompts}, FilenameFormat::TrackTitle, TrackSeparator::Dot, false,
                              false);
        QCOMPARE(listing(), (QStringList{QStringLiteral("01. Song.mp3"), QStringLiteral("a.mp3")}));
        QCOMPARE(read(QStringLiteral("01. Song.mp3")), audio(500, 'b') + songTag(1));
    }

    // With ID3v2 tags used, a file's ID3v2 tag (written here by mutagen) names it when it has
    // one, whole and in Unicode; else, and always with the setting off, its ID3v1 tag does as
    // above. The preview shows the very name the command gives.
    void namesFromTheTagPlayersShow_data() {
        // Skipping in the data function skips every row of the test.
        if (!haveMutagen())
            QSKIP("/usr/bin/python3 has no mutagen (python3-mutagen)");
        QTest::addColumn<QByteArray>("head");    // the leading ID3v2 tag, if any
        QTest::addColumn<QByteArray>("trailer"); // the ID3v1 trailer, if any
        QTest::addColumn<bool>("useId3v2");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("expected");

        // The track "3/12" names the file "03.", so only the number before the slash is used.
        const QByteArray v2 = mutagenId3v2({"Song v2", "Band v2", {}, {}, {}, "3/12", {}});
        const QByteArray v1 = tagBytes(makeTag("Song v1", "Band v1", "", "", "", 5));
        const QString fromV2 = QStringLiteral("03. Band v2 - Song v2.mp3");
        const QString fromV1 = QStringLiteral("05. Band v1 - Song v1.mp3");
        QTest::newRow("ID3v2 only, on") << v2 << QByteArray() << true << 1 << fromV2;
        // With the setting off an ID3v2 tag alone counts as no tag, and the file keeps its name.
        QTest::newRow("ID3v2 only, off: no tag") << v2 << QByteArray() << false << 1 << "old name.mp3";
        QTest::newRow("both, on") << v2 << v1 << true << 1 << fromV2;
        QTest::newRow("both, off") << v2 << v1 << false << 1 << fromV1;
        QTest::newRow("ID3v1 only, on") << QByteArray() << v1 << true << 1 << fromV1;

        // Not cut at 30 characters nor transliterated, over an ID3v1 tag that is both.
        const QString night = QStringLiteral(u"Тихая ночь над рекой, где звёзды горят");
        // The ID3v1 title here is the Latin spelling of the title, cut to its 30 characters.
        const QByteArray cut = tagBytes(makeTag("Tihaya noch nad rekoy, gde zvy"));
        QTest::newRow("non-Latin title over 30 characters, 2.4")
            << mutagenId3v2({night, {}, {}, {}, {}, {}, {}}) << cut << true << 3 << night + ".mp3";
        // The second argument makes this a 2.3 tag, whose texts mutagen writes in UTF-16; the
        // track "7" adds "07. ".
        QTest::newRow("the same in 2.3 (UTF-16)") << mutagenId3v2({night, {}, {}, {}, {}, "7", {}}, 3) << cut
                                                  << true << 0 << "07. " + night + ".mp3";
        QTest::newRow("the same, off") << mutagenId3v2({night, {}, {}, {}, {}, {}, {}}) << cut << false << 3
                                       << "Tihaya noch nad rekoy, gde zvy.mp3";
        QTest::newRow("invalid characters dropped, blanks trimmed")
            << mutagenId3v2({QStringLiteral(u" Кто/Что: Почему? "), {}, {}, {}, {}, {}, {}}) << QByteArray()
            << true << 3 << QStringLiteral(u"КтоЧто Почему.mp3");
    }
    void namesFromTheTagPlayersShow() {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, trailer);
        QFETCH(bool, useId3v2);
        QFETCH(int, format);
        QFETCH(QString, expected);
        // Guards the data: a head is either empty or starts with the ID3v2 marker.
        QVERIFY(head.isEmpty() || head.startsWith("ID3"));

        const QByteArray content = head + audio(500) + trailer;
        write(QStringLiteral("old name.mp3"), content);
        const QString old = QStringLiteral("old name.mp3");
        // The preview is taken before the command runs, on the same file and rule, so both must
        // give one name.
        const QList<PreviewRow> preview = PreviewRenames(
            {old}, RenameRule::fromTags(FilenameFormat(format), TrackSeparator::Dot, useId3v2));
        QCOMPARE(preview.size(), 1);
        QCOMPARE(preview[0].newName, expected);

        FakeSelection files({old});
        ScriptedPrompts prompts;
        RenameFromTagsCommand({files, prompts}, FilenameFormat(format), TrackSeparator::Dot, true, useId3v2);
        QCOMPARE(listing(), QStringList{expected});
        QCOMPARE(read(expected), content); // no tag is written
        QCOMPARE(prompts.unexpected, 0);
    }

    // A name from an ID3v2 tag over 64 characters meets the long-name prompt whole.
    void longId3v2NameGoesThroughThePrompt() {
        if (!haveMutagen())
            QSKIP("/usr/bin/python3 has no mutagen (python3-mutagen)");
        // With ".mp3" the name is 74 characters, over the limit of 64, so the prompt must show it
        // whole.
        const QString title = QString(70, QChar(0x0416)); // "Ж"
        write(QStringLiteral("a.mp3"), mutagenId3v2({title, {}, {}, {}, {}, {}, {}}) + audio(500));
        FakeSelection files({QStringLiteral("a.mp3")});
        ScriptedPrompts prompts;
        // The scripted answer to the long-name prompt; the file must take this name, not the one
        // from the tag.
        prompts.inputs = {QStringLiteral("short.mp3")};
        RenameFromTagsCommand({files, prompts}, FilenameFormat::Title, TrackSeparator::Dot, true, true);
        QCOMPARE(prompts.seenInputs.size(), 1);
        QCOMPARE(prompts.seenInputs[0].value, title + ".mp3");
        QCOMPARE(listing(), QStringList{"short.mp3"});
    }

    void nothingSelected() {
        write(QStringLiteral("a.mp3"), audio(500) + songTag(1));
        // The second list marks the only file unselected, so nothing is renamed and the listing is
        // never read again.
        FakeSelection files({QStringLiteral("a.mp3")}, {false});
        ScriptedPrompts prompts;
        RenameFromTagsCommand({files, prompts}, FilenameFormat::TrackTitle, TrackSeparator::Dot, false,
                              false);
        QCOMPARE(listing(), QStringList{QStringLiteral("a.mp3")});
        QCOMPARE(files.rereads, 0);
    }
};

QTEST_MAIN(TestRenameFromTagsCommand)
#include "TestRenameFromTagsCommand.moc"
