// Morwick on the desktop: the command line, folders dropped onto the window, the help documents
// in the build tree and once installed, and the window icon.
#include "app/CommandLine.h"
#include "app/FolderDrop.h"
#include "app/MainWindow.h"
#include "app/ProgramIcon.h"
#include "app/Shell.h"
#include "core/text/FileName.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <sys/stat.h>

using namespace testfiles;

// Registered as a metatype so StartAction can be a column in the data tables below.
Q_DECLARE_METATYPE(StartAction)

namespace {

// "$T" in a test row stands for the test's temporary folder.
QString expand(QString text, const QString& tmp) {
    // Every occurrence is replaced, so one row string may use "$T" more than once.
    return text.replace(QLatin1String("$T"), tmp);
}

// What the target did with each event. dropAccepted stays false when the enter was refused,
// because no drop is sent then.
struct DropResult {
    bool enterAccepted = false;
    bool dropAccepted = false;
};

// Drags `data` onto `target` and drops it there, as the window system delivers a drag from the
// file manager; the posted work of the drop runs before this returns.
DropResult dragAndDrop(QWidget* target, const QMimeData& data) {
    DropResult result;
    // The centre of the target's own rectangle, so the drop lands inside the widget whatever its
    // size.
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    result.enterAccepted = enter.isAccepted();
    if (result.enterAccepted) {
        // The drop carries the action the target picked while accepting the enter, as the window
        // system would deliver it.
        QDropEvent drop(QPointF(at), enter.dropAction(), &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        result.dropAccepted = drop.isAccepted();
    }
    QCoreApplication::processEvents();
    return result;
}

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT

private:
    // One temporary folder shared by every slot. initTestCase fills it with a band folder of two
    // files and one loose file, and the test rows refer to it as "$T".
    QTemporaryDir tmp_;

private slots:
    void initTestCase() {
        QVERIFY(tmp_.isValid());
        QVERIFY(QDir(tmp_.path()).mkpath(QStringLiteral("Band - Album")));
        write(tmp_.filePath(QStringLiteral("Band - Album/01. Song.mp3")), audio(300));
        write(tmp_.filePath(QStringLiteral("Band - Album/02. Other.mp3")), audio(300));
        write(tmp_.filePath(QStringLiteral("loose.mp3")), audio(300));
    }

    // ---- The command line ----

    void parseCommandLine_data() {
        // textStart is a prefix of the text the request carries for help, version or a mistake. An
        // empty textStart means the request must carry no text.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<StartAction>("action");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("textStart");
        using A = StartAction;
        const QStringList none;
        QTest::newRow("no argument: as always") << none << A::Open << "" << none << "";
        QTest::newRow("folder") << QStringList{"$T/Band - Album"} << A::Open << "$T/Band - Album" << none
                                << "";
        QTest::newRow("relative folder")
            << QStringList{"Band - Album"} << A::Open << "Band - Album" << none << "";
        QTest::newRow("mp3 file: its folder, the file selected")
            << QStringList{"$T/Band - Album/01. Song.mp3"} << A::Open << "$T/Band - Album"
            << QStringList{"01. Song.mp3"} << "";
        // A bare file name gives "." as the folder, not the absolute path of the working folder.
        QTest::newRow("bare mp3 name: the working folder")
            << QStringList{"loose.mp3"} << A::Open << "." << QStringList{"loose.mp3"} << "";
        QTest::newRow("files of one folder, in the order given")
            << QStringList{"$T/Band - Album/02. Other.mp3", "$T/Band - Album/01. Song.mp3"} << A::Open
            << "$T/Band - Album" << QStringList{"02. Other.mp3", "01. Song.mp3"} << "";
        // Only files in the first file's folder are kept. "../Band - Album" names the same folder
        // another way and is kept, reduced to its file name, while loose.mp3 from another folder
        // is dropped.
        QTest::newRow("files of two folders: the first one's folder and files")
            << QStringList{"$T/Band - Album/01. Song.mp3", "$T/loose.mp3",
                           "$T/Band - Album/../Band - Album/02. Other.mp3"}
            << A::Open << "$T/Band - Album" << QStringList{"01. Song.mp3", "02. Other.mp3"} << "";
        // "$T/work" is a symbolic link to the working folder, so two.mp3 is taken as lying in the
        // same folder as "./loose.mp3", and the folder stays ".".
        QTest::newRow("another spelling of the folder")
            << QStringList{"./loose.mp3", "$T/work/two.mp3"} << A::Open << "."
            << QStringList{"loose.mp3", "two.mp3"} << "";
        QTest::newRow("a folder, then a file in it")
            << QStringList{"$T/Band - Album", "$T/Band - Album/01. Song.mp3"} << A::Open << "$T/Band - Album"
            << QStringList{"01. Song.mp3"} << "";
        // With two folders only the first is opened, and no file is selected.
        QTest::newRow("two folders: the first")
            << QStringList{"$T", "$T/Band - Album"} << A::Open << "$T" << none << "";
        QTest::newRow("missing folder: left to the opening to report")
            << QStringList{"$T/gone"} << A::Open << "$T/gone" << none << "";
        // A missing file becomes the folder to open, so its name reaches the opening to be
        // reported, and the existing file after it is not selected.
        QTest::newRow("missing file, then a file: the missing one's name to report")
            << QStringList{"$T/gone.mp3", "$T/loose.mp3"} << A::Open << "$T/gone.mp3" << none << "";
        // After "--", an argument that looks like an option is taken as a folder name.
        QTest::newRow("folder named like an option, after --")
            << QStringList{"--", "--help"} << A::Open << "--help" << none << "";
        QTest::newRow("--help") << QStringList{"--help"} << A::Help << "" << none
                                << "Usage: morwick [options] [FOLDER | FILE...]";
        // Help wins even when a folder follows it; the folder is not opened.
        QTest::newRow("-h with a folder")
            << QStringList{"-h", "$T"} << A::Help << "" << none << "Usage: morwick";
        QTest::newRow("--version") << QStringList{"--version"} << A::Version << "" << none << "Morwick 1.2";
        QTest::newRow("-v") << QStringList{"-v"} << A::Version << "" << none << "Morwick 1.2";
        // Help wins over an unknown option that comes before it, so no mistake is reported.
        QTest::newRow("help beside an unknown option")
            << QStringList{"--bogus", "--help"} << A::Help << "" << none << "Usage: morwick";
        // The unknown option is named without its dashes.
        QTest::newRow("unknown option")
            << QStringList{"--bogus"} << A::Mistake << "" << none << "Unknown option 'bogus'.";
    }
    void parseCommandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(StartAction, action);
        QFETCH(QString, folder);
        QFETCH(QStringList, files);
        QFETCH(QString, textStart);
        const WorkDir cwd;
        QVERIFY(cwd.isValid());
        // The relative rows resolve against the working folder, so the band folder and the two
        // loose files are made there as well.
        QDir().mkpath(QStringLiteral("Band - Album"));
        write(QStringLiteral("loose.mp3"), audio(300));
        write(QStringLiteral("two.mp3"), audio(300));
        // "$T/work" is the working folder by another name.
        QVERIFY(QFile::link(cwd.path(), tmp_.filePath(QStringLiteral("work"))) ||
                QFileInfo(tmp_.filePath(QStringLiteral("work"))).isSymLink());

        // argv[0] stands for the program itself, as in a real argument list, and the rows supply
        // only what follows it.
        QStringList argv{QStringLiteral("/usr/bin/morwick")};
        for (const QString& a : arguments)
            argv.append(expand(a, tmp_.path()));
        const StartRequest request = ParseCommandLine(argv);
        // The link is removed right after parsing and before any comparison can end the row early,
        // so a failing row does not leave it behind for the next one.
        QFile::remove(tmp_.filePath(QStringLiteral("work")));
        QCOMPARE(request.action, action);
        QCOMPARE(request.folder, expand(folder, tmp_.path()));
        QCOMPARE(request.files, files);
        QVERIFY2(textStart.isEmpty() ? request.text.isEmpty() : request.text.startsWith(textStart),
                 qPrintable(request.text));
        if (action == StartAction::Mistake) // the mistake comes with the usage
            QVERIFY(request.text.contains(QLatin1String("\nUsage: morwick")));
    }

