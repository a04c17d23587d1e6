// Tests of handing files to the desktop: Play file, Explore directory, help documents, the opener.
#include "app/Shell.h"
#include "core/text/FileName.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace testfiles;

namespace {

// One call that reached the shell hook, with its four arguments kept as given, so a test can check
// what would have gone to the desktop and in which order.
struct Request {
    QString file;
    QString parameters;
    QString directory;
    int showCommand = 0;
};

} // namespace

// While the hook set in init is active, no program is started; only the tests that clear the hook
// reach the real opener, through an xdg-open placed first on PATH.
class TestShell : public QObject {
    Q_OBJECT

private:
    // Filled by the hook in call order and emptied in each init, so every test sees only its own
    // calls.
    std::vector<Request> requests_;
    // PATH and the working directory are saved here and put back in cleanup, since some tests
    // point PATH at a QTemporaryDir that is gone once they end, or change into one.
    QByteArray path_;
    QString cwd_;

    // A stand-in xdg-open, first on PATH, that writes its argument to `out`.
    static void installFakeOpener(const QTemporaryDir& bin, const QString& out) {
        const QString script = bin.filePath(QStringLiteral("xdg-open"));
        // The script writes its first argument with no newline to a ".part" file, then renames it,
        // so `out` appears only once it is complete and a poll for its existence never reads half
        // a path.
        write(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + out.toUtf8() + ".part'\nmv '" + out.toUtf8() +
                          ".part' '" + out.toUtf8() + "'\n");
        // Without the owner execute bit a PATH lookup would skip the script.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Prepended, so this script is found before any xdg-open already on PATH.
        qputenv("PATH", bin.path().toUtf8() + ':' + qgetenv("PATH"));
    }

private slots:
    void init() {
        path_ = qgetenv("PATH");
        cwd_ = QDir::currentPath();
        requests_.clear();
        // The hook captures this object, so cleanup must clear it before the object goes away.
        SetShellOpenHook([this](const QString& file, const QString& parameters, const QString& directory,
                                int showCommand) {
            requests_.push_back({file, parameters, directory, showCommand});
        });
    }
    void cleanup() {
        SetShellOpenHook(nullptr);
        qputenv("PATH", path_);
        QDir::setCurrent(cwd_);
    }

    void playFileHandsOverTheFocusedEntryOnly() {
        // Several entries are selected, the focus frame is on another one: that one is played.
        PlayFile(true, QStringLiteral("03. Focused.mp3"));
        // The size is compared as size_t because QCOMPARE needs both sides of one type and
        // std::vector::size returns size_t.
        QCOMPARE(requests_.size(), size_t(1));
        QCOMPARE(requests_[0].file, QStringLiteral("03. Focused.mp3"));
        QCOMPARE(requests_[0].parameters, QString());
        QCOMPARE(requests_[0].directory, QString());
        QCOMPARE(requests_[0].showCommand, 8);
    }

    void playFileWithoutSelectionDoesNothing() {
        PlayFile(false, QStringLiteral("03. Focused.mp3"));
        // An empty focused name is taken as no selection, so neither call records a request.
        PlayFile(true, QString()); // an empty list has no focused entry
        QCOMPARE(requests_.size(), size_t(0));
    }

    void exploreDirectory_data() {
        QTest::addColumn<QString>("dir");
        QTest::newRow("plain") << "/home/user/mp3/Singles";
        QTest::newRow("root") << "/";
        // A path of 131 characters: "/home/user/" is 11, plus 120.
        QTest::newRow("long") << "/home/user/" + QString(120, QLatin1Char('d'));
    }
    // The directory is handed over as the file argument; the test does not check the directory
    // field.
    void exploreDirectory() {
        QFETCH(QString, dir);
        ExploreDirectory(dir);
        QCOMPARE(requests_.size(), size_t(1));
        QCOMPARE(requests_[0].file, dir);
        QCOMPARE(requests_[0].parameters, QString());
        QCOMPARE(requests_[0].showCommand, 8);
    }

    void missingHelpDocumentOpensNothing() {
        OpenHelpDocument(QStringLiteral("NoSuchHelp.html"));
        QCOMPARE(requests_.size(), size_t(0));
        // A directory of that name is no document either.
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/HelpDir.txt");
        QVERIFY(QDir().mkpath(dir));
        OpenHelpDocument(QStringLiteral("HelpDir.txt"));
        // The directory is removed before the comparison, because a failing QCOMPARE returns at
        // once and would leave it behind for later runs.
        QDir().rmdir(dir);
        QCOMPARE(requests_.size(), size_t(0));
    }

