// Tests of morwick-cli as users meet it: options, exit statuses, questions, output and Undo.
// morwick-cli as a script or a person at a terminal meets it: its options, its exit statuses,
// its questions without a terminal, its output.
#include "cli/CliNames.h"
#include "cli/CliProcess.h"
#include "cli/CliPrompts.h"
#include "core/text/TextLength.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace testfiles;

namespace {

// status is -1 when the child did not exit normally or could not be started.
struct TerminalRun {
    int status = -1;
    QByteArray screen; // everything written to the terminal
};

// Runs morwick-cli on a pseudo-terminal, as a person at a terminal runs it: each time what it
// wrote ends in the next prompt of `answers`, that answer is typed. Waits for nothing else.
TerminalRun onTerminal(const QStringList& arguments, const QString& workDir, const QString& configHome,
                       const QString& stateHome, QList<QPair<QByteArray, QByteArray>> answers) {
    // Everything the child needs is made before the fork: after it, only exec.
    QList<QByteArray> argStore{QByteArray(MORWICK_CLI_EXECUTABLE)};
    // argStore owns the bytes that argv points into; it is not changed after this, so those
    // pointers stay valid through execve.
    for (const QString& a : arguments)
        argStore << a.toUtf8();
    QList<QByteArray> envStore;
    // Every XDG_ variable is dropped along with the display variables, then only the two homes are
    // set, so no other user folder leaks into the run.
    for (const QString& entry : QProcessEnvironment::systemEnvironment().toStringList()) {
        if (!entry.startsWith(QLatin1String("DISPLAY=")) &&
            !entry.startsWith(QLatin1String("WAYLAND_DISPLAY=")) &&
            !entry.startsWith(QLatin1String("QT_QPA_PLATFORM=")) && !entry.startsWith(QLatin1String("XDG_")))
            envStore << entry.toUtf8();
    }
    envStore << "XDG_CONFIG_HOME=" + configHome.toUtf8() << "XDG_STATE_HOME=" + stateHome.toUtf8();
    // execve needs null-terminated arrays of char pointers, built here from the stored byte
    // arrays.
    std::vector<char*> argv;
    for (QByteArray& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (QByteArray& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // Converted before the fork, since the child only calls chdir, execve and _exit.
    const QByteArray dir = workDir.toUtf8();

    TerminalRun run;
    int master = -1;
    // forkpty makes the pseudo-terminal the child's controlling terminal and standard streams; the
    // parent reads and types through master.
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    // If the fork fails, the run comes back with status -1 and an empty screen.
    if (pid < 0)
        return run;
    // In the child, _exit(127) follows a failed chdir or execve, skipping the destructors and exit
    // handlers copied from the test process.
    if (pid == 0) {
        if (::chdir(dir.constData()) == 0)
            ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    for (;;) {
        pollfd p{master, POLLIN, 0};
        // A guard against a hang, not a measure: a run takes well under a second.
        if (::poll(&p, 1, 60000) <= 0)
            break;
        char buffer[4096];
        // A read of zero or less ends the loop, as does a poll that times out.
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break; // EIO: the program ended and closed the terminal
        run.screen.append(buffer, n);
        // Answers go in order, and only when all output so far ends with the next prompt; a prompt
        // split over two reads still matches once its last piece arrives.
        if (!answers.isEmpty() && run.screen.endsWith(answers.first().first)) {
            // takeFirst makes each answer typed exactly once.
            const QByteArray answer = answers.takeFirst().second;
            if (::write(master, answer.constData(), size_t(answer.size())) != answer.size())
                break;
        }
    }
    ::close(master);
    // The terminal closes a moment before the program has ended: wait for it, within a guard
    // against a hang (not a measure), and kill it only if it is still there then.
    int status = 0;
    pid_t ended = 0;
    // Checks every 10 ms, up to 6000 times, which is about 60 seconds in all.
    for (int i = 0; i < 6000 && (ended = ::waitpid(pid, &status, WNOHANG)) == 0; ++i)
        ::usleep(10000);
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    // Only a normal exit gives a status, so the Ctrl+C row's 130 must be the program's own exit
    // code, not death by the signal.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

// Each test gets a fresh temporary folder holding config, state and music, and morwick-cli runs
// with that folder as its working directory.
class TestCli : public QObject {
    Q_OBJECT

private:
    // Replaced in every init and dropped in cleanup, so nothing written by one test is seen by the
    // next.
    std::unique_ptr<QTemporaryDir> tmp_;

    QString path(const QString& name) const { return tmp_->filePath(name); }
    // Since the working directory is tmp_, relative arguments such as "music" name folders inside
    // it.
    CliRun cli(const QStringList& arguments) const {
        return RunMorwickCli(arguments, tmp_->path(), path(QStringLiteral("config")),
                             path(QStringLiteral("state")));
    }
    // The settings file lies under the config home handed to morwick-cli as XDG_CONFIG_HOME.
    void settings(const QByteArray& ini) const { write(path(QStringLiteral("config/morwick.ini")), ini); }
    // Each song is the same fixture audio with the optional tag bytes appended; the full path is
    // returned.
    QString song(const QString& name, const QByteArray& tag = {}) const {
        QDir().mkpath(path(QStringLiteral("music")));
        const QString file = path(QStringLiteral("music/") + name);
        write(file, read(fixture(QStringLiteral("cbr128-jstereo-44k.mp3"))) + tag);
        return file;
    }
    // Only plain files, by name, in QDir's default order: by name, ignoring case, which the
    // expected lists below follow.
    QStringList music() const { return QDir(path(QStringLiteral("music"))).entryList(QDir::Files); }

private slots:
    void init() {
        tmp_ = std::make_unique<QTemporaryDir>();
        QDir().mkpath(path(QStringLiteral("config")));
    }
    void cleanup() { tmp_.reset(); }

    void namesOfFormatsAndGenres_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // -2: not a name
        QTest::newRow("filename by number") << "filename"
                                            << "2" << 2;
        QTest::newRow("filename caption") << "filename"
                                          << "xx. artist - song.mp3 / xx - artist - song.mp3" << 1;
        QTest::newRow("filename, one half") << "filename"
                                            << "XX - Song.mp3" << 0;
        QTest::newRow("filename none") << "filename"
                                       << "none" << -1;
        QTest::newRow("filename out of range") << "filename"
                                               << "4" << -2;
        QTest::newRow("dirname caption") << "dirname"
                                         << "artist \\ album \\ disc \\" << 3;
        QTest::newRow("dirname, slashes") << "dirname"
                                          << "artist/album" << 2;
        QTest::newRow("dirname no fetching") << "dirname"
                                             << "no artist / album fetching" << 0;
        QTest::newRow("dirname unknown") << "dirname"
                                         << "artist - song" << -2;
        QTest::newRow("genre by name") << "genre"
                                       << "hip-hop" << 7;
        QTest::newRow("genre by number") << "genre"
                                         << "144" << 144;
        QTest::newRow("genre none") << "genre"
                                    << "none" << 255;
        QTest::newRow("genre past the list") << "genre"
                                             << "145" << -2;
    }
    void namesOfFormatsAndGenres() {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(int, expected);
        // found stays empty when a lookup fails, and value_or(-2) turns that into the "not a name"
        // value of the data rows.
        std::optional<int> found;
        if (kind == QLatin1String("filename")) {
            if (const auto f = FilenameFormatNamed(text))
                found = int(*f);
        } else if (kind == QLatin1String("dirname")) {
            if (const auto d = DirnameFormatNamed(text))
                found = int(*d);
        } else {
            found = GenreNamed(text);
        }
        QCOMPARE(found.value_or(-2), expected);
    }

    void cutFilename_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // sixty "a" plus ".mp3" is exactly 64 characters; with "b" added it is 65, one over, so
        // the character just before the extension goes.
        const QString sixty = QString(60, QLatin1Char('a'));
        QTest::newRow("64 stays") << sixty + ".mp3" << sixty + ".mp3";
        QTest::newRow("65 loses a character before the extension") << sixty + "b.mp3" << sixty + ".mp3";
        // Characters, not UTF-16 units: an emoji is one, and is never cut in half.
        const QString emoji = QString::fromUtf8("\U0001F3B5");
        // 59 + 1 emoji + "xyz" + ".MP3" is 67 characters; three are cut from before the extension
        // to reach 64, and the extension keeps its case.
        QTest::newRow("emoji") << QString(59, QLatin1Char('a')) + emoji + "xyz.MP3"
                               << QString(59, QLatin1Char('a')) + emoji + ".MP3";
    }
    void cutFilename() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(CutFilename(name), expected);
        // CharCount checks the limit in characters, where the emoji row would count 65 in UTF-16
        // units.
        QVERIFY(CharCount(CutFilename(name)) <= 64);
    }

    void usageMistakesExitWithTwo_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("nothing") << QStringList{};
        QTest::newRow("unknown subcommand") << QStringList{"retag", "x.mp3"};
        QTest::newRow("unknown option") << QStringList{"trim", "--bogus", "x.mp3"};
        QTest::newRow("bad format") << QStringList{"trim", "--format", "7", "x.mp3"};
        QTest::newRow("bad genre") << QStringList{"tag", "--genre", "Nonesuch", "x.mp3"};
        QTest::newRow("bad field") << QStringList{"tag", "--fields", "title,mood", "x.mp3"};
        QTest::newRow("value missing") << QStringList{"tag", "x.mp3", "--artist"};
        QTest::newRow("another subcommand's option") << QStringList{"tag", "--case", "sentence", "x.mp3"};
        QTest::newRow("dry run of tag") << QStringList{"tag", "--dry-run", "x.mp3"};
        QTest::newRow("subcommand option before it") << QStringList{"--format", "1", "trim", "x.mp3"};
        QTest::newRow("cut and skip") << QStringList{"--cut", "trim", "--skip", "x.mp3"};
        QTest::newRow("no paths") << QStringList{"trim", "-r"};
        QTest::newRow("replace without NEW") << QStringList{"replace", "a"};
        QTest::newRow("undo with a path") << QStringList{"undo", "x.mp3"};
    }
    void usageMistakesExitWithTwo() {
        QFETCH(QStringList, arguments);
        // The file's bytes are read before the run and compared after, so a usage mistake leaves
        // them as they were.
        const QString file = song(QStringLiteral("x.mp3"));
        const QByteArray before = read(file);
        const CliRun run = cli(arguments);
        // Usage mistakes exit with 2, print nothing on standard output, and put a prefixed message
        // with the usage text on standard error.
        QCOMPARE(run.status, 2);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.startsWith("morwick-cli: "), run.err.constData());
        QVERIFY(run.err.contains("Usage: morwick-cli"));
        QCOMPARE(read(file), before);
    }

