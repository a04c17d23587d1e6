// Folder listings of MP3 files or folders in a stable order, and the working directory.
#include "core/files/Directory.h"

#include "core/files/IoError.h"
#include "core/text/FileName.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<uint64_t> entries{0}; // EnterDirectory's calls

bool hasMp3Extension(const char* name, size_t length) {
    return length >= 4 && name[length - 4] == '.' && (name[length - 3] | 0x20) == 'm' &&
           (name[length - 2] | 0x20) == 'p' && name[length - 1] == '3';
}

// A listed name with what sorts it cheaply: the name in lower case when it is plain ASCII, which
// is what a case-insensitive comparison of two such names compares. Empty for any other name.
struct Listed {
    QString name;
    QByteArray lowered;
};

// Letter case aside first, then code unit by code unit. The same order as comparing the names
// case-insensitively every time, at a fraction of the cost in a large folder.
bool listedBefore(const Listed& a, const Listed& b) {
    const int c = !a.lowered.isEmpty() && !b.lowered.isEmpty()
                      ? a.lowered.compare(b.lowered)
                      : QString::compare(a.name, b.name, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a.name < b.name;
}

QByteArray asciiLowered(const char* name, size_t length) {
    QByteArray lowered(qsizetype(length), Qt::Uninitialized);
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x80)
            return {};
        lowered[qsizetype(i)] = char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    return lowered;
}

} // namespace

QStringList ListDirectory(const QString& dir, EntryKind kind) {
    const QByteArray path = EncodeFileName(dir);
    std::unique_ptr<DIR, int (*)(DIR*)> handle(::opendir(path.constData()), ::closedir);
    if (!handle)
        ThrowIoError(errno);
    const unsigned char wanted = kind == EntryKind::Folder ? DT_DIR : DT_REG;
    std::vector<Listed> listed;
    while (const dirent* entry = ::readdir(handle.get())) {
        const char* name = entry->d_name;
        const size_t length = std::strlen(name);
        if (name[0] == '.' || (kind == EntryKind::Mp3File && !hasMp3Extension(name, length)))
            continue;
        if (entry->d_type != wanted) {
            // Only a link or a file system that does not say needs a look at what stands there.
            if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK)
                continue;
            struct stat st {};
            const QByteArray full = path + '/' + QByteArray(name, qsizetype(length));
            if (::stat(full.constData(), &st) != 0 ||
                !(kind == EntryKind::Folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)))
                continue;
        }
        listed.push_back({DecodeFileName(QByteArray(name, qsizetype(length))), asciiLowered(name, length)});
    }
    std::sort(listed.begin(), listed.end(), listedBefore);
    QStringList names;
    names.reserve(qsizetype(listed.size()));
    for (Listed& l : listed)
        names.append(std::move(l.name));
    return names;
}

QString WorkingDirectory() {
    QByteArray buffer(4096, Qt::Uninitialized);
    while (::getcwd(buffer.data(), size_t(buffer.size())) == nullptr) {
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return DecodeFileName(QByteArray(buffer.constData()));
}

void EnterDirectory(const QString& dir) {
    if (::chdir(EncodeFileName(dir).constData()) != 0)
        ThrowIoError(errno);
    ++entries;
}

uint64_t WorkingDirectoryEntries() {
    return entries.load(std::memory_order_relaxed);
}
