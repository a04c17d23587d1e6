// Tests of the renaming prompts: the long-name prompt, Rename files and Rename dir.
#include "app/dialogs/QtPrompts.h"
#include "commands/AskShortFilename.h"
#include "commands/RenameFilesCommand.h"
#include "core/Batch.h"
#include "core/text/TextLength.h"
#include "support/FakeSelection.h"
#include "support/ModalAnswerer.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace testfiles;

// Registers SeenPrompt with the meta-type system, so that it and the QList<SeenPrompt> column in
// renameFiles_data can be stored in QTest data rows and read back with QFETCH.
Q_DECLARE_METATYPE(SeenPrompt)

namespace {

// A null string in an answer list stands for Cancel.
const QString kCancel;

// Queues one AnswerInput per entry, in order, and each one notes in seen the prompt it answered. A
// null string (kCancel) becomes std::nullopt, which is a Cancel, while "" stays an empty answer.
// So {kCancel, n64} cancels the first prompt and types n64 into the second.
void queueAnswers(ModalAnswerer& answerer, const QStringList& answers, QList<SeenPrompt>& seen) {
    for (const QString& answer : answers)
        answerer.add(AnswerInput(answer.isNull() ? std::nullopt : std::optional(answer), &seen));
}

// The length includes ".mp3", so nameOfLength(65) is 61 'n' followed by ".mp3"; length must be at
// least 4.
QString nameOfLength(int length) {
    return QString(length - 4, QLatin1Char('n')) + QStringLiteral(".mp3");
}

// A name of `length` characters made of emoji (two UTF-16 units each) and ".mp3".
QString emojiNameOfLength(int length) {
    // For length 64 this gives 60 emoji, which are 120 UTF-16 units, plus ".mp3": size() is 124
    // while the name is 64 characters, and the emoji rows depend on that gap.
    QString out;
    for (int i = 0; i < length - 4; ++i)
        out += QStringLiteral(u"\U0001F3B8");
    return out + QStringLiteral(".mp3");
}

// The label counts with CharCount, not size(), so emojiNameOfLength(65) reads "current is 65
// characters" although it holds 126 UTF-16 units; the field starts out holding the candidate
// itself.
SeenPrompt longNamePrompt(const QString& candidate) {
    return {QStringLiteral("Filename exceeds 64 characters!"),
            QStringLiteral("Enter new filename (current is %1 characters)").arg(CharCount(candidate)),
            candidate};
}

// The Rename file prompt, prefilled with the file's current name.
SeenPrompt renamePrompt(const QString& name) {
    return {QStringLiteral("Rename file"), QStringLiteral("Enter new filename"), name};
}

// The file list over a directory: entries are names, each with a selection mark.
// "name=content" for each file in the directory, sorted.
QStringList listing(const QString& dir) {
    QStringList out;
    // QDir::Hidden keeps names that start with a dot, such as the ".mp3" left by an empty answer.
    // QDir::Name sorts case-sensitively, so ".mp3" comes first and "Song.MP3.mp3" comes before
    // "Song.mp3", which is the order the expected lists use.
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name))
        out << name + QLatin1Char('=') + QString::fromUtf8(read(QDir(dir).filePath(name)));
    return out;
}

} // namespace