    void presentHelpDocumentOpensByFullPath() {
        const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/TestShellHelp.txt");
        write(path, "help\n");
        OpenHelpDocument(QStringLiteral("TestShellHelp.txt"));
        // As above, the file is removed before any check can return early.
        QFile::remove(path);
        QCOMPARE(requests_.size(), size_t(1));
        // The bare name given to OpenHelpDocument comes back joined to the application's
        // directory.
        QCOMPARE(requests_[0].file, path);
        QCOMPARE(requests_[0].parameters, QString());
        QCOMPARE(requests_[0].directory, QString());
        QCOMPARE(requests_[0].showCommand, 1);
    }

    void realOpenerGetsTheAbsolutePath_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("relative");
        QTest::addColumn<bool>("executable");
        QTest::newRow("bare name") << "01. Song.mp3" << true << false;
        // A name of 94 characters: 90 of "x" plus ".mp3".
        QTest::newRow("over 80 characters") << QString(90, QLatin1Char('x')) + ".mp3" << true << false;
        QTest::newRow("absolute, long") << "Some Band - Some Very Long Album Title (Deluxe Edition) [2004]/" +
                                               QString(70, QLatin1Char('y')) + ".mp3"
                                        << false << false;
        // Songs on FAT and NTFS mounts often carry execute bits: the system cannot start them.
        QTest::newRow("song with an execute bit") << "02. Song.mp3" << true << true;
    }
    void realOpenerGetsTheAbsolutePath() {
        QFETCH(QString, name);
        QFETCH(bool, relative);
        QFETCH(bool, executable);
        // With the hook cleared, ShellOpen runs the opener found on PATH.
        SetShellOpenHook(nullptr);
        QTemporaryDir bin, work;
        const QString out = bin.filePath(QStringLiteral("opened"));
        installFakeOpener(bin, out);
        // Creates the parent folder of the name inside work; for a bare name that is work itself.
        QVERIFY(QDir(work.path()).mkpath(QFileInfo(work.filePath(name)).path()));
        write(work.filePath(name), audio(100));
        if (executable) {
            // A song that is also a valid program is still only handed to the opener.
            write(work.filePath(name), "#!/bin/sh\ntouch \"$0.ran\"\n");
            QFile::setPermissions(work.filePath(name),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Relative names resolve against work from here; cleanup restores the old directory.
        QVERIFY(QDir::setCurrent(work.path()));
        ShellOpen(relative ? name : work.filePath(name), QString(), QString(), 8);
        // QTRY_VERIFY polls until the file exists or its timeout passes, so the check holds
        // whether the opener finished before or after ShellOpen returned.
        QTRY_VERIFY(QFile::exists(out));
        // Even the relative rows must reach the opener as the absolute path inside work.
        QCOMPARE(read(out), work.filePath(name).toUtf8());
        QVERIFY(!QFile::exists(work.filePath(name) + QStringLiteral(".ran")));
    }

    void realOpenerGetsOddBytesAsFileUrl() {
        SetShellOpenHook(nullptr);
        QTemporaryDir bin, work;
        const QString out = bin.filePath(QStringLiteral("opened"));
        installFakeOpener(bin, out);
        // The QString that the raw bytes of the name decode to through DecodeFileName.
        const QString name = DecodeFileName("caf\xe9 song.mp3"); // Latin-1 bytes, not UTF-8
        const QByteArray path = work.path().toUtf8() + "/caf\xe9 song.mp3";
        // The file is made from the raw bytes with ::open, so its name on disk is exactly those
        // bytes; O_EXCL makes creation fail if it already exists.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        QVERIFY(QDir::setCurrent(work.path()));
        ShellOpen(name, QString(), QString(), 8);
        QTRY_VERIFY(QFile::exists(out));
        ::unlink(path.constData()); // QTemporaryDir cannot name it
        // toPercentEncoding("/") leaves slashes as they are, so the expected URL keeps the folder
        // structure and escapes only the other bytes.
        QCOMPARE(read(out), "file://" + path.toPercentEncoding("/"));
    }

    // PATH names only an empty directory, so no opener can be found; the test passes as long as
    // ShellOpen comes back.
    void missingOpenerShowsNothing() {
        SetShellOpenHook(nullptr);
        QTemporaryDir empty;
        qputenv("PATH", empty.path().toUtf8());
        ShellOpen(QStringLiteral("/nonexistent/song.mp3"), QString(), QString(), 8); // simply returns
    }
};

// QTEST_MAIN creates the application object that applicationDirPath needs.
QTEST_MAIN(TestShell)
#include "TestShell.moc"
