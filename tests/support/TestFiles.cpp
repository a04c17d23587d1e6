// Shared test helpers: fixtures, made-up tags and audio, child processes, the temporary workdir.
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace testfiles {

// Stops the whole test with qFatal when the file cannot be opened, so a caller never gets a
// missing file back as empty bytes.
QByteArray read(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return f.readAll();
}

// Truncates any existing file first. A short write is fatal just like a failed open.
void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Writes "ID3", version 3.0 and no flags, then the body size as four 7-bit bytes, most significant
// first. For example, 200 becomes 00 00 01 48 (200>>7 = 1 and 200&0x7F = 72), and sizes above
// 2^28-1 lose their high bits.
QByteArray id3v2Tag(int body) {
    QByteArray tag("ID3\x03\x00\x00", 6);
    tag += char((body >> 21) & 0x7F);
    tag += char((body >> 14) & 0x7F);
    tag += char((body >> 7) & 0x7F);
    tag += char(body & 0x7F);
    return tag + QByteArray(body, 'h');
}

int inChild(const std::function<void()>& work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child leaves through _exit(0) once `work` returns, so it runs no exit handlers. A
        // child that `work` kills or ends itself reports that status instead.
        work();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

bool killedBySigkill(int status) {
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// MORWICK_FIXTURES overrides the folder. The default is relative, so it resolves against whatever
// the working directory is when the path is opened.
QString fixture(const QString& name) {
    QString dir = qEnvironmentVariable("MORWICK_FIXTURES");
    if (dir.isEmpty())
        dir = QStringLiteral("tests/data");
    return dir + QLatin1Char('/') + name;
}

QString copyFixture(const QString& name, const QString& dir, const QString& as) {
    const QString target = dir + QLatin1Char('/') + (as.isEmpty() ? name : as);
    write(target, read(fixture(name)));
    return target;
}

// `tag` starts zeroed, and strncpy pads each field with zeros. A text as long as its width fills
// the field with no terminator. Track and genre keep only their low 8 bits, so 300 becomes 44.
ID3Tag makeTag(const char* title, const char* artist, const char* album, const char* year,
               const char* comment, int track, int genre) {
    ID3Tag tag{};
    SetTagMagic(tag);
    std::strncpy(tag.title, title, kTextWidth);
    std::strncpy(tag.artist, artist, kTextWidth);
    std::strncpy(tag.album, album, kTextWidth);
    std::strncpy(tag.year, year, kYearWidth);
    std::strncpy(tag.comment, comment, kCommentWidth);
    tag.track = uint8_t(track);
    tag.genre = uint8_t(genre);
    return tag;
}

QByteArray tagBytes(const ID3Tag& tag) {
    return QByteArray(reinterpret_cast<const char*>(&tag), kTagSize);
}

// With seed 'a' (97), byte 0 is 'a' + 97%26 = 't' and byte 1 is 'a' + 104%26 = 'a'. Lower-case
// letters never form "TAG" or "ID3" and are never 0xFF.
QByteArray audio(int size, char seed) {
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        out[i] = char('a' + (seed + i * 7) % 26); // lower-case letters only
    return out;
}

QStringList listing() {
    // Lists files only, not folders, sorted by name.
    return QDir::current().entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// `previous_` is declared before `dir_`, so the old working directory is recorded before the
// switch. `entered_` stays false if the folder was not made or could not be entered.
WorkDir::WorkDir() : previous_(QDir::currentPath()) {
    entered_ = dir_.isValid() && QDir::setCurrent(dir_.path());
}

WorkDir::~WorkDir() {
    // The destructor body runs before `dir_` is destroyed, so the folder is no longer current when
    // it is removed.
    QDir::setCurrent(previous_);
}

} // namespace testfiles

namespace QTest {
// QTest frees the returned copy itself. The seven fields are joined with " | " in declaration
// order.
template <> char* toString(const Id3v2Texts& t) {
    const QStringList fields{t.title, t.artist, t.album, t.year, t.comment, t.track, t.genre};
    return qstrdup(fields.join(QStringLiteral(" | ")).toUtf8().constData());
}
} // namespace QTest
