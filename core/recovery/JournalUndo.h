// Taking back the last command that changed files, and what the user is told of it.
#pragma once

#include <QString>

// Whether the journal holds a command that can be undone, and its name (may be empty).
bool CanUndo();
QString UndoCommandName();

struct UndoReport {
    int restored = 0;    // changes taken back
    int notRestored = 0; // changes left alone: the file changed since, or a name is taken again
};

// Takes back the last command, change by change in reverse order: old trailers and ID3v2 heads
// written back (or an appended trailer cut off, a rewritten file's old head put back in front of
// its content), removed tags put back byte for byte, names given back. A file whose size,
// modification time or last 128 bytes differ from what the command left is left alone, and a name
// to go back to that exists again is never replaced; both count as not restored, as does a change
// an error stopped. The journal is removed afterwards, unless an error left a change of the undo
// unfinished: the next start (or the next undo) finishes it. Space is reserved before a removed
// head is copied back, so a full disk fails before the file changes. A kill during the undo is
// recovered like any change, and an undo started again goes on where the first stopped. Never
// throws.
UndoReport UndoLastCommand();

// What the user is told of the changes an undo left alone: "1 file could not be restored: ..."
// or "<n> files could not be restored: ..."; empty when it left none alone.
QString NotRestoredMessage(const UndoReport& report);