// Each test runs code against the real QtPrompts dialogs, with ModalAnswerer filling in each modal
// as it opens, then compares the prompts seen, the answers used up and the files left behind.
class TestRenamePrompts : public QObject {
    Q_OBJECT

private slots:
    // Each prompt consumes one answer, in order. shown lists the candidate each of those prompts
    // displayed, so in every row answers and shown have the same length.
    void askShortFilename_data() {
        QTest::addColumn<bool>("ask64");
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("shown"); // the candidate each prompt showed
        QTest::addColumn<QString>("result");
        const QString n64 = nameOfLength(64), n65 = nameOfLength(65), n66 = nameOfLength(66);
        const QString n300 = nameOfLength(300);
        // Exactly 64 characters is within the limit: no prompt appears and the name comes back
        // unchanged.
        QTest::newRow("64 passes") << true << n64 << QStringList{} << QStringList{} << n64;
        QTest::newRow("65 asks") << true << n65 << QStringList{"short.mp3"} << QStringList{n65}
                                 << "short.mp3";
        // Cancel does not give up: the prompt returns with the same candidate until a name of 64
        // characters or fewer is entered, here on the third showing.
        QTest::newRow("cancel asks again")
            << true << n65 << QStringList{kCancel, kCancel, n64} << QStringList{n65, n65, n65} << n64;
        // A typed name that is still over the limit is shown at the next prompt. The empty answer
        // is not a Cancel and is accepted, so the result is empty.
        QTest::newRow("still too long") << true << n65 << QStringList{n66, ""} << QStringList{n65, n66} << "";
        // With ask64 off nothing is checked, and even a 300-character name passes without a
        // prompt.
        QTest::newRow("option off") << false << n300 << QStringList{} << QStringList{} << n300;
        // Characters, not UTF-16 units: 60 emoji and ".mp3" are 64 characters.
        const QString e64 = emojiNameOfLength(64), e65 = emojiNameOfLength(65), e200 = emojiNameOfLength(200);
        QTest::newRow("64 with emoji passes") << true << e64 << QStringList{} << QStringList{} << e64;
        QTest::newRow("65 with emoji asks") << true << e65 << QStringList{e64} << QStringList{e65} << e64;
        // The prompt's field holds 255 characters, so it shows all 200 emoji.
        QTest::newRow("long emoji name shown whole")
            << true << e200 << QStringList{"short.mp3"} << QStringList{e200} << "short.mp3";
    }
    // AskShortFilename writes its result into candidate in place. A remaining() of zero shows that
    // exactly as many prompts opened as answers were queued.
    void askShortFilename() {
        QFETCH(bool, ask64);
        QFETCH(QString, candidate);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, shown);
        QFETCH(QString, result);
        QList<SeenPrompt> seen;
        ModalAnswerer answerer;
        queueAnswers(answerer, answers, seen);
        QtPrompts prompts;
        AskShortFilename(candidate, ask64, prompts);
        QCOMPARE(candidate, result);
        QList<SeenPrompt> expected;
        for (const QString& name : shown)
            expected << longNamePrompt(name);
        QCOMPARE(seen, expected);
        QCOMPARE(answerer.remaining(), 0);
    }

    // Each file is written holding its own name, so an after entry such as "x.mp3=a.mp3" means
    // a.mp3 is now called x.mp3.
    void renameFiles_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QList<bool>>("selected");
        QTest::addColumn<bool>("ask64");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QList<SeenPrompt>>("prompts");
        QTest::addColumn<QStringList>("after"); // "new name=old name" (each file holds its old name)
        const QStringList abc{"a.mp3", "b.mp3", "c.mp3"};
        const QList<SeenPrompt> askAbc{renamePrompt("a.mp3"), renamePrompt("b.mp3"), renamePrompt("c.mp3")};
        // Cancelling one prompt skips only that file; c.mp3 is still asked about and renamed.
        QTest::newRow("second cancelled")
            << abc << QList<bool>{true, true, true} << false << QStringList{"x.mp3", kCancel, "z.mp3"}
            << askAbc << QStringList{"b.mp3=b.mp3", "x.mp3=a.mp3", "z.mp3=c.mp3"};
        // A name without ".mp3" gets it appended, and the check is case-sensitive: "Song.MP3"
        // becomes "Song.MP3.mp3". An empty answer becomes the hidden name ".mp3".
        QTest::newRow("extension rule")
            << abc << QList<bool>{true, true, true} << false << QStringList{"Song", "Song.MP3", ""} << askAbc
            << QStringList{".mp3=c.mp3", "Song.MP3.mp3=b.mp3", "Song.mp3=a.mp3"};
        // The unselected b.mp3 is neither asked about nor renamed.
        QTest::newRow("only selected")
            << abc << QList<bool>{true, false, true} << false << QStringList{"x", "z"}
            << QList<SeenPrompt>{renamePrompt("a.mp3"), renamePrompt("c.mp3")}
            << QStringList{"b.mp3=b.mp3", "x.mp3=a.mp3", "z.mp3=c.mp3"};
        // Answering with the name of an existing file renames nothing, and b.mp3 and c.mp3 keep
        // their own contents.
        QTest::newRow("onto another file") << abc << QList<bool>{false, true, false} << false
                                           << QStringList{"c.mp3"} << QList<SeenPrompt>{renamePrompt("b.mp3")}
                                           << QStringList{"a.mp3=a.mp3", "b.mp3=b.mp3", "c.mp3=c.mp3"};
        QTest::newRow("name kept") << abc << QList<bool>{true, false, false} << false << QStringList{"a.mp3"}
                                   << QList<SeenPrompt>{renamePrompt("a.mp3")}
                                   << QStringList{"a.mp3=a.mp3", "b.mp3=b.mp3", "c.mp3=c.mp3"};
        // With nothing selected no prompt appears, even with ask64 on, and the list is not reread.
        QTest::newRow("nothing selected")
            << abc << QList<bool>{false, false, false} << true << QStringList{} << QList<SeenPrompt>{}
            << QStringList{"a.mp3=a.mp3", "b.mp3=b.mp3", "c.mp3=c.mp3"};
        const QString n65 = nameOfLength(65);
        // The typed name is over 64 characters, so the long-name prompt follows and shows it. Its
        // answer "short" is used as typed, with no ".mp3" appended.
        QTest::newRow("long name asked again")
            << abc << QList<bool>{true, false, false} << true << QStringList{n65, "short"}
            << QList<SeenPrompt>{renamePrompt("a.mp3"), longNamePrompt(n65)}
            << QStringList{"b.mp3=b.mp3", "c.mp3=c.mp3", "short=a.mp3"};
    }
    // The command works on bare names relative to the working directory, so the temporary
    // directory is made current for the run.
    void renameFiles() {
        QFETCH(QStringList, files);
        QFETCH(QList<bool>, selected);
        QFETCH(bool, ask64);
        QFETCH(QStringList, answers);
        QFETCH(QList<SeenPrompt>, prompts);
        QFETCH(QStringList, after);
        QTemporaryDir dir;
        const QString savedCwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        for (const QString& name : files)
            write(name, name.toUtf8());

        QList<SeenPrompt> seen;
        ModalAnswerer answerer;
        queueAnswers(answerer, answers, seen);
        FakeSelection list(files, selected);
        QtPrompts real;
        RenameFilesCommand({list, real}, ask64);
        // The old directory is restored before any check, because a failing QCOMPARE returns early
        // and the temporary directory is deleted when the function ends. listing takes the
        // absolute path, so it still works afterwards.
        QVERIFY(QDir::setCurrent(savedCwd));

        QCOMPARE(seen, prompts);
        QCOMPARE(answerer.remaining(), 0);
        QCOMPARE(listing(dir.path()), after);
        // The list is reread once whenever anything was selected, even when every prompt was
        // cancelled or no name changed, as in "name kept".
        QCOMPARE(list.rereads, selected.contains(true) ? 1 : 0);
    }

    // moves says whether RenameDirectory returns the parent directory's path instead of
    // std::nullopt; holder is where song.mp3 must be found afterwards.
    void renameDirectory_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("treeRoot");
        QTest::addColumn<bool>("moves"); // whether the view is to move to the parent
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("holder"); // the directory that holds the album's song
        const QStringList untouched{"Album", "Other"};
        QTest::newRow("cancel") << kCancel << false << false << untouched << "Album";
        QTest::newRow("same name") << "Album" << false << false << untouched << "Album";
        QTest::newRow("new name") << "Live" << false << true << QStringList{"Live", "Other"} << "Live";
        // A change of letter case alone still renames the directory. In the sorted listing "Other"
        // comes before "album" because capitals sort first.
        QTest::newRow("letter case") << "album" << false << true << QStringList{"Other", "album"} << "album";
        // A name already taken by a sibling renames nothing, yet the parent path is still
        // returned; an empty answer behaves the same way.
        QTest::newRow("onto a sibling") << "Other" << false << true << untouched << "Album";
        QTest::newRow("emptied") << "" << false << true << untouched << "Album";
        // For the tree root no answer is queued, because no prompt may open.
        QTest::newRow("tree root") << kCancel << true << false << untouched << "Album";
    }
    // The prompt shows a name of 64 characters whole, at the usual font and a larger one,
    // and its title is the caption alone.
    void promptShowsALongNameWhole_data() {
        // The increase applies to the whole application font for that row. The loops below give
        // six rows: three names at +0 and at +2 points.
        QTest::addColumn<int>("points"); // added to the usual font's size
        QTest::addColumn<QString>("name");
        // Three names of exactly 64 characters, the last one in capitals.
        const QStringList names{
            QStringLiteral("07 - The Long Band Name - A Fairly Long Song Title (Live 04).mp3"),
            QStringLiteral("Song Title With Every Word Capitalized And Quite Long Indeed.mp3"),
            QStringLiteral("01. SOME SHOUTING BAND - WHAT A LOUD TITLE FOR ONE SONG THIS.mp3")};
        for (int points : {0, 2}) {
            for (const QString& name : names)
                QTest::addRow("+%d pt, %s", points, qPrintable(name.left(12))) << points << name;
        }
    }
    void promptShowsALongNameWhole() {
        QFETCH(int, points);
        QFETCH(QString, name);
        // Guards the data: each row checks a name of exactly 64 characters.
        QCOMPARE(CharCount(name), 64);
        const QFont usual = QApplication::font();
        // The scope guard restores the usual font even when a check returns early, so later rows
        // and tests start from it.
        const auto restore = qScopeGuard([&] { QApplication::setFont(usual); });
        QFont font = usual;
        font.setPointSizeF(usual.pointSizeF() + points);
        QApplication::setFont(font);
        bool whole = false;
        QString title;
        // Runs once the prompt is modal: it reads the title from the window handle, measures the
        // field, then closes the prompt without accepting it.
        ModalAnswerer answerer({[&](QWidget* modal) {
            auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("Value"));
            QVERIFY(edit);
            title = modal->windowHandle()->title();
            // Scrolled to its end, a cut name would have its start off the field's left edge:
            // the end of a whole name lies its full advance in from the left.
            edit->end(false);
            // After the cursor moves to the end, its rectangle lies at least the name's full width
            // from the left only when the field did not have to scroll.
            whole = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() >=
                    edit->fontMetrics().horizontalAdvance(name);
            modal->close();
        }});
        QString value = name;
        // InputQuery is called directly, outside any command. value starts as the name, so the
        // field opens showing it.
        InputQuery(QStringLiteral("Search & replace text in filenames"), QStringLiteral("Search for"), value);
        QCOMPARE(answerer.remaining(), 0);
        QVERIFY(whole);
        QCOMPARE(title, QStringLiteral("Search & replace text in filenames"));
    }

    // The temporary directory holds Album, with song.mp3 inside, and an empty sibling named Other.
    // RenameDirectory is given Album's absolute path.
    void renameDirectory() {
        QFETCH(QString, answer);
        QFETCH(bool, treeRoot);
        QFETCH(bool, moves);
        QFETCH(QStringList, after);
        QFETCH(QString, holder);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Album")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Other")));
        write(dir.filePath(QStringLiteral("Album/song.mp3")), "song");

        QList<SeenPrompt> seen;
        ModalAnswerer answerer;
        if (!treeRoot)
            queueAnswers(answerer, {answer}, seen);
        QtPrompts prompts;
        const auto parent = RenameDirectory(dir.filePath(QStringLiteral("Album")), prompts, treeRoot);
        QCOMPARE(parent, moves ? std::optional(dir.path()) : std::nullopt);
        // The filesystem root, with the default flag, also returns std::nullopt and asks nothing,
        // since no answer is queued for it.
        if (treeRoot)
            QCOMPARE(RenameDirectory(QStringLiteral("/"), prompts), std::nullopt);

        const QList<SeenPrompt> asked{{QStringLiteral("Rename directory"),
                                       QStringLiteral("Enter new directoryname"), QStringLiteral("Album")}};
        QCOMPARE(seen, treeRoot ? QList<SeenPrompt>{} : asked);
        QCOMPARE(answerer.remaining(), 0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name), after);
        // The song must still be readable, with its content, under whichever directory now holds
        // it.
        QCOMPARE(read(QDir(dir.path()).filePath(holder + QStringLiteral("/song.mp3"))), QByteArray("song"));
    }
};

QTEST_MAIN(TestRenamePrompts)
#include "TestRenamePrompts.moc"
