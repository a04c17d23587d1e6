// The house's order, read from the code's own includes: core/'s folders build one way, no files in a circle.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace {

// Each folder of the code and the folders it may include besides itself. core/'s subfolders
// build on each other one way, text at the bottom and the batch loop (core/ itself) at the top;
// above core come naming, commands, and then the window (its dialogs below it) and the command
// line beside each other. A file sits in the longest folder that holds it.
struct Folder {
    QString path;
    QStringList mayInclude;
};

const std::vector<Folder>& Folders() {
    static const std::vector<Folder> folders = [] {
        const QStringList core = {"core/text",     "core/files", "core/journal", "core/changes",
                                  "core/recovery", "core/tags",  "core/mpeg",    "core"};
        std::vector<Folder> list;
        for (qsizetype i = 0; i < core.size(); ++i)
            list.push_back({core[i], core.mid(0, i)});
        list.push_back({"naming", core});
        list.push_back({"commands", core + QStringList{"naming"}});
        list.push_back({"app/dialogs", core + QStringList{"naming", "commands"}});
        list.push_back({"app", core + QStringList{"naming", "commands", "app/dialogs"}});
        list.push_back({"cli", core + QStringList{"naming", "commands"}});
        return list;
    }();
    return folders;
}

// The folder of the house that holds `path` (a path from the root, "core/tags/Id3Tag.h"); empty
// for one outside every folder.
QString FolderOf(const QString& path) {
    QString best;
    for (const Folder& f : Folders()) {
        if (path.startsWith(f.path + QLatin1Char('/')) && f.path.size() > best.size())
            best = f.path;
    }
    return best;
}

const Folder* FindFolder(const QString& path) {
    for (const Folder& f : Folders()) {
        if (f.path == path)
            return &f;
    }
    return nullptr;
}

// The project's own includes of every source file under the folders, by path from `root`.
std::map<QString, QStringList> ReadIncludes(const QString& root) {
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""));
    std::map<QString, QStringList> includes;
    for (const QString top : {"core", "naming", "commands", "app", "cli"}) {
        QDirIterator it(root + QLatin1Char('/') + top, {"*.h", "*.cpp"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            QStringList& list = includes[QDir(root).relativeFilePath(file)];
            while (!f.atEnd()) {
                const auto m = include.match(QString::fromUtf8(f.readLine()));
                if (m.hasMatch())
                    list << m.captured(1);
            }
        }
    }
    return includes;
}

// "file includes header": every include that runs against the order.
QStringList BackIncludes(const std::map<QString, QStringList>& includes) {
    QStringList found;
    for (const auto& [file, list] : includes) {
        const Folder* own = FindFolder(FolderOf(file));
        for (const QString& header : list) {
            const QString target = FolderOf(header);
            if (own == nullptr || target.isEmpty() || target == own->path)
                continue; // a system or moc header, or one of its own folder
            if (!own->mayInclude.contains(target))
                found << file + QStringLiteral(" includes ") + header;
        }
    }
    return found;
}

// The file a path names without its extension: a header and its source are one unit.
QString Unit(const QString& path) {
    return path.left(path.lastIndexOf(QLatin1Char('.')));
}

// Every circle of units tied by includes, as "a -> b -> a" (Tarjan's strongly connected
// components, each of more than one unit).
QStringList Circles(const std::map<QString, QStringList>& includes) {
    std::map<QString, std::set<QString>> edges;
    for (const auto& [file, list] : includes) {
        const QString from = Unit(file);
        edges[from];
        for (const QString& header : list) {
            if (includes.count(header) && Unit(header) != from)
                edges[from].insert(Unit(header));
        }
    }
    std::map<QString, int> index, low;
    std::set<QString> onStack;
    std::vector<QString> stack;
    int next = 0;
    QStringList circles;
    std::function<void(const QString&)> visit = [&](const QString& v) {
        index[v] = low[v] = next++;
        stack.push_back(v);
        onStack.insert(v);
        for (const QString& w : edges[v]) {
            if (!index.count(w)) {
                visit(w);
                low[v] = std::min(low[v], low[w]);
            } else if (onStack.count(w)) {
                low[v] = std::min(low[v], index[w]);
            }
        }
        if (low[v] != index[v])
            return;
        QStringList component;
        QString w;
        do {
            w = stack.back();
            stack.pop_back();
            onStack.erase(w);
            component.prepend(w);
        } while (w != v);
        if (component.size() > 1)
            circles << component.join(QStringLiteral(" -> ")) + QStringLiteral(" -> ") + component.first();
    };
    for (const auto& [unit, targets] : edges) {
        if (!index.count(unit))
            visit(unit);
    }
    return circles;
}

QString SourceRoot() {
    return QStringLiteral(MORWICK_SOURCE_DIR);
}

