// Tests of the rename plan: the name each rule gives a file, or none when the file is left alone.
#include "commands/RenamePlan.h"
#include "support/TestFiles.h"

#include <QTest>
#include <memory>

using namespace testfiles;

// What the renaming commands plan for one file; the commands and the preview share it.
class TestRenamePlan : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<WorkDir> dir_;

private slots:
    void init() {
        dir_ = std::make_unique<WorkDir>();
        QVERIFY(dir_->isValid());
    }
    void cleanup() { dir_.reset(); }

    void plan_data() {
        // Kind, format, search and replacement are set on one rule in plan(); search and
        // replacement only matter to the Replace rows.
        QTest::addColumn<int>("kind"); // RenameRule::Kind
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("tag"); // the file's trailer, or empty
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("planned"); // "<alone>": the file is left alone
        const int fromTags = int(RenameRule::Kind::FromTags);
        const int trim = int(RenameRule::Kind::Trim);
        const int replace = int(RenameRule::Kind::Replace);
        const QByteArray song = tagBytes(makeTag("Song", "Band", "", "", "", 3));
        const QByteArray artistOnly = tagBytes(makeTag("", "Band"));
        QTest::newRow("from tags") << fromTags << "a.mp3" << song << 1 << ""
                                   << ""
                                   << "03. Band - Song.mp3";
        QTest::newRow("from tags, no tag") << fromTags << "a.mp3" << QByteArray() << 1 << ""
                                           << ""
                                           << "<alone>";
        QTest::newRow("from tags, no format") << fromTags << "a.mp3" << song << -1 << ""
                                              << ""
                                              << "<alone>";
        // An artist but no title and no track would name the file ".mp3": hidden, so left alone.
        QTest::newRow("from tags, nothing before .mp3") << fromTags << "a.mp3" << artistOnly << 3 << ""
                                                        << ""
                                                        << "<alone>";
        // Unlike format 3 above, format 2 puts the artist before the dot, so "Band - .mp3" is not
        // hidden and is planned.
        QTest::newRow("from tags, artist only, format 2") << fromTags << "a.mp3" << artistOnly << 2 << ""
                                                          << ""
                                                          << "Band - .mp3";
        // A title of characters a name may not hold, as some tools write what Windows-1252
        // cannot: it would give "02. .mp3", so the file is left alone.
        const QByteArray questionMarks = tagBytes(makeTag("??????", "Band", "", "", "", 2));
        QTest::newRow("from tags, a title of ? only") << fromTags << "a.mp3" << questionMarks << 0 << ""
                                                      << ""
                                                      << "<alone>";
        // Even with the artist in the name, a title dropped to nothing leaves the file alone,
        // unlike the empty title of the artist-only format 2 row.
        QTest::newRow("from tags, a title of ? only, format 1")
            << fromTags << "a.mp3" << questionMarks << 1 << ""
            << ""
            << "<alone>";
        // Only the "?" goes: "Why?" becomes "Why", with the track padded to "02.".
        QTest::newRow("from tags, a title with some ?")
            << fromTags << "a.mp3" << tagBytes(makeTag("Why?", "Band", "", "", "", 2)) << 0 << ""
            << ""
            << "02. Why.mp3";
        // With format 0, "01_my_song.mp3" is planned as "01. My Song.mp3": underscores become
        // spaces, words take capitals and the number takes ". ".
        QTest::newRow("trim") << trim << "01_my_song.mp3" << QByteArray() << 0 << ""
                              << ""
                              << "01. My Song.mp3";
        // The trimmed name would start with a dot, so the file is left alone.
        QTest::newRow("trim to a hidden name") << trim << " .x.mp3" << QByteArray() << 3 << ""
                                               << ""
                                               << "<alone>";
        QTest::newRow("replace") << replace << "a b.mp3" << QByteArray() << 0 << " "
                                 << "_"
                                 << "a_b.mp3";
        // Removing "x" from "x.y.mp3" gives ".y.mp3", hidden, so the file is left alone.
        QTest::newRow("replace to a hidden name") << replace << "x.y.mp3" << QByteArray() << 0 << "x"
                                                  << ""
                                                  << "<alone>";
        // Removing "x.mp3" leaves an empty name, so the file is left alone.
        QTest::newRow("replace to an empty name") << replace << "x.mp3" << QByteArray() << 0 << "x.mp3"
                                                  << ""
                                                  << "<alone>";
        // When the search text is not found the plan still gives a name, the file's own, rather
        // than none.
        QTest::newRow("replace, nothing found") << replace << "a.mp3" << QByteArray() << 0 << "z"
                                                << "y"
                                                << "a.mp3";
    }
    void plan() {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(QByteArray, tag);
        QFETCH(int, format);
        QFETCH(QString, search);
        QFETCH(QString, replacement);
        QFETCH(QString, planned);
        write(name, audio(300) + tag);
        // One rule is built by RenameRule::replace, then its kind and format are set, so every row
        // carries its search and replacement whatever its kind.
        RenameRule rule = RenameRule::replace(search, replacement);
        rule.kind = RenameRule::Kind(kind);
        rule.format = FilenameFormat(format);
        // No planned name is mapped to "<alone>" so that it compares against the planned column.
        QCOMPARE(PlanRename(name, rule).value_or(QStringLiteral("<alone>")), planned);
    }
};

// The plan needs no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestRenamePlan)
#include "TestRenamePlan.moc"
