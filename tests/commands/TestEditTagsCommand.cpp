// Tests of Edit tags: the dialog's shape and keys, the files in order, the tag saved, a failed write.
#include "app/dialogs/CharacterLimit.h"
#include "app/dialogs/TagDialog.h"
#include "commands/EditTagsCommand.h"
#include "commands/Prompts.h"
#include "core/Batch.h"
#include "core/files/IoError.h"
#include "core/mpeg/Mp3Info.h"
#include "core/mpeg/StreamInfo.h"
#include "core/tags/Id3Tag.h"
#include "support/FakeSelection.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

using namespace testfiles;

namespace {

// What a showing of the dialog displayed.
struct Shown {
    // One showing of the dialog: the window caption, the file-name label, the title and track
    // texts, the genre combo's text, and the stream facts text.
    QString caption, file, title, track, genre, memo;
};

using Step = std::function<void(QDialog&)>;

// The input fields in the dialog's visual order.
const char* const kInputFields[] = {"trackEdit", "titleEdit",  "artistEdit", "albumEdit",
                                    "yearEdit",  "genreCombo", "commentEdit"};

// Scripted answers that also note what each showing of the dialog displayed; anything but a
// dialog that a step closes counts as unexpected.
class DialogPrompts : public ScriptedPrompts {
public:
    // Records every showing of the dialog in order, reading the widgets by their object names.
    DialogPrompts() {
        onShow = [this](QDialog& d) {
            shown.append({d.windowTitle(), Named<QLabel>(&d, "fileNameLabel")->text(),
                          Named<QLineEdit>(&d, "titleEdit")->text(),
                          Named<QLineEdit>(&d, "trackEdit")->text(),
                          Named<QComboBox>(&d, "genreCombo")->currentText(),
                          Named<QPlainTextEdit>(&d, "streamFactsView")->toPlainText()});
        };
    }
    // One entry per showing, in the order the dialog appeared.
    QList<Shown> shown;
};

// Clicks the button with the mouse, as a user would, so Save goes through the dialog's own
// handling.
void save(QDialog& d) {
    QTest::mouseClick(Named<QPushButton>(&d, "saveButton"), Qt::LeftButton);
}
void cancel(QDialog& d) {
    QTest::mouseClick(Named<QPushButton>(&d, "cancelButton"), Qt::LeftButton);
}

// A stand-in MP3 longer than the stream scan window, optionally with a tag.
QByteArray body() {
    // Tests compare files with a freshly made body(), so they rely on audio returning the same
    // bytes for the same length.
    return audio(kScanWindow + 2000);
}

// Builds the stream facts text the dialog is expected to show: ReadMp3Info's lines joined by
// newlines.
QString memoFor(const QString& name) {
    return StreamInfoLines(ReadMp3Info(name)).join(QLatin1Char('\n'));
}

} // namespace

// Runs Edit tags through a single TagDialog that is shared by every test. Each test has its own
// WorkDir in which files are written by bare name.
class TestEditTagsCommand : public QObject {
    Q_OBJECT

private:
    // Shared across tests, so settings such as the disabled title left by keyboard() carry over.
    // threeFilesInListOrder relies on the command undoing them.
    TagDialog* dialog_ = nullptr;
    // A new directory for each test, created in init and dropped in cleanup, so every test starts
    // with no files.
    std::unique_ptr<WorkDir> dir_;

    // Edit tags, its questions asked in the run's one dialog.
    BatchReport editTags(FakeSelection& files, ScriptedPrompts& prompts) {
        // The prompts must know which dialog to show before the command asks anything.
        prompts.setTagDialog(dialog_);
        // The report carries any error and the index of the file where the run stopped.
        return EditTagsCommand({files, prompts});
    }

private slots:
    void initTestCase() {
        dialog_ = new TagDialog; // one dialog for the whole run, as in the program
    }
    void cleanupTestCase() { delete dialog_; }
    void init() {
        dir_ = std::make_unique<WorkDir>();
        QVERIFY(dir_->isValid());
    }
    void cleanup() { dir_.reset(); }