    // A file manager puts every selected file in place of %F and starts one Morwick for them all
    // (%f would start one per file).
    void desktopEntryHandsOverEverySelectedFile() {
        // The Exec line's words after "Exec=" are split on blanks. The argument list a file
        // manager would build is then made by putting the first selected file in place of %F and
        // appending the rest, and the order of the selection must survive parsing.
        QFile entry(QStringLiteral(MORWICK_DESKTOP_ENTRY));
        QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
        QStringList exec;
        for (const QByteArray& line : entry.readAll().split('\n')) {
            if (line.startsWith("Exec="))
                exec = QString::fromUtf8(line.mid(5)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        }
        QCOMPARE(exec, (QStringList{"morwick", "%F"}));
        const QStringList selection{tmp_.filePath(QStringLiteral("Band - Album/02. Other.mp3")),
                                    tmp_.filePath(QStringLiteral("Band - Album/01. Song.mp3"))};
        QStringList argv = exec;
        argv.replace(1, selection.first());
        argv.append(selection.last());
        const StartRequest request = ParseCommandLine(argv);
        QCOMPARE(request.folder, tmp_.filePath(QStringLiteral("Band - Album")));
        QCOMPARE(request.files, (QStringList{"02. Other.mp3", "01. Song.mp3"}));
    }

    void folderArgumentKeepsNamesThatAreNotUtf8() {
        // The byte 0xE9 standing alone is not valid UTF-8, so the name survives only if the parser
        // keeps the raw bytes; EncodeFileName must give back exactly these bytes.
        const QByteArray folder = QFile::encodeName(tmp_.path()) + "/Caf\xe9";
        QVERIFY(::mkdir(folder.constData(), 0755) == 0 || errno == EEXIST);
        const QByteArray song = folder + "/01. Caf\xe9.mp3";
        FILE* file = std::fopen(song.constData(), "wb"); // QFile would take the name as UTF-8
        QVERIFY(file);
        std::fclose(file);
        for (const QByteArray& argument : {folder, song}) {
            const char* argv[] = {"morwick", argument.constData()};
            // Both the folder and a file inside it must give that folder back byte for byte,
            // starting from a raw argc and argv as main receives them.
            const StartRequest request = ParseCommandLine(CommandLineArguments(2, argv));
            QCOMPARE(request.action, StartAction::Open);
            QCOMPARE(EncodeFileName(request.folder), folder);
        }
    }

    // The program itself, as a terminal user starts it: --help and --version answer without a
    // display, and a mistake is reported once Qt has taken out its own options.
    void programAnswersOnTheTerminal_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("display");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--version, no display") << QStringList{"--version"} << false << 0 << "Morwick 1.2\n"
                                               << "";
        QTest::newRow("--help, no display") << QStringList{"--help"} << false << 0 << "Usage: morwick"
                                            << "";
        // "-platform offscreen" is one of Qt's own options, so it must not be reported as unknown,
        // and --version still answers.
        QTest::newRow("Qt option and --version")
            << QStringList{"-platform", "offscreen", "--version"} << false << 0 << "Morwick 1.2\n"
            << "";
        QTest::newRow("folder, no display") << QStringList{"/"} << false << 1 << ""
                                            << "morwick: no display";
        // With a display, the mistake is reported only after Qt has taken out "-platform
        // offscreen", so only "bogus" is named.
        QTest::newRow("unknown option") << QStringList{"-platform", "offscreen", "--bogus"} << true << 1 << ""
                                        << "Unknown option 'bogus'.";
    }
    void programAnswersOnTheTerminal() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, display);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // The display variables are removed so the child has no display unless the row asks for
        // the offscreen platform. --help and --version must still answer with status 0, while a
        // folder must fail with status 1.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        if (display)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess morwick;
        morwick.setProcessEnvironment(env);
        morwick.start(QStringLiteral(MORWICK_EXECUTABLE), arguments);
        // A one-minute wait allows for a slow start of the child. A hanging child then fails the
        // wait instead of stalling the whole run.
        QVERIFY(morwick.waitForFinished(60000));
        QCOMPARE(morwick.exitStatus(), QProcess::NormalExit);
        QCOMPARE(morwick.exitCode(), status);
        const QString stdoutText = QString::fromLocal8Bit(morwick.readAllStandardOutput());
        const QString stderrText = QString::fromLocal8Bit(morwick.readAllStandardError());
        // Expected output is a prefix of standard output but only a part of standard error, so the
        // error text may carry more lines around it.
        QVERIFY2(out.isEmpty() ? stdoutText.isEmpty() : stdoutText.startsWith(out), qPrintable(stdoutText));
        QVERIFY2(err.isEmpty() ? stderrText.isEmpty() : stderrText.contains(err), qPrintable(stderrText));
    }

    // ---- Dropping a folder ----

    void dropOpensFolder_data() {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QString>("folder"); // empty: the drag is refused
        QTest::newRow("folder") << QStringList{"file://$T/Band - Album"} << "$T/Band - Album";
        // A trailing slash is kept in the opened path as given.
        QTest::newRow("folder with a slash") << QStringList{"file://$T/Band - Album/"} << "$T/Band - Album/";
        QTest::newRow("mp3 file: its folder")
            << QStringList{"file://$T/Band - Album/01. Song.mp3"} << "$T/Band - Album";
        // A "localhost" host counts as local.
        QTest::newRow("localhost") << QStringList{"file://localhost$T/Band - Album"} << "$T/Band - Album";
        // Entries are tried in order. The web address and the missing folder are passed over, so
        // loose.mp3, the first local entry that exists, opens its folder "$T", and the band folder
        // after it is never used.
        QTest::newRow("first local entry wins")
            << QStringList{"https://morwick.example/a.mp3", "file://$T/gone", "file://$T/loose.mp3",
                           "file://$T/Band - Album"}
            << "$T";
        QTest::newRow("web address") << QStringList{"https://morwick.example/a.mp3"} << "";
        // A file URL with any other host is refused.
        QTest::newRow("other host") << QStringList{"file://elsewhere/srv/mp3"} << "";
        QTest::newRow("missing") << QStringList{"file://$T/gone"} << "";
        QTest::newRow("no URL at all") << QStringList{} << "";
    }
    void dropOpensFolder() {
        QFETCH(QStringList, urls);
        QFETCH(QString, folder);
        QWidget target;
        target.resize(200, 100);
        QStringList opened;
        FolderDrop::install(&target, [&](const QString& f) { opened.append(f); });
        // Installing must turn on drop acceptance, or no drag events would reach the target at
        // all.
        QVERIFY(target.acceptDrops());

        QMimeData data;
        QList<QUrl> list;
        for (const QString& url : urls)
            list.append(QUrl(expand(url, tmp_.path())));
        // With no URLs, the mime data carries a path only as plain text, which must be refused.
        if (list.isEmpty())
            data.setText(tmp_.path()); // a path as plain text is no file
        else
            data.setUrls(list);
        const DropResult result = dragAndDrop(&target, data);
        // A row with a folder expects both events accepted and that folder handed to the callback
        // exactly once. A refused row expects neither event accepted and no call.
        const bool accept = !folder.isEmpty();
        QCOMPARE(result.enterAccepted, accept);
        QCOMPARE(result.dropAccepted, accept);
        QCOMPARE(opened, accept ? QStringList{expand(folder, tmp_.path())} : QStringList{});
    }

    void dropKeepsNamesThatAreNotUtf8() {
        const QByteArray folder = QFile::encodeName(tmp_.path()) + "/Caf\xe9 drop";
        QVERIFY(::mkdir(folder.constData(), 0755) == 0 || errno == EEXIST);
        QWidget target;
        QStringList opened;
        FolderDrop::install(&target, [&](const QString& f) { opened.append(f); });
        QMimeData data;
        // The raw bytes are percent-encoded with "/" left as it is, so the URL carries the 0xE9
        // byte that a UTF-8 decode could not hold. The opened path must encode back to the same
        // bytes.
        data.setUrls({QUrl(QStringLiteral("file://") + QString::fromLatin1(folder.toPercentEncoding("/")))});
        QVERIFY(dragAndDrop(&target, data).dropAccepted);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(EncodeFileName(opened.first()), folder);
    }

    // The main window opens a dropped folder as if it had been chosen in the tree.
    void dropOntoMainWindowOpensFolder() {
        QTemporaryDir config;
        // Points XDG_CONFIG_HOME at an empty temporary folder, so settings stored under it go to a
        // throwaway place during this test.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        const WorkDir cwd;
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(tmp_.filePath(QStringLiteral("Band - Album/01. Song.mp3")))});
        QVERIFY(dragAndDrop(&window, data).dropAccepted);
        // The window reports the resolved path, so the expected folder is made canonical too. The
        // process's working folder must then have moved to the same place.
        QCOMPARE(window.currentDirectory(),
                 QDir(tmp_.filePath(QStringLiteral("Band - Album"))).canonicalPath());
        QCOMPARE(QDir::currentPath(), window.currentDirectory());
    }

    // ---- Help documents ----

    void helpIsFoundInBothLayouts_data() {
        QTest::addColumn<QStringList>("files"); // made under the temporary prefix
        QTest::addColumn<QString>("found");     // relative to the prefix; empty: none
        QTest::newRow("build tree: beside the program") << QStringList{"bin/Help.html"} << "bin/Help.html";
        QTest::newRow("installed") << QStringList{"share/doc/morwick/Help.html"}
                                   << "share/doc/morwick/Help.html";
        QTest::newRow("both: beside the program first")
            << QStringList{"share/doc/morwick/Help.html", "bin/Help.html"} << "bin/Help.html";
        QTest::newRow("absent") << QStringList{"share/doc/morwick/ReadMe.txt"} << "";
        QTest::newRow("a folder of that name") << QStringList{"share/doc/morwick/Help.html/"} << "";
    }
    void helpIsFoundInBothLayouts() {
        QFETCH(QStringList, files);
        QFETCH(QString, found);
        QTemporaryDir prefix;
        // "bin" always exists as the program's folder, even in rows that put nothing there.
        QDir(prefix.path()).mkpath(QStringLiteral("bin"));
        for (const QString& file : files) {
            // section(..., 0, -2) drops the last path part, so "share/doc/morwick/Help.html" gives
            // "share/doc/morwick". With a trailing slash the last part is empty, so the Help.html
            // folder itself is made.
            QVERIFY(QDir(prefix.path()).mkpath(file.section(QLatin1Char('/'), 0, -2)));
            if (!file.endsWith(QLatin1Char('/')))
                write(prefix.filePath(file), "help\n");
        }
        const QString programDir = prefix.filePath(QStringLiteral("bin"));
        // The build-tree copy beside the program is expected before the installed one, and a
        // missing or non-file document gives an empty string.
        QCOMPARE(FindHelpDocument(programDir, QStringLiteral("Help.html")),
                 found.isEmpty() ? QString() : prefix.filePath(found));
    }

    // ---- Icon ----

    // The icon is built in as PNGs, so it shows without the SVG plugin.
    void windowIconIsBuiltIn() {
        const QIcon icon = ProgramIcon();
        QVERIFY(!icon.isNull());
        // Each of the four sizes must come back as a square pixmap of exactly that size, with an
        // alpha channel for transparency.
        for (const int size : {16, 32, 48, 256}) {
            const QPixmap pixmap = icon.pixmap(size);
            QCOMPARE(pixmap.size(), QSize(size, size));
            QVERIFY(pixmap.toImage().hasAlphaChannel());
        }
    }
};

// QTEST_MAIN provides a QApplication, which the main window, the icon and the drop targets need.
QTEST_MAIN(TestDesktop)
#include "TestDesktop.moc"
