// The fuzz targets' scratch folder, removed at exit, their file reads and writes, and fail().
#include "FuzzSupport.h"

#include "core/text/FileName.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

namespace fuzzsupport {

namespace {

// A nonzero result stops nftw; with FTW_DEPTH a folder's content comes before the folder, so
// remove() meets it already empty.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    return ::remove(path);
}

// FTW_PHYS removes symbolic links themselves instead of following them; at most 16 descriptors
// stay open during the walk.
void removeScratch() {
    ::nftw(scratchDir().constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace

const QByteArray& scratchDir() {
    // Created once per process; mkdtemp fills in the XXXXXX in place, so `pattern` ends up as the
    // created path. An unset or empty TMPDIR falls back to /tmp.
    static const QByteArray dir = [] {
        const char* base = std::getenv("TMPDIR");
        QByteArray pattern = QByteArray(base && *base ? base : "/tmp") + "/morwick-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            fail("cannot create the scratch folder");
        return pattern;
    }();
    // Registered only after `dir` exists, so removeScratch at exit finds it; the static makes the
    // registration happen once.
    static const bool registered = std::atexit(removeScratch) == 0;
    (void)registered;
    return dir;
}

QString scratchFile(const char* name) {
    return DecodeFileName(scratchDir() + '/' + name);
}

QByteArray readAll(const QString& path) {
    const int fd = ::open(EncodeFileName(path).constData(), O_RDONLY | O_CLOEXEC);
    check(fd >= 0, "cannot open a scratch file for reading");
    QByteArray out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        check(n >= 0, "cannot read a scratch file");
        // A read of 0 bytes is the end of the file; short reads just loop, and any error aborts
        // through check.
        if (n == 0)
            break;
        out.append(buf, n);
    }
    ::close(fd);
    return out;
}

void writeAll(const QString& path, const QByteArray& bytes) {
    const int fd = ::open(EncodeFileName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    check(fd >= 0, "cannot create a scratch file");
    // write may take fewer bytes than asked, so the loop resumes at `done`; 0 counts as failure so
    // it cannot spin. Empty `bytes` leaves an empty file.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        check(n > 0, "cannot write a scratch file");
        done += n;
    }
    // close is checked as well, since a write error can first show there.
    check(::close(fd) == 0, "cannot close a scratch file");
}

int scratchEntries() {
    DIR* dir = ::opendir(scratchDir().constData());
    check(dir != nullptr, "cannot list the scratch folder");
    int n = 0;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            ++n;
    }
    ::closedir(dir);
    return n;
}

void fail(const char* what) {
    std::fprintf(stderr, "PROPERTY BROKEN: %s\n", what);
    // abort does not flush stdio streams, so the message is flushed first.
    std::fflush(stderr);
    std::abort();
}

} // namespace fuzzsupport
