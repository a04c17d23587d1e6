// Finding Morwick's leftover temporaries and removing those that nothing needs.
#include "core/recovery/JournalTemporaries.h"

#include "core/changes/FileRewrite.h"
#include "core/journal/JournalIndex.h"
#include "core/text/FileName.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace journal {

namespace {

// The text after the last '/', or the whole path when there is none (lastIndexOf gives -1, so mid
// starts at 0).
QByteArray baseName(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

std::vector<QByteArray> temporaryNames(int dirFd) {
    std::vector<QByteArray> names;
    // A second descriptor for the folder, because closedir closes the one fdopendir took over; the
    // caller's dirFd stays open.
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (d == nullptr) {
        // When fdopendir fails the descriptor is still this function's to close.
        if (fd >= 0)
            ::close(fd);
        return names;
    }
    while (const dirent* e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (IsTemporaryName(name))
            names.push_back(name);
    }
    ::closedir(d);
    return names;
}

} // namespace

bool HoldsTemporaries(const QByteArray& dir) {
    const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return false;
    // Counts names only: a temporary a running Morwick holds counts too.
    const bool any = !temporaryNames(dfd).empty();
    ::close(dfd);
    return any;
}

NeededTemporaries FindNeededTemporaries(const StateFolder& folder) {
    NeededTemporaries needed;
    if (folder.status() == StateFolder::Status::Untrusted) {
        needed.all = true;
        return needed;
    }
    for (const QByteArray& name : folder.journalNames()) {
        // Read without its lock: a running Morwick's journal counts as much as any.
        const JournalFile journal(folder, name, false);
        if (journal.status() == JournalFile::Status::Untrusted) {
            needed.all = true;
            return needed;
        }
        // Only a journal that did not end whole can hold an unfinished copy back; one that failed
        // to open names nothing. Needed names are kept by base name alone, so they protect a
        // temporary of that name in every folder swept.
        if (journal.fd() < 0 || journal.endsWhole())
            continue;
        Reader reader(journal.fd());
        for (const Record& c : IndexJournal(reader).copyBacks)
            needed.names.insert(baseName(c.path2));
    }
    return needed;
}

void SweepFolder(const QByteArray& dir, const NeededTemporaries& needed) {
    if (needed.all)
        return;
    const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return;
    for (const QByteArray& name : temporaryNames(dfd)) {
        if (needed.names.count(name))
            continue;
        const int fd =
            ::openat(dfd, name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat held {
        }, named{};
        // The non-blocking lock fails while a running Morwick holds the temporary. The file must
        // be regular and the user's own, and the name must still lead to the inode that was opened
        // and locked, so an entry swapped in after the open is not removed; the lock lasts until
        // close, past the unlink.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            held.st_uid == ::geteuid() &&
            ::fstatat(dfd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_ino == named.st_ino && held.st_dev == named.st_dev)
            ::unlinkat(dfd, name.constData(), 0);
        ::close(fd);
    }
    ::close(dfd);
}

} // namespace journal
