// Tag files' long-text question and Edit tags' question, asked in the window's tag dialog.
#include "app/dialogs/WindowPrompts.h"

#include "app/dialogs/TagDialog.h"
#include "commands/EditTagsCommand.h"

// Every field is locked except the over-long one and Comment, all at ID3v1 widths. On Save, `tag`
// is replaced with the fields as read back. On Cancel, or when there is no dialog, `tag` is left
// untouched and false is returned.
bool WindowPrompts::shortenLongText(LongField which, const QString& fileName, TagTexts& tag) {
    if (tagDialog_ == nullptr)
        return false;
    TagDialog& dialog = *tagDialog_;
    const bool title = which == LongField::Title;
    dialog.setWindowTitle(title ? QStringLiteral("Song name exceeds 30 characters!")
                                : QStringLiteral("Artist name exceeds 30 characters!"));
    dialog.setFileName(fileName);
    // This must run before setTag, which widens the Track limit only in ID3v1 mode. An earlier
    // whole-text Edit would otherwise leave the ID3v2 limits in place.
    dialog.setWholeTexts(false);
    dialog.setTag(tag);
    dialog.setStreamFacts({});
    // The lock-all-then-unlock order matters because the dialog keeps its editable states between
    // showings.
    dialog.setAllEditable(false);
    dialog.setEditable(title ? TagField::Title : TagField::Artist, true);
    dialog.setEditable(TagField::Comment, true);
    if (showModal(dialog) != QDialog::Accepted)
        return false;
    tag = dialog.tag();
    return true;
}

bool WindowPrompts::editTag(TagEdit& edit) {
    if (tagDialog_ == nullptr)
        return false;
    TagDialog& dialog = *tagDialog_;
    dialog.setFileName(edit.fileName);
    dialog.setWindowTitle(QStringLiteral("Edit"));
    dialog.setWholeTexts(edit.whole);
    if (edit.whole)
        dialog.setTexts(edit.texts);
    else
        dialog.setTag(edit.tag);
    // In whole mode the limits are set before the texts, so setTexts does not cut an ID3v2 track
    // such as "3/12".
    dialog.setStreamFacts(edit.streamFacts);
    dialog.setAllEditable(true);
    if (showModal(dialog) != QDialog::Accepted)
        return false;
    if (edit.whole)
        edit.texts = dialog.texts();
    else
        edit.tag = dialog.tag();
    // The dialog stays with the texts as they are written.
    TagEdit written = edit;
    // `edit` goes back to the caller as typed. Only the copy shown in the dialog is trimmed.
    TrimEditedTexts(written);
    if (edit.whole)
        dialog.setTexts(written.texts);
    else
        dialog.setTag(written.tag);
    return true;
}