    void dialogShape() {
        TagDialog& d = *dialog_;
        QCOMPARE(d.windowTitle(), QStringLiteral("Tag"));
        // The window has a close button but no minimize or maximize button.
        QVERIFY(!(d.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(d.windowFlags() & Qt::WindowCloseButtonHint);
        const QList<QPair<QLineEdit*, int>> limits = {
            {Named<QLineEdit>(&d, "trackEdit"), 2},   {Named<QLineEdit>(&d, "titleEdit"), 30},
            {Named<QLineEdit>(&d, "artistEdit"), 30}, {Named<QLineEdit>(&d, "albumEdit"), 30},
            {Named<QLineEdit>(&d, "yearEdit"), 4},    {Named<QLineEdit>(&d, "commentEdit"), 28}};
        // The track limit is checked as maxLength. The text fields are checked with MaxCharacters,
        // because their limits count characters rather than UTF-16 units.
        for (const auto& [edit, limit] : limits)
            QCOMPARE(edit->objectName() == QLatin1String("trackEdit") ? edit->maxLength()
                                                                      : MaxCharacters(edit),
                     limit);
        // The texts count characters: 30 emoji fit the title as 30 letters do.
        const QString guitars = QString(QStringLiteral(u"🎸")).repeated(31);
        // 31 emoji are 62 UTF-16 units. The 30-character limit keeps the first 60 units, which are
        // 30 whole emoji.
        Named<QLineEdit>(&d, "titleEdit")->setText(guitars);
        QCOMPARE(Named<QLineEdit>(&d, "titleEdit")->text(), guitars.left(60));
        // One item more than there are genres: the empty entry sits at index 0, so each genre's
        // item is shifted by one.
        QCOMPARE(Named<QComboBox>(&d, "genreCombo")->count(), kGenreCount + 1);
        QCOMPARE(Named<QComboBox>(&d, "genreCombo")->itemText(0), QString());
        QCOMPARE(Named<QComboBox>(&d, "genreCombo")->itemText(1), QStringLiteral("Acapella"));
        QVERIFY(!Named<QComboBox>(&d, "genreCombo")->isEditable());
        QVERIFY(Named<QPlainTextEdit>(&d, "streamFactsView")->isReadOnly());
        QCOMPARE(Named<QPlainTextEdit>(&d, "streamFactsView")->focusPolicy(), Qt::NoFocus);
        QCOMPARE(Named<QPlainTextEdit>(&d, "streamFactsView")->frameShape(), QFrame::NoFrame);
        // The memo's background matches the window's, so it reads as part of the form rather than
        // as an input.
        QCOMPARE(Named<QPlainTextEdit>(&d, "streamFactsView")->palette().color(QPalette::Base),
                 d.palette().color(QPalette::Window));
        QVERIFY(Named<QPushButton>(&d, "saveButton")->isDefault());
        QCOMPARE(Named<QPushButton>(&d, "saveButton")->text(), QStringLiteral("&Save"));
        QCOMPARE(Named<QPushButton>(&d, "cancelButton")->text(), QStringLiteral("Canc&el"));
        for (const char* name :
             {"fileNameLabel", "titleEdit", "artistEdit", "albumEdit", "yearEdit", "commentEdit", "trackEdit",
              "genreCombo", "streamFactsView", "saveButton", "cancelButton"})
            QVERIFY2(d.findChild<QWidget*>(QLatin1String(name)), name);

        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        // Equal minimum and maximum sizes make the dialog fixed-size.
        QCOMPARE(d.minimumSize(), d.maximumSize());
        // A 300-character file name must leave the fixed size unchanged.
        Named<QLabel>(&d, "fileNameLabel")
            ->setText(QString(300, QLatin1Char('x'))); // a long name does not widen the window
        QApplication::processEvents();
        QCOMPARE(d.size(), d.minimumSize());
        d.reject();
    }

    // Focus on showing, the Tab chain and the labels' accelerators.
    void keyboard() {
        TagDialog& d = *dialog_;
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        // Focus starts on the title even though the track comes before it in the Tab chain.
        QCOMPARE(QApplication::focusWidget(), Named<QLineEdit>(&d, "titleEdit"));
        QStringList chain;
        // Nine widgets form the chain, so nine presses of Tab go all the way round and return to
        // the title.
        for (int i = 0; i < 9; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            chain << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(chain, QStringList({"artistEdit", "albumEdit", "yearEdit", "genreCombo", "commentEdit",
                                     "saveButton", "cancelButton", "trackEdit", "titleEdit"}));
        // Alt plus each letter moves focus to its field. The track uses K, since T belongs to the
        // title.
        const QList<QPair<Qt::Key, QWidget*>> accelerators = {
            {Qt::Key_K, Named<QLineEdit>(&d, "trackEdit")},  {Qt::Key_T, Named<QLineEdit>(&d, "titleEdit")},
            {Qt::Key_A, Named<QLineEdit>(&d, "artistEdit")}, {Qt::Key_B, Named<QLineEdit>(&d, "albumEdit")},
            {Qt::Key_Y, Named<QLineEdit>(&d, "yearEdit")},   {Qt::Key_G, Named<QComboBox>(&d, "genreCombo")},
            {Qt::Key_C, Named<QLineEdit>(&d, "commentEdit")}};
        for (const auto& [key, field] : accelerators) {
            QTest::keyClick(&d, key, Qt::AltModifier);
            QCOMPARE(QApplication::focusWidget(), field);
        }
        d.reject();

        // With Title disabled (as a prompt of Tag files leaves it), Artist gets the focus.
        d.setEditable(TagField::Title, false);
        // A disabled field takes the button colour as its background.
        QCOMPARE(Named<QLineEdit>(&d, "titleEdit")->palette().color(QPalette::Base),
                 QApplication::palette().color(QPalette::Button));
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        // Focus skips the disabled title and lands on the artist. The title stays disabled in the
        // shared dialog after this test.
        QCOMPARE(QApplication::focusWidget(), Named<QLineEdit>(&d, "artistEdit"));
        d.reject();
    }

    // With nothing marked, no dialog is shown and the list is not re-read.
    void nothingSelected() {
        write(QStringLiteral("a.mp3"), body());
        FakeSelection files({"a.mp3"}, {false});
        DialogPrompts prompts;
        editTags(files, prompts);
        QVERIFY(prompts.shown.isEmpty());
        QCOMPARE(files.rereads, 0);
    }

    void threeFilesInListOrder() {
        // a.mp3 is the peer tool's tagged file. b.mp3's dialog is expected to show an empty title
        // and genre.
        copyFixture(QStringLiteral("peer-id3v1.mp3"), QStringLiteral("."), QStringLiteral("a.mp3"));
        copyFixture(QStringLiteral("cbr128-jstereo-44k.mp3"), QStringLiteral("."), QStringLiteral("b.mp3"));
        // Genre 150 has no name. It is shown empty and saved back as 255.
        const QByteArray c = body() + tagBytes(makeTag("Gamma", "", "", "", "", 0, 150));
        write(QStringLiteral("c.mp3"), c);
        // d.mp3 has the same bytes as c.mp3 but is unmarked, so it must stay as it was.
        write(QStringLiteral("d.mp3"), c);
        const QByteArray oldA = read(QStringLiteral("a.mp3"));
        const QByteArray oldB = read(QStringLiteral("b.mp3"));
        const QString memoA = memoFor(QStringLiteral("a.mp3"));
        const QString memoB = memoFor(QStringLiteral("b.mp3"));
        const QString memoC = memoFor(QStringLiteral("c.mp3"));

        // The first file keeps an earlier run's disabled fields, which the command undoes.
        dialog_->setAllEditable(false);
        // The dialogs follow list order and skip the unmarked d.mp3: a, then b, then c.
        FakeSelection files({"a.mp3", "b.mp3", "d.mp3", "c.mp3"}, {true, true, false, true});
        DialogPrompts prompts;
        const QColor base = QApplication::palette().color(QPalette::Base);
        // One step per showing. The first checks that the earlier run's disabled fields are
        // enabled again and focus is on the title, then saves a. b is cancelled and c is saved.
        prompts.steps = {[&](QDialog& d) {
                             for (const char* name : kInputFields) {
                                 const QWidget* field = Named<QWidget>(&d, name);
                                 QVERIFY(field->isEnabled());
                                 QCOMPARE(field->palette().color(QPalette::Base), base);
                             }
                             QCOMPARE(QApplication::focusWidget(), Named<QLineEdit>(&d, "titleEdit"));
                             save(d);
                         },
                         cancel, save};
        editTags(files, prompts);

        // Every showing was closed by a scripted step.
        QCOMPARE(prompts.unexpected, 0);
        QCOMPARE(prompts.shown.size(), 3);
        for (const Shown& s : prompts.shown)
            QCOMPARE(s.caption, QStringLiteral("Edit"));
        QCOMPARE(prompts.shown[0].file, QStringLiteral("a.mp3"));
        QCOMPARE(prompts.shown[0].title, QStringLiteral("First Song"));
        QCOMPARE(prompts.shown[0].track, QStringLiteral("1"));
        QCOMPARE(prompts.shown[0].genre, QStringLiteral("Rock"));
        QCOMPARE(prompts.shown[0].memo, memoA);
        QVERIFY(memoA.startsWith(QStringLiteral("Size: 48611 bytes\n")));
        QCOMPARE(prompts.shown[1].file, QStringLiteral("b.mp3"));
        QCOMPARE(prompts.shown[1].title, QString());
        QCOMPARE(prompts.shown[1].genre, QString());
        QCOMPARE(prompts.shown[1].memo, memoB);
        QVERIFY(memoB.contains(QStringLiteral("\nChannelmode: Joint-Stereo")));
        QCOMPARE(prompts.shown[2].file, QStringLiteral("c.mp3"));
        QCOMPARE(prompts.shown[2].title, QStringLiteral("Gamma"));
        QCOMPARE(prompts.shown[2].memo, memoC);

        // The peer's tag is rewritten in place with the same fields.
        const QByteArray newA = read(QStringLiteral("a.mp3"));
        // The same size means the existing tag was overwritten in place, not appended.
        QCOMPARE(newA.size(), oldA.size());
        QCOMPARE(newA.right(kTagSize),
                 tagBytes(makeTag("First Song", "Some Band", "First Album", "2004", "a comment", 1, 17)));
        // b.mp3 was cancelled, so its bytes are unchanged.
        QCOMPARE(read(QStringLiteral("b.mp3")), oldB);
        // c.mp3 was saved: its genre 150 became 255 and its other fields stayed.
        QCOMPARE(read(QStringLiteral("c.mp3")), body() + tagBytes(makeTag("Gamma", "", "", "", "", 0, 255)));
        QCOMPARE(read(QStringLiteral("d.mp3")), c);
        // Every mark is cleared, including d's, which was never set. Edit tags does not re-read
        // the list.
        QCOMPARE(files.selected, QList<bool>({false, false, false, false}));
        QCOMPARE(files.rereads, 0);
    }

    // One file saved after an optional edit: what the dialog showed and the tag written.
    void savedTag_data() {
        QTest::addColumn<QByteArray>("oldTag"); // empty: the file has no tag
        QTest::addColumn<QString>("field");     // the field typed into, if any
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shownTrack");
        QTest::addColumn<QString>("shownGenre");
        QTest::addColumn<QByteArray>("newTag");

        const QByteArray tagged = tagBytes(makeTag("Song", "Band", "Album", "2001", "note", 3, 17));
        // A file without a tag gets one appended, with empty texts, track 0 and genre 255.
        QTest::newRow("no tag: appended") << QByteArray() << ""
                                          << ""
                                          << ""
                                          << "" << tagBytes(makeTag("", "", "", "", "", 0, 255));
        QTest::newRow("tag: replaced unchanged") << tagged << ""
                                                 << ""
                                                 << "3"
                                                 << "Rock" << tagged;
        // Track 0 is shown as an empty field, and saving the empty field writes 0 again.
        QTest::newRow("track 0 shown empty, saved 0")
            << tagBytes(makeTag("Song", "", "", "", "", 0, 17)) << ""
            << ""
            << ""
            << "Rock" << tagBytes(makeTag("Song", "", "", "", "", 0, 17));
        QTest::newRow("track 200 shown whole")
            << tagBytes(makeTag("Song", "", "", "", "", 200, 17)) << ""
            << ""
            << "200"
            << "Rock" << tagBytes(makeTag("Song", "", "", "", "", 200, 17));
        // Typing -1 into the track saves the byte 255.
        QTest::newRow("track -1 gives 255")
            << tagged << "trackEdit"
            << "-1"
            << "3"
            << "Rock" << tagBytes(makeTag("Song", "Band", "Album", "2001", "note", 255, 17));
        // Text that is not a number saves track 0.
        QTest::newRow("track not a number gives 0")
            << tagged << "trackEdit"
            << "x"
            << "3"
            << "Rock" << tagBytes(makeTag("Song", "Band", "Album", "2001", "note", 0, 17));
        QTest::newRow("genre 255 stays 255") << tagBytes(makeTag("Song", "", "", "", "", 1, 255)) << ""
                                             << ""
                                             << "1"
                                             << "" << tagBytes(makeTag("Song", "", "", "", "", 1, 255));
        // Genre 150 has no name, so it is shown empty and saved as 255, while 255 itself is kept
        // (the row above).
        QTest::newRow("genre 150 saved as 255") << tagBytes(makeTag("Song", "", "", "", "", 1, 150)) << ""
                                                << ""
                                                << "1"
                                                << "" << tagBytes(makeTag("Song", "", "", "", "", 1, 255));
        QTest::newRow("title trimmed")
            << tagged << "titleEdit"
            << " \t New Song  "
            << "3"
            << "Rock" << tagBytes(makeTag("New Song", "Band", "Album", "2001", "note", 3, 17));
        QTest::newRow("comment trimmed")
            << tagged << "commentEdit"
            << "  x "
            << "3"
            << "Rock" << tagBytes(makeTag("Song", "Band", "Album", "2001", "x", 3, 17));
        // Unlike the title and comment, the year is saved with its space untrimmed.
        QTest::newRow("year keeps its space")
            << tagged << "yearEdit"
            << "199 "
            << "3"
            << "Rock" << tagBytes(makeTag("Song", "Band", "Album", "199 ", "note", 3, 17));
        // Overwriting bytes 125 and 126 (the ID3v1.1 zero byte and track) with letters makes a
        // v1.0 tag with a 30-character comment. Saving writes v1.1 with track 0 and drops those
        // two letters.
        QTest::newRow("ID3v1.0 comment cut")
            << tagBytes(makeTag("Song", "", "", "", "", 0, 17)).replace(125, 2, "ab") << ""
            << ""
            << ""
            << "Rock" << tagBytes(makeTag("Song", "", "", "", "", 0, 17));
    }
    void savedTag() {
        QFETCH(QByteArray, oldTag);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shownTrack);
        QFETCH(QString, shownGenre);
        QFETCH(QByteArray, newTag);

        write(QStringLiteral("f.mp3"), body() + oldTag);
        FakeSelection files({"f.mp3"}, {true});
        DialogPrompts prompts;
        prompts.steps = {[&](QDialog& d) {
            if (!field.isEmpty()) {
                // Clears the field, then types the row's text key by key.
                auto* edit = d.findChild<QLineEdit*>(field);
                edit->clear();
                QTest::keyClicks(edit, typed);
            }
            save(d);
        }};
        editTags(files, prompts);

        QCOMPARE(prompts.unexpected, 0);
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].track, shownTrack);
        QCOMPARE(prompts.shown[0].genre, shownGenre);
        QCOMPARE(read(QStringLiteral("f.mp3")), body() + newTag); // grows by 128 only when it had no tag
        // The title row also checks that the dialog shows the trimmed title.
        if (field == QLatin1String("titleEdit"))
            QCOMPARE(Named<QLineEdit>(dialog_, "titleEdit")->text(),
                     QStringLiteral("New Song")); // the trimmed text is shown back
    }

