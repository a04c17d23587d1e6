// The notice of files another program changed while a command worked.
#include "commands/Prompts.h"

#include "core/text/FileName.h"

#include <algorithm>

void NoticeLeftAlone(Prompts& prompts, int count) {
    // A count of zero or below matches neither test, so nothing is said; exactly 1 takes the
    // singular wording and any larger count the plural.
    if (count == 1)
        prompts.notice(
            QStringLiteral("1 file was changed by another program while Morwick worked and was left alone."));
    if (count > 1)
        prompts.notice(
            QStringLiteral(
                "%1 files were changed by another program while Morwick worked and were left alone.")
                .arg(count));
}

void NoticeTagsLongerThanFiles(Prompts& prompts, const QStringList& names) {
    constexpr int kNamed = 10;
    QStringList shown;
    // At most ten names are shown: the list is cut to min(size, 10), so three files are all named,
    // while fourteen give the first ten and then " and 4 more".
    for (const QString& name : names.first(std::min<qsizetype>(names.size(), kNamed)))
        shown << DisplayFileName(name);
    QString list = shown.join(QStringLiteral(", "));
    if (names.size() > kNamed)
        list += QStringLiteral(" and %1 more").arg(names.size() - kNamed);
    // An empty list reaches neither branch, so no notice appears for it.
    if (names.size() == 1)
        prompts.notice(
            QStringLiteral("1 file's ID3v2 tag is longer than the file and was left alone: %1").arg(list));
    else if (names.size() > 1)
        prompts.notice(
            QStringLiteral("%1 files' ID3v2 tags are longer than the files and were left alone: %2")
                .arg(names.size())
                .arg(list));
}
