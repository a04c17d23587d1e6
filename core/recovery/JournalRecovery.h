// Reading a journal back and completing what its command left half done; the start's recovery.
#pragma once

// Reading a journal back and completing what its command left half done. A journal is indexed in
// one pass of its records: each change with where its announcement lies and what followed it; the
// announcements themselves (which hold the removed tags) are read again one by one as each change
// is handled, so memory stays small whatever the journal's size.

#include "core/files/FileIdentity.h"
#include "core/journal/JournalFormat.h"
#include "core/journal/JournalStore.h"

#include <QByteArray>
#include <QStringList>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <vector>

namespace journal {

// A file reached by its path that is still the one a record names: opened first, then its
// identity checked on what was opened.
class NamedFile {
public:
    NamedFile(const QByteArray& path, const FileIdentity& expected);
    ~NamedFile();
    NamedFile(const NamedFile&) = delete;
    NamedFile& operator=(const NamedFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const struct stat& st() const { return st_; }
    const FileIdentity& identity() const { return identity_; }
    QByteArray read(qint64 at, qint64 n) const;
    QByteArray last128() const;
    bool write(const QByteArray& bytes, qint64 at) const;
    void refresh() { ::fstat(fd_, &st_); }

private:
    int fd_ = -1;
    struct stat st_ {};
    FileIdentity identity_;
};

// What a pass of recovery found that the user should be told, and which temporaries must stay.
struct RecoveryFindings {
    QStringList notes;
    bool keepAllTemporaries = false; // a journal could not be read: any temporary may be needed
};

// Brings a held journal's command to its end: copies back cut short are finished, announced
// changes confirmed or settled, an undo cut short within a change completed. When nothing is left
// unfinished the journal gets its End record; otherwise it stays as it is and each temporary that
// could not be used is noted. `folders`, when given, receives the folders its changes name.
void RecoverHeld(JournalFile& journal, RecoveryFindings& findings, std::set<QByteArray>* folders);

// Recovers every journal in the folder that nobody holds and that was cut short; notes (once) what
// is not the user's own or private, and a cut-short journal of an earlier version.
void RecoverAll(const StateFolder& folder, RecoveryFindings& findings, std::set<QByteArray>* folders);

} // namespace journal

// What a start found that the user should be told, once: a journal folder or journal that is not
// the user's own or private, a change cut short that could not be finished (its temporary kept).
struct JournalReport {
    QStringList notes; // sentences, each whole
    bool isEmpty() const { return notes.isEmpty(); }
    QString text() const { return notes.join(QLatin1Char('\n')); }
};

// Completes or cleans up what a killed Morwick left, in every journal nobody holds that did not
// end whole: a change announced but not confirmed is brought to its new state where the file
// shows it was under way (a torn trailer gets the rest of its new bytes, a copy cut short is
// finished from its synced temporary), or left as it is where it never started; a file is
// recognised by its identity, never by its name or inode number alone. Leftover temporaries in the
// folders the journals name go, unless something may still need them. A journal that another
// running Morwick holds is left alone. Never throws; failures are skipped and reported.
JournalReport RecoverJournal();

// Removes Morwick's leftover temporary files (".<name>.morwick-XXXXXX") in `dir` that no running
// Morwick holds and nothing needs; a temporary that a journal still needs to finish a copy is used
// for that first. Never throws.
void RemoveStaleTemporaries(const QString& dir);