    void escapeWritesNothing_data() {
        QTest::addColumn<QString>("field");
        QTest::newRow("Title") << "titleEdit";
        QTest::newRow("Genre") << "genreCombo";
        QTest::newRow("Track") << "trackEdit";
        QTest::newRow("Save button") << "saveButton";
    }
    // Escape closes the dialog from any focused widget, Save included, and nothing is written.
    void escapeWritesNothing() {
        QFETCH(QString, field);
        const QByteArray old = body() + tagBytes(makeTag("Song", "", "", "", "", 0, 17));
        write(QStringLiteral("f.mp3"), old);
        FakeSelection files({"f.mp3"}, {true});
        DialogPrompts prompts;
        prompts.steps = {[&](QDialog& d) {
            // Types into the title first, so there is an unsaved change that Escape must discard.
            QTest::keyClicks(Named<QLineEdit>(&d, "titleEdit"), QStringLiteral("changed"));
            auto* widget = d.findChild<QWidget*>(field);
            widget->setFocus();
            QCOMPARE(QApplication::focusWidget(), widget);
            QTest::keyClick(widget, Qt::Key_Escape);
            QVERIFY(!d.isVisible());
        }};
        editTags(files, prompts);
        QCOMPARE(prompts.unexpected, 0);
        QCOMPARE(read(QStringLiteral("f.mp3")), old);
    }

