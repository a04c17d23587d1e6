// Indexing a journal: the changes it announced, what became of each, and the copies back still open.
#include "core/journal/JournalIndex.h"

#include "core/journal/JournalStore.h"

#include <algorithm>

namespace journal {

// Records are taken in file order, so a Done, Settled, UndoStep or UndoDone only counts when its
// id was announced earlier; one whose id is unknown is skipped by the count checks below.
JournalIndex IndexJournal(Reader& reader) {
    JournalIndex index;
    Record r;
    qint64 offset = 0;
    while (reader.next(r, &offset)) {
        switch (r.kind) {
        case Kind::Begin:
            index.name = r.name;
            break;
        case Kind::End:
        case Kind::Folder: // taken in by the reader, which gives whole paths
            break;
        case Kind::Trailer:
        case Kind::Head:
        case Kind::Removal:
        case Kind::Rename: {
            // operator[] makes the entry on first sight; a second announcement with the same id
            // overwrites offset and kind but keeps any flags already set.
            ChangeEntry& entry = index.changes[r.id];
            entry.offset = offset;
            entry.kind = r.kind;
            index.folders.insert(FolderOf(r.path));
            // Removal's second path is the content path and Rename's the new name, so their
            // folders are kept as well.
            if (r.kind != Kind::Trailer && r.kind != Kind::Head)
                index.folders.insert(FolderOf(r.path2));
            break;
        }
        case Kind::CopyBack:
            index.folders.insert(FolderOf(r.path2));
            // Moving is fine: the next call to reader.next fills r afresh.
            index.copyBacks.push_back(std::move(r));
            break;
        case Kind::CopyDone: {
            const QByteArray temp = r.path2;
            // Every open copy back naming this temporary is dropped, not just the first.
            index.copyBacks.erase(std::remove_if(index.copyBacks.begin(), index.copyBacks.end(),
                                                 [&](const Record& c) { return c.path2 == temp; }),
                                  index.copyBacks.end());
            break;
        }
        case Kind::Done:
            if (index.changes.count(r.id))
                index.changes[r.id].done = std::move(r);
            break;
        case Kind::Settled:
            if (index.changes.count(r.id))
                index.changes[r.id].settled = true;
            break;
        case Kind::UndoStep:
            if (index.changes.count(r.id))
                index.changes[r.id].undoStarted = true;
            break;
        case Kind::UndoDone:
            if (index.changes.count(r.id))
                index.changes[r.id].undone = true;
            break;
        }
    }
    index.end = reader.end();
    return index;
}

} // namespace journal
