// Rename files and Rename dir: each new name asked for, completed and given.
#include "commands/RenameFilesCommand.h"

#include "commands/AskShortFilename.h"
#include "commands/Prompts.h"
#include "core/changes/RenameFile.h"

BatchReport RenameFilesCommand(const BatchContext& context, bool askLongFilename) {
    const QString extension = QStringLiteral(".mp3");
    // The question is pre-filled with the file's current name, so OK without typing keeps that
    // name.
    return RunBatch(context.files, context.progress, [&](const QString& oldName) {
        QString candidate = oldName;
        if (!context.prompts.inputQuery(QStringLiteral("Rename file"), QStringLiteral("Enter new filename"),
                                        candidate))
            return BatchStep::Unchanged;
        // The test is case-sensitive: "song.MP3" becomes "song.MP3.mp3", while "song.mp3" is left
        // as it is.
        if (!candidate.endsWith(extension, Qt::CaseSensitive))
            candidate += extension;
        // Only a true result from RenameToCandidate counts the file as changed.
        return RenameToCandidate(oldName, candidate, askLongFilename, context.prompts) ? BatchStep::Changed
                                                                                       : BatchStep::Unchanged;
    });
}

std::optional<QString> RenameDirectory(const QString& fullPath, Prompts& prompts, bool isTreeRoot) {
    const qsizetype slash = fullPath.lastIndexOf(QLatin1Char('/'));
    // Nothing is asked for the tree's root, for a path with no "/", or for "/" itself (size 1).
    if (isTreeRoot || slash < 0 || fullPath.size() == 1)
        return std::nullopt;
    const QString oldName = fullPath.mid(slash + 1);
    const QString answer = prompts.inputBox(QStringLiteral("Rename directory"),
                                            QStringLiteral("Enter new directoryname"), oldName);
    // inputBox gives back the default on Cancel, so Cancel and an unchanged name both end here.
    if (answer == oldName)
        return std::nullopt;
    // The parent keeps its trailing slash: "/music/old" gives "/music/", and the answer is
    // appended to it.
    const QString parentWithSlash = fullPath.left(slash + 1);
    RenameFile(fullPath, parentWithSlash + answer);
    // "/music/old" gives "/music"; "/old" has its slash at 0 and gives "/", since cutting before
    // that slash would leave an empty path.
    return slash == 0 ? parentWithSlash : fullPath.left(slash);
}
