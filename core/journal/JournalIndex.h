// One pass over a journal's records: each change with where its announcement lies and what followed it.
#pragma once

#include "core/journal/JournalFormat.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace journal {

struct ChangeEntry {
    qint64 offset = 0; // of its announcement
    Kind kind = Kind::Begin;
    std::optional<Record> done;
    bool settled = false;
    bool undoStarted = false;
    bool undone = false;
};

struct JournalIndex {
    QString name; // the command's
    std::map<quint32, ChangeEntry> changes;
    std::vector<Record> copyBacks; // copies back not confirmed done
    std::set<QByteArray> folders;  // where the changes' files (and so their temporaries) live
    qint64 end = 0;                // where the last sound record ends
};

// Indexes the journal `reader` reads, from its first record.
JournalIndex IndexJournal(Reader& reader);

} // namespace journal