    // Return in the title field presses the default Save button.
    void enterSaves() {
        write(QStringLiteral("f.mp3"), body());
        FakeSelection files({"f.mp3"}, {true});
        DialogPrompts prompts;
        prompts.steps = {[](QDialog& d) {
            QTest::keyClicks(Named<QLineEdit>(&d, "titleEdit"), QStringLiteral("Typed"));
            QTest::keyClick(Named<QLineEdit>(&d, "titleEdit"), Qt::Key_Return);
        }};
        editTags(files, prompts);
        QCOMPARE(prompts.unexpected, 0);
        // The file had no tag, so one is appended with the typed title and genre 255.
        QCOMPARE(read(QStringLiteral("f.mp3")), body() + tagBytes(makeTag("Typed", "", "", "", "", 0, 255)));
    }

    // A failed write stops the command at that file; the files after it keep their marks.
    void writeFailureStops() {
        write(QStringLiteral("a.mp3"), body());
        write(QStringLiteral("b.mp3"), body() + tagBytes(makeTag("Song")));
        write(QStringLiteral("c.mp3"), body());
        FakeSelection files({"a.mp3", "b.mp3", "c.mp3"}, {true, true, true});
        DialogPrompts prompts;
        prompts.steps = {save,
                         [](QDialog& d) {
                             // Another program cuts the file while its dialog is open.
                             QVERIFY(QFile::resize(QStringLiteral("b.mp3"), 50));
                             save(d);
                         },
                         save};
        const BatchReport report = editTags(files, prompts);
        QVERIFY(report.error);
        // The error is the read-beyond-end failure, and it stops the run at index 1, which is
        // b.mp3.
        QCOMPARE(report.error->message(), QString::fromLatin1(kReadBeyondEnd));
        QCOMPARE(report.stoppedAt, 1);
        // c.mp3's dialog is never shown.
        QCOMPARE(prompts.shown.size(), 2);
        // a.mp3 was saved before the failure, with an empty tag appended.
        QCOMPARE(read(QStringLiteral("a.mp3")), body() + tagBytes(makeTag("", "", "", "", "", 0, 255)));
        // b.mp3 keeps its cut contents and is not rewritten.
        QCOMPARE(read(QStringLiteral("b.mp3")), body().left(50));
        QCOMPARE(read(QStringLiteral("c.mp3")), body());
        // a and b lose their marks; c, never reached, keeps its mark.
        QCOMPARE(files.selected, QList<bool>({false, false, true}));
        QCOMPARE(files.rereads, 0);
    }
};

QTEST_MAIN(TestEditTagsCommand)
#include "TestEditTagsCommand.moc"