void Write(const QString& root, const QString& path, const QByteArray& text) {
    QVERIFY(QDir(root).mkpath(QFileInfo(path).path()));
    QFile f(root + QLatin1Char('/') + path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

class TestIncludeOrder : public QObject {
    Q_OBJECT

private slots:
    // The project as it stands: every include runs down the order, and no files of the
    // production code include each other in a circle.
    void theHouseKeepsItsOrder() {
        const auto includes = ReadIncludes(SourceRoot());
        QVERIFY(includes.size() > 50); // the tree was found
        QVERIFY(includes.count(QStringLiteral("core/tags/Id3Tag.h")));
        const QStringList back = BackIncludes(includes);
        QVERIFY2(back.isEmpty(), qPrintable(back.join(QLatin1Char('\n'))));
        const QStringList circles = Circles(includes);
        QVERIFY2(circles.isEmpty(), qPrintable(circles.join(QLatin1Char('\n'))));
    }

    // The check itself, on small planted trees: what it must find and what it must let be.
    void findsWhatRunsBack_data() {
        QTest::addColumn<QByteArrayList>("files"); // path, text, path, text...
        QTest::addColumn<QStringList>("back");
        QTest::addColumn<QStringList>("circles");
        const QByteArray tag = "#include \"core/tags/Id3Tag.h\"\n";
        QTest::newRow("down the order")
            << QByteArrayList{"core/tags/Id3Tag.h",   "#include \"core/text/AnsiText.h\"\n",
                              "core/text/AnsiText.h", "",
                              "core/Batch.cpp",       tag}
            << QStringList() << QStringList();
        QTest::newRow("files includes the tags")
            << QByteArrayList{"core/tags/Id3Tag.h", "", "core/files/PosixFile.cpp", tag}
            << QStringList{"core/files/PosixFile.cpp includes core/tags/Id3Tag.h"} << QStringList();
        QTest::newRow("journal includes the batch")
            << QByteArrayList{"core/Batch.h", "", "core/journal/JournalSession.cpp",
                              "  #  include \"core/Batch.h\" // spaced\n"}
            << QStringList{"core/journal/JournalSession.cpp includes core/Batch.h"} << QStringList();
        QTest::newRow("core includes naming")
            << QByteArrayList{"naming/Formats.h", "", "core/tags/TagFile.cpp",
                              "#include \"naming/Formats.h\"\n"}
            << QStringList{"core/tags/TagFile.cpp includes naming/Formats.h"} << QStringList();
        QTest::newRow("the command line includes the window's dialogs")
            << QByteArrayList{"app/dialogs/TagDialog.h", "", "cli/CliRun.cpp",
                              "#include \"app/dialogs/TagDialog.h\"\n"}
            << QStringList{"cli/CliRun.cpp includes app/dialogs/TagDialog.h"} << QStringList();
        QTest::newRow("a header and its source")
            << QByteArrayList{"core/tags/A.h", "#include <QString>\n", "core/tags/A.cpp",
                              "#include \"core/tags/A.h\"\n"}
            << QStringList() << QStringList();
        QTest::newRow("two files in a circle")
            << QByteArrayList{"core/tags/A.h", "", "core/tags/A.cpp", "#include \"core/tags/B.h\"\n",
                              "core/tags/B.h", "", "core/tags/B.cpp", "#include \"core/tags/A.h\"\n"}
            << QStringList() << QStringList{"core/tags/A -> core/tags/B -> core/tags/A"};
    }
    void findsWhatRunsBack() {
        QFETCH(QByteArrayList, files);
        QFETCH(QStringList, back);
        QFETCH(QStringList, circles);
        QTemporaryDir dir;
        for (qsizetype i = 0; i + 1 < files.size(); i += 2)
            Write(dir.path(), QString::fromUtf8(files[i]), files[i + 1]);
        const auto includes = ReadIncludes(dir.path());
        QCOMPARE(BackIncludes(includes), back);
        QCOMPARE(Circles(includes), circles);
    }

    // Every source file opens with one line saying what it holds.
    void everyFileSaysWhatItHolds() {
        QStringList silent;
        for (const QString top :
             {"core", "naming", "commands", "app", "cli", "tests", "bench", "fuzz", "crash"}) {
            QDirIterator it(SourceRoot() + QLatin1Char('/') + top, {"*.h", "*.cpp"}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile f(it.next());
                QVERIFY(f.open(QIODevice::ReadOnly));
                const QByteArray first = f.readLine().trimmed();
                if (!first.startsWith("// ") || first.size() < 12)
                    silent << QDir(SourceRoot()).relativeFilePath(f.fileName());
            }
        }
        QVERIFY2(silent.isEmpty(), qPrintable(silent.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestIncludeOrder)
#include "TestIncludeOrder.moc"
