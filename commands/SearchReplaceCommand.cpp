// Search & Replace: the two texts asked for, then each selected file renamed by the replacement.
#include "commands/SearchReplaceCommand.h"

#include "commands/AskShortFilename.h"
#include "commands/Prompts.h"
#include "commands/RenamePlan.h"

BatchReport SearchReplaceCommand(const BatchContext& context, bool askLongFilename) {
    // This check comes first, so nothing selected shows no prompt and does not re-read the list,
    // unlike a cancel.
    if (!context.files.anySelected())
        return {};
    const QString caption = QStringLiteral("Search & replace text in filenames");
    QString search, replacement;
    // The check short-circuits: Cancel on the search prompt skips the replacement prompt
    // altogether.
    if (!context.prompts.inputQuery(caption, QStringLiteral("Search for [case-sensitive]"), search) ||
        !context.prompts.inputQuery(caption, QStringLiteral("Replace with"), replacement)) {
        // Either cancel still re-reads the list before returning an empty report.
        context.files.reread();
        return {};
    }
    return SearchReplaceCommand(context, askLongFilename, search, replacement);
}

BatchReport SearchReplaceCommand(const BatchContext& context, bool askLongFilename, const QString& search,
                                 const QString& replacement) {
    // The rule is built once and serves every file, the same rule the rename preview is given.
    const RenameRule rule = RenameRule::replace(search, replacement);
    return RunBatch(context.files, context.progress, [&](const QString& name) {
        const std::optional<QString> planned = PlanRename(name, rule);
        // A file PlanRename leaves alone (an empty name, or one starting with ".") counts as
        // Unchanged without any prompt.
        return planned && RenameToCandidate(name, *planned, askLongFilename, context.prompts)
                   ? BatchStep::Changed
                   : BatchStep::Unchanged;
    });
}