    void helpAndVersion() {
        // For each subcommand, "help <sub>" and "<sub> --help" must print the same text, byte for
        // byte.
        for (const char* sub :
             {"tag", "rename-from-tags", "trim", "replace", "remove-tags", "show", "undo"}) {
            const CliRun viaHelp = cli({"help", sub});
            const CliRun viaOption = cli({sub, "--help"});
            QCOMPARE(viaHelp.status, 0);
            QVERIFY(viaHelp.out.startsWith("Usage: morwick-cli " + QByteArray(sub)));
            QCOMPARE(viaOption.out, viaHelp.out);
        }
        const CliRun help = cli({"--help"});
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.contains("rename-from-tags"));
        const CliRun version = cli({"--version"});
        QCOMPARE(version.status, 0);
        // MORWICK_VERSION is joined to the literal at compile time.
        QCOMPARE(version.out, QByteArray("morwick-cli " MORWICK_VERSION "\n"));
    }

    // Without a terminal a question is never waited for: the command ends at that file with an
    // error that names the option that answers it; the files before it stay done, the later
    // ones untouched. With the option the same files go through.
    void questionWithoutTerminalStops_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("option");
        // The filename format comes from the settings file, not an option; "b.mp3" is the name
        // that fails it.
        QTest::newRow("format error") << QByteArray("[morwick]\nfilenameformat=2\n") << QStringList{"tag"}
                                      << "Filename format error in file \"b.mp3\". Continue batch?"
                                      << "--yes";
        // ask64=1 turns on the long-name question; the "b" file there is 75 characters, one "b",
        // seventy "c" and ".mp3".
        QTest::newRow("long name") << QByteArray("[morwick]\nask64=1\n") << QStringList{"trim", "-f", "3"}
                                   << "Filename exceeds 64 characters!"
                                   << "--cut";
    }
    void questionWithoutTerminalStops() {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, arguments);
        QFETCH(QString, question);
        QFETCH(QString, option);
        settings(ini);
        song(QStringLiteral("a - one.mp3"));
        // Only the --cut row gets the long "b" name; the other row keeps it as "b.mp3".
        song(QStringLiteral("b") +
             (option == QLatin1String("--cut") ? QString(70, QLatin1Char('c')) : QString()) +
             QStringLiteral(".mp3"));
        song(QStringLiteral("c - three.mp3"));
        const QByteArray first = read(path(QStringLiteral("music/a - one.mp3")));
        const QByteArray untouched = read(path(QStringLiteral("music/c - three.mp3")));
        // The listing is kept so that a rename of the first file also counts as done.
        const QStringList before = music();

        const CliRun run = cli(arguments + QStringList{path(QStringLiteral("music"))});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(question.toUtf8()), run.err.constData());
        QVERIFY2(run.err.contains(option.toUtf8()), run.err.constData());
        // The first file was done.
        QVERIFY(music() != before || read(path(QStringLiteral("music/a - one.mp3"))) != first);
        // Files go in name order a, b, c, so the stop at "b" leaves "c" as it was.
        QCOMPARE(read(path(QStringLiteral("music/c - three.mp3"))), untouched);

        // The first file was already done by the earlier run; the run with the option must still
        // succeed.
        const CliRun answered = cli(arguments + QStringList{option, path(QStringLiteral("music"))});
        QVERIFY2(answered.status == 0, answered.err.constData());
    }

    // With a terminal the question is asked there, and the answer typed decides as the window's
    // button would.
    void questionOnTheTerminal_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("prompt");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("names");
        // An empty list of names marks the tag rows, whose result is checked by content and Undo
        // rather than by names.
        QTest::newRow("format error, No")
            << QStringList{"tag", "-f", "2"} << QByteArray("Continue batch? [Y/n] ") << QByteArray("n\n") << 1
            << QStringList{};
        // An empty line takes the default shown in the prompt, so the batch goes on and exits 0.
        QTest::newRow("format error, Yes")
            << QStringList{"tag", "-f", "2"} << QByteArray("Continue batch? [Y/n] ") << QByteArray("\n") << 0
            << QStringList{};
        // Ctrl+C as the terminal sends it: the command stops there, its journal closed.
        QTest::newRow("format error, Ctrl+C")
            << QStringList{"tag", "-f", "2"} << QByteArray("Continue batch? [Y/n] ") << QByteArray("\x03")
            << 130 << QStringList{};
        // The typed name replaces the long one; the expected list is sorted as music() sorts.
        QTest::newRow("long name, typed")
            << QStringList{"trim", "-f", "3"} << QByteArray("characters): ") << QByteArray("Short.mp3\n") << 0
            << QStringList{"A - One.mp3", "C - Three.mp3", "Short.mp3"};
        // Cut to 64 characters: "B", 59 of "c" and ".mp3"; the leading letter is also upper-cased
        // by the format.
        QTest::newRow("long name, cut")
            << QStringList{"trim", "-f", "3"} << QByteArray("characters): ") << QByteArray("\n") << 0
            << QStringList{"A - One.mp3", "B" + QString(59, QLatin1Char('c')) + ".mp3", "C - Three.mp3"};
    }
    void questionOnTheTerminal() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, prompt);
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(QStringList, names);
        // ask64=1 is set for every row; it matters only to the trim rows.
        settings("[morwick]\nask64=1\n");
        song(QStringLiteral("a - one.mp3"));
        // Names that fit no format ask in tag; long ones ask in trim.
        song(QStringLiteral("b") + (names.isEmpty() ? QString() : QString(70, QLatin1Char('c'))) +
             QStringLiteral(".mp3"));
        song(QStringLiteral("c - three.mp3"));
        const QByteArray first = read(path(QStringLiteral("music/a - one.mp3")));
        const QByteArray last = read(path(QStringLiteral("music/c - three.mp3")));
        // The relative "music" resolves against tmp_, the working directory given to onTerminal.
        const TerminalRun run =
            onTerminal(arguments + QStringList{QStringLiteral("music")}, tmp_->path(),
                       path(QStringLiteral("config")), path(QStringLiteral("state")), {{prompt, answer}});
        QVERIFY2(run.screen.contains(prompt), run.screen.constData());
        QCOMPARE(run.status, status);
        if (!names.isEmpty()) {
            QCOMPARE(music(), names);
            return;
        }
        // No: the batch ends at that file, the later one untouched; Yes: it goes on.
        QCOMPARE(read(path(QStringLiteral("music/c - three.mp3"))) == last, status != 0);
        QVERIFY(read(path(QStringLiteral("music/a - one.mp3"))) != first);
        // What was done before the stop is one command, as Undo finds it.
        const CliRun undo = cli({"undo"});
        QVERIFY2(undo.status == 0, undo.err.constData());
        QCOMPARE(read(path(QStringLiteral("music/a - one.mp3"))), first);
    }

    // The dry run changes nothing and shows what the real run then does.
    void dryRunShowsTheRename() {
        song(QStringLiteral("01 first_song.mp3"));
        song(QStringLiteral("02 second_song.mp3"));
        // That name is what format 0 makes of the second file, so the second is "name taken", and
        // this file already fits and is "unchanged".
        song(QStringLiteral("02. Second Song.mp3")); // taken: the second one stays
        const QStringList before = music();
        const CliRun dry = cli({"trim", "--dry-run", "--json", "-f", "0", path(QStringLiteral("music"))});
        QCOMPARE(dry.status, 0);
        QCOMPARE(music(), before);
        QStringList predicted; // where each file ends: a file with a note keeps its name
        QStringList notes;
        for (const QByteArray& line : dry.out.split('\n')) {
            if (line.isEmpty())
                continue;
            // The JSON dry run writes one object per line; empty lines are skipped above.
            const QJsonObject row = QJsonDocument::fromJson(line).object();
            notes << row.value(QStringLiteral("note")).toString();
            // A file without a note ends under its "new" name; one with a note keeps its "old"
            // one.
            predicted << row.value(notes.last().isEmpty() ? QStringLiteral("new") : QStringLiteral("old"))
                             .toString();
        }
        QCOMPARE(notes, (QStringList{"", "name taken", "unchanged"}));
        // The text form of the same preview starts with a heading row.
        const CliRun text = cli({"trim", "-n", "-f", "0", path(QStringLiteral("music"))});
        QVERIFY(text.out.startsWith("Old name"));
        QVERIFY(text.out.contains("name taken"));

        const CliRun real = cli({"trim", "-f", "0", path(QStringLiteral("music"))});
        QCOMPARE(real.status, 0);
        // Sorted so that it compares with music(), which lists by name.
        predicted.sort();
        QCOMPARE(music(), predicted);
        // Only the first file is renamed, so one line; the taken and unchanged files print
        // nothing.
        QCOMPARE(real.out.count('\n'), 1); // only the one file that changed
        // Only the end of the line is checked: the old path as given, then the new full path.
        QVERIFY(real.out.endsWith("music/01 first_song.mp3 -> " +
                                  path(QStringLiteral("music/01. First Song.mp3")).toUtf8() + "\n"));
    }

    // A missing file is named in the window's words; the others are still done.
    void missingFileIsNamed() {
        song(QStringLiteral("a_b.mp3"));
        // The missing file comes first on the command line, so the run must go on past it to reach
        // the next one.
        const CliRun run = cli({"trim", "-f", "0", path(QStringLiteral("music/gone.mp3")),
                                path(QStringLiteral("music/a_b.mp3"))});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains("gone.mp3: File not found."), run.err.constData());
        // Format 0 turns the underscore into a space and upper-cases the first letter.
        QCOMPARE(music(), QStringList{"A B.mp3"});
    }

    // A file whose ID3v2 tag claims more bytes than it holds is left alone, named on standard
    // error, not listed as changed, and the command exits 1; the other files are done.
    void tagLongerThanFileIsNamed() {
        const QString good = song(QStringLiteral("01. Good.mp3"));
        const QString bad = path(QStringLiteral("music/02. Cut.mp3"));
        // Ten header bytes are put in front of a whole good file, so the audio is intact but the
        // tag claims more bytes than follow.
        const QByteArray cut = QByteArray("ID3\x03\0\0\x7f\x7f\x7f\x7f", 10) + read(good);
        write(bad, cut);
        const CliRun run = cli({"tag", "--id3v2", "-f", "0", path(QStringLiteral("music"))});
        QCOMPARE(run.status, 1);
        QVERIFY2(
            run.err.contains("1 file's ID3v2 tag is longer than the file and was left alone: 02. Cut.mp3."),
            run.err.constData());
        // The good file is listed as changed; the cut one is not listed at all.
        QVERIFY2(run.out.contains("01. Good.mp3") && !run.out.contains("02. Cut.mp3"), run.out.constData());
        QCOMPARE(read(bad), cut);
    }

    // --unicode-case re-cases the letters of every script; without it (and without the
    // setting) a Cyrillic name keeps its case, as Trim filenames always did.
    void unicodeCase() {
        song(QStringLiteral(u"ночная ПЕСНЯ.mp3"));
        // Format 3 alone leaves the Cyrillic letters' case as it was.
        CliRun run = cli({"trim", "-f", "3", path(QStringLiteral("music"))});
        QCOMPARE(run.status, 0);
        QCOMPARE(music(), QStringList{QStringLiteral(u"ночная ПЕСНЯ.mp3")});
        // With the option every word starts with a capital and the rest become small.
        run = cli({"trim", "--unicode-case", "-f", "3", path(QStringLiteral("music"))});
        QVERIFY2(run.status == 0, run.err.constData());
        QCOMPARE(music(), QStringList{QStringLiteral(u"Ночная Песня.mp3")});
        // With these settings and no option, only the first word keeps a capital.
        settings("[morwick]\nunicodecase=1\ntrim1=1\n");
        run = cli({"trim", "-f", "3", path(QStringLiteral("music"))});
        QCOMPARE(music(), QStringList{QStringLiteral(u"Ночная песня.mp3")});
    }

    // -r takes the subfolders after their parent, each in the window's order.
    void recursiveOrder() {
        // "A_1" sorts before "b_2" only because case is ignored, the order the output below
        // expects.
        song(QStringLiteral("b_2.mp3"));
        song(QStringLiteral("A_1.mp3"));
        QDir().mkpath(path(QStringLiteral("music/sub")));
        write(path(QStringLiteral("music/sub/c_3.mp3")),
              read(fixture(QStringLiteral("cbr128-jstereo-44k.mp3"))));
        // Not an mp3, so no command lists it.
        write(path(QStringLiteral("music/sub/notes.txt")), "not music");
        // Without -r the subfolder is skipped: one JSON line for each of the two songs in music.
        const CliRun flat = cli({"trim", "-n", "--json", "-f", "0", QStringLiteral("music")});
        QCOMPARE(flat.out.count('\n'), 2);
        const CliRun run = cli({"trim", "-r", "-f", "0", QStringLiteral("music")});
        QCOMPARE(run.status, 0);
        // Relative arguments give relative paths in the output; the parent's files come first,
        // then the subfolder's.
        QCOMPARE(QString::fromUtf8(run.out), QStringLiteral("music/A_1.mp3 -> music/A 1.mp3\n"
                                                            "music/b_2.mp3 -> music/B 2.mp3\n"
                                                            "music/sub/c_3.mp3 -> music/sub/C 3.mp3\n"));
    }

    // A name that is not UTF-8 reaches its file and comes out as the very bytes it is.
    void nameThatIsNotUtf8() {
        QDir().mkpath(path(QStringLiteral("music")));
        // The folder path as the raw bytes the file system uses, so the raw byte can be appended
        // to it.
        const QByteArray dir = QFile::encodeName(path(QStringLiteral("music")));
        const QByteArray audio = read(fixture(QStringLiteral("cbr128-jstereo-44k.mp3")));
        // The name holds byte 0xff, which is not valid UTF-8 on its own, so it is made through
        // ::open with those bytes.
        const int fd = ::open((dir + "/\xff_song.mp3").constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, audio.constData(), size_t(audio.size())), ssize_t(audio.size()));
        ::close(fd);
        const CliRun run = cli({"trim", "-f", "0", "music"});
        QVERIFY2(run.status == 0, run.err.constData());
        // The raw byte is printed as it is; only the underscore and the letter after it change.
        QCOMPARE(run.out, QByteArray("music/\xff_song.mp3 -> music/\xff Song.mp3\n"));
        struct stat st {};
        // stat with the raw bytes shows the renamed file exists and still holds all the audio.
        QCOMPARE(::stat((dir + "/\xff Song.mp3").constData(), &st), 0);
        QCOMPARE(qint64(st.st_size), qint64(audio.size()));
    }

    void showPrintsTagAndStream() {
        // The tag is appended to the fixture, so show must report both the tag fields and the
        // stream of the fixture's audio.
        song(QStringLiteral("tagged.mp3"), tagBytes(makeTag("A Title", "An Artist", "", "1999", "", 3, 17)));
        const CliRun text = cli({"show", path(QStringLiteral("music/tagged.mp3"))});
        QCOMPARE(text.status, 0);
        for (const char* line : {"  Title:   A Title\n", "  Track:   3\n", "  Genre:   Rock\n",
                                 "  Bitrate: 128 kbit\n", "  Samplerate: 44100 Hz\n"})
            QVERIFY2(text.out.contains(line), line);
        // --json is accepted before the subcommand, and show then writes one JSON object.
        const CliRun json = cli({"--json", "show", path(QStringLiteral("music/tagged.mp3"))});
        const QJsonObject object = QJsonDocument::fromJson(json.out).object();
        QCOMPARE(object.value(QStringLiteral("artist")).toString(), QStringLiteral("An Artist"));
        QCOMPARE(object.value(QStringLiteral("tag")).toString(), QStringLiteral("ID3v1"));
        QCOMPARE(object.value(QStringLiteral("bitrate")).toInt(), 128);
    }

    // A command over several folders is one command: undo takes all of it back, in every folder.
    void undoTakesBackEveryFolder() {
        song(QStringLiteral("a_1.mp3"), tagBytes(makeTag("Old")));
        QDir().mkpath(path(QStringLiteral("music/sub/deeper")));
        // The same fixture with the same tag, for the two files in subfolders.
        const QByteArray audio =
            read(fixture(QStringLiteral("cbr128-jstereo-44k.mp3"))) + tagBytes(makeTag("Old"));
        write(path(QStringLiteral("music/sub/b_2.mp3")), audio);
        write(path(QStringLiteral("music/sub/deeper/c_3.mp3")), audio);
        // One entry per candidate name, either its name and MD5 or an empty string, so a rename
        // and a change of content both alter the list.
        const auto everything = [&] {
            QStringList files;
            for (const char* name : {"music/a_1.mp3", "music/sub/b_2.mp3", "music/sub/deeper/c_3.mp3",
                                     "music/A 1.mp3", "music/sub/B 2.mp3", "music/sub/deeper/C 3.mp3"})
                files
                    << (QFile::exists(path(name))
                            ? QLatin1String(name) + QStringLiteral(":") +
                                  QCryptographicHash::hash(read(path(name)), QCryptographicHash::Md5).toHex()
                            : QString());
            return files;
        };
        const QStringList before = everything();
        // Each command is run and then undone before the next, so every one starts from the state
        // in `before`.
        for (const QStringList& command : {QStringList{"trim", "-r", "-f", "0", "music"},
                                           QStringList{"tag", "-r", "-y", "-f", "3", "--id3v2", "music"},
                                           QStringList{"remove-tags", "-r", "music"}}) {
            const CliRun run = cli(command);
            QVERIFY2(run.status == 0, run.err.constData());
            // QChar(10).toLatin1() is the newline; three lines, one for each file across the three
            // folders.
            QVERIFY2(run.out.count(QChar(10).toLatin1()) == 3, run.out.constData());
            QVERIFY(everything() != before);
            const CliRun undo = cli({"undo"});
            QVERIFY2(undo.status == 0, undo.err.constData());
            // One undo takes back all three changes, even though they are in different folders.
            QCOMPARE(undo.out, QByteArray("3 changes taken back\n"));
            QCOMPARE(everything(), before);
        }
    }

    // The state folder is new, so there is nothing in it to undo and the command exits with 1.
    void undoWithNothingToUndo() {
        const CliRun run = cli({"undo"});
        QCOMPARE(run.status, 1);
        QVERIFY(run.err.startsWith("morwick-cli: "));
    }
};

// No GUI application is made; morwick-cli itself is run as a separate process.
QTEST_GUILESS_MAIN(TestCli)
#include "TestCli.moc"
