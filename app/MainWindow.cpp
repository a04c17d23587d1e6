// The main window's behaviour: settings, the fields and formats kept in step, browsing, the commands.
#include "app/MainWindow.h"

#include "app/AboutBox.h"
#include "app/DirectoryList.h"
#include "app/ErrorBox.h"
#include "app/FileList.h"
#include "app/FolderDrop.h"
#include "app/ProgressBar.h"
#include "app/Shell.h"
#include "app/dialogs/FieldState.h"
#include "app/dialogs/GenreList.h"
#include "app/dialogs/RenamePreviewDialog.h"
#include "app/dialogs/ScreenCentre.h"
#include "app/dialogs/TagDialog.h"
#include "commands/BatchContext.h"
#include "commands/CopyTagCommand.h"
#include "commands/EditTagsCommand.h"
#include "commands/RemoveAllTagsCommand.h"
#include "commands/RenameFilesCommand.h"
#include "commands/RenameFromTagsCommand.h"
#include "commands/SearchReplaceCommand.h"
#include "commands/TagFilesCommand.h"
#include "commands/TrimFilenamesCommand.h"
#include "core/files/Directory.h"
#include "core/files/IoError.h"
#include "core/mpeg/Mp3Info.h"
#include "core/mpeg/StreamInfo.h"
#include "core/recovery/JournalRecovery.h"
#include "core/recovery/JournalUndo.h"
#include "core/tags/TagSummary.h"
#include "core/tags/TagValues.h"
#include "core/text/AnsiText.h"
#include "core/text/FileName.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStorageInfo>
#include <algorithm>
#include <cerrno>
#include <limits>
#include <unistd.h>

// The credit line: the program, its author and maker, the maker's e-mail and web addresses.
QString MainWindow::creditLine() {
    // The three parts of the credit are joined with a spaced bar, so the status line shows them as
    // one line.
    const QString bar = QStringLiteral("   |   ");
    return QStringLiteral("Morwick by the Morwick team / Morwick project") + bar +
           QLatin1String(kMorwickEmail) + bar + QLatin1String(kMorwickWeb);
}

// prompts_ starts at the window's own QtPrompts, so a command run before setPrompts still has
// something to answer its questions.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), qtPrompts_(this), prompts_(&qtPrompts_) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Morwick"));
    // A fixed-size window: its size is set only by fitToFont, never by the user dragging a border.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    buildWidgets();
    buildMenus();
    // The filter sits on the whole application, so it sees the Ctrl+C / Ctrl+A overrides sent to
    // any widget in the window, and the status line's resizes.
    qApp->installEventFilter(this);
    // A dropped folder is opened through command(), so a folder that cannot be entered goes to the
    // error box and the list is repainted as for any other command.
    FolderDrop::install(this, [this](const QString& folder) { command([&] { openDirectory(folder); }); });

    // The drive list must be filled before the first openDirectory, which picks and remembers the
    // current drive from the combo's entries.
    refreshDrives();
    // The start folder is the process's working directory; when none can be read, the root is
    // opened instead. A failure is reported by RunCommand and start-up goes on.
    RunCommand(this, [this] {
        const QString cwd = WorkingDirectory();
        openDirectory(cwd.isEmpty() ? QStringLiteral("/") : cwd);
    });
    // Settings are applied after the folder is open, because fetchArtistAlbum reads the artist and
    // album from the current directory's name.
    applyDefaultsAndLoadSettings();
    // Undo is enabled from the journal as it stands, so a command left by an earlier run can still
    // be taken back.
    actionUndo_->setEnabled(CanUndo());
    fitToFont();
    // Set only after the first fit, so font or style changes during construction do not make
    // changeEvent fit the window again.
    fitted_ = true;
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
}

void MainWindow::setDialogs(TagDialog* tagDialog, AboutBox* aboutBox) {
    tagDialog_ = tagDialog;
    aboutBox_ = aboutBox;
    // Both the built-in prompts and the current ones get the dialog. When prompts_ is the built-in
    // one, it is simply set twice.
    qtPrompts_.setTagDialog(tagDialog);
    prompts_->setTagDialog(tagDialog);
}

void MainWindow::setPrompts(WindowPrompts* prompts) {
    // A null argument returns to the window's own Qt prompts.
    prompts_ = prompts ? prompts : &qtPrompts_;
    // Whoever answers, the tag questions are asked in the window's one tag dialog.
    prompts_->setTagDialog(tagDialog_);
}

// ---------------------------------------------------------------------------------------------
// Start-up and settings

void MainWindow::applyDefaultsAndLoadSettings() {
    // The credit stays until a selection or a command puts something else on the status line.
    setStatus(creditLine());
    // The folder format is reset to the first entry before fetchArtistAlbum, so the defaults read
    // the folder name with a known format.
    dirnameFormatCombo_->setCurrentIndex(0);
    fetchArtistAlbum();
    setFilenameFormat(FilenameFormat::TrackTitle); // reports the change, which applies the format
    applyFilenameFormat();
    FillGenreList(genreCombo_);

    // Every setting starts from what the window shows, so one that is not stored changes nothing.
    StoredSettings loaded;
    // Each value is 1 or 0 from the menu's check state. LoadSettings overwrites only the values it
    // finds.
    loaded.ask = actionAskLongTitle_->isChecked() ? 1 : 0;
    loaded.ask64 = actionAskLongFilename_->isChecked() ? 1 : 0;
    loaded.statusBar = actionShowTagInStatus_->isChecked() ? 1 : 0;
    loaded.id3v2 = actionUseId3v2_->isChecked() ? 1 : 0;
    loaded.id3v2new24 = actionNewId3v2As24_->isChecked() ? 1 : 0;
    loaded.unicodeCase = actionCaseEveryScript_->isChecked() ? 1 : 0;
    bool completed = false;
    // LoadSettings may throw part way through. RunCommand reports the error, and `completed` then
    // stays false.
    RunCommand(this, [&] {
        LoadSettings(loaded);
        completed = true;
    });
    // What was loaded before a bad value still counts; the rest of start-up is abandoned.
    settings_ = loaded;
    // A stored index outside the combo's range leaves the combo with no entry chosen (-1), rather
    // than an arbitrary one.
    dirnameFormatCombo_->setCurrentIndex(
        loaded.dirnameFormat >= 0 && loaded.dirnameFormat < kDirnameFormatCount ? loaded.dirnameFormat : -1);
    // Out-of-range values are clamped to -1 .. count-1. For example, with four formats a stored 9
    // becomes 3 and -5 becomes -1, the "no button" value.
    const auto format = FilenameFormat(std::clamp(loaded.filenameFormat, -1, kFilenameFormatCount - 1));
    // TrackTitle was already set as the default, so only a different stored format needs setting.
    if (format != FilenameFormat::TrackTitle) {
        setFilenameFormat(format);
        // Under None no button ends up checked, so filenameFormatChosen is called here to apply
        // the format to the fields.
        if (format == FilenameFormat::None)
            filenameFormatChosen();
    }
    actionAskLongTitle_->setChecked(loaded.ask != 0);
    actionAskLongFilename_->setChecked(loaded.ask64 != 0);
    actionShowTagInStatus_->setChecked(loaded.statusBar != 0);
    actionUseId3v2_->setChecked(loaded.id3v2 != 0);
    actionNewId3v2As24_->setChecked(loaded.id3v2new24 != 0);
    actionCaseEveryScript_->setChecked(loaded.unicodeCase != 0);
    applyFieldLimits(); // the fields' widths follow the setting even when it did not change
    // After a failed load the case and separator menus keep their built-in checks. Only the
    // options read before the failure were applied.
    if (!completed)
        return;
    (nameCase() == NameCase::Sentence ? actionCaseSentence_ : actionCaseCapitalize_)->setChecked(true);
    (trackSeparator() == TrackSeparator::Dash ? actionNumbersDash_ : actionNumbersDot_)->setChecked(true);
}

bool MainWindow::useId3v2() const {
    return actionUseId3v2_->isChecked();
}

CaseLetters MainWindow::caseLetters() const {
    return actionCaseEveryScript_->isChecked() ? CaseLetters::EveryScript : CaseLetters::Latin;
}

// Gives 4 for version 2.4 when the menu item is checked, otherwise 3 for version 2.3.
int MainWindow::newId3v2Version() const {
    return actionNewId3v2As24_->isChecked() ? 4 : 3;
}

// Saves the in-memory counters plus the current state of every option widget. The formats are
// stored as their ints, including -1 when nothing is chosen.
void MainWindow::saveSettings() {
    command([this] {
        // The starts counter is raised both here and on exit, so each save counts as one more.
        ++settings_.starts;
        StoredSettings values = settings_;
        values.dirnameFormat = int32_t(dirnameFormat());
        values.filenameFormat = int32_t(filenameFormat());
        values.ask = actionAskLongTitle_->isChecked() ? 1 : 0;
        values.ask64 = actionAskLongFilename_->isChecked() ? 1 : 0;
        values.statusBar = actionShowTagInStatus_->isChecked() ? 1 : 0;
        values.id3v2 = actionUseId3v2_->isChecked() ? 1 : 0;
        values.id3v2new24 = actionNewId3v2As24_->isChecked() ? 1 : 0;
        values.unicodeCase = actionCaseEveryScript_->isChecked() ? 1 : 0;
        SaveSettings(values);
    });
}

// Only the counters are written on exit (kCounterSettings). The program quits only when that write
// succeeded; otherwise the error box shows and the window stays open.
void MainWindow::exitProgram() {
    bool written = false;
    command([&] {
        ++settings_.starts;
        SaveSettings(settings_, kCounterSettings);
        written = true;
    });
    if (written)
        QCoreApplication::quit();
}

// ---------------------------------------------------------------------------------------------
// State the commands read

FilenameFormat MainWindow::filenameFormat() const {
    // QButtonGroup::checkedId is -1 when no button is checked, which is how the None format is
    // read back.
    return FilenameFormat(filenameFormatButtons_->checkedId());
}

// -1 when the combo has no current entry, as after loading an out-of-range stored value.
DirnameFormat MainWindow::dirnameFormat() const {
    return DirnameFormat(dirnameFormatCombo_->currentIndex());
}

NameCase MainWindow::nameCase() const {
    // trim1 is written by nameCaseChosen. Any nonzero value reads as Sentence.
    return settings_.trim1 != 0 ? NameCase::Sentence : NameCase::Capitalize;
}

TrackSeparator MainWindow::trackSeparator() const {
    return settings_.trim2 != 0 ? TrackSeparator::Dash : TrackSeparator::Dot;
}

// The values follow the mask's order: title, artist, album, year, comment, track, genre. This is
// not the menu's order.
Id3FieldMask MainWindow::fieldMask() const {
    return {actionMarkTitle_->isChecked(), actionMarkArtist_->isChecked(),  actionMarkAlbum_->isChecked(),
            actionMarkYear_->isChecked(),  actionMarkComment_->isChecked(), actionMarkTrack_->isChecked(),
            actionMarkGenre_->isChecked()};
}

TagFieldValues MainWindow::tagFieldValues() const {
    // The genre is read through ChosenGenre, and the mask is packed in, so a command can tell
    // unmarked fields from empty ones.
    return {artistEdit_->text(),  albumEdit_->text(),       yearEdit_->text(),
            commentEdit_->text(), ChosenGenre(genreCombo_), fieldMask()};
}

QString MainWindow::statusText() const {
    return statusLine_->text();
}

QString MainWindow::currentDirectory() const {
    return directoryList_->directory();
}

void MainWindow::setStatus(const QString& text) {
    statusLine_->setText(text);
    // A line wider than the window (a long tag, or the credit on a small screen) is cut; the
    // tooltip gives it whole.
    statusLine_->setToolTip(text);
    alignStatusLine();
}

void MainWindow::alignStatusLine() {
    // Centred when it fits; a line that does not keeps its start in view.
    const bool fits = statusLine_->fontMetrics().horizontalAdvance(statusLine_->text()) <=
                      statusLine_->contentsRect().width();
    statusLine_->setAlignment(fits ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
}

void MainWindow::setFilenameFormat(FilenameFormat format) {
    // A real format is chosen by checking its button; the exclusive group then unchecks the
    // others.
    if (format != FilenameFormat::None) {
        filenameFormatButtons_->button(int(format))->setChecked(true);
        return;
    }
    // An exclusive group will not let its checked button be unchecked, so exclusivity is lifted to
    // clear every button and then restored.
    filenameFormatButtons_->setExclusive(false);
    for (QAbstractButton* b : filenameFormatButtons_->buttons())
        b->setChecked(false);
    filenameFormatButtons_->setExclusive(true);
}

BatchContext MainWindow::batchContext() {
    // The context refers to the window's list, prompts and progress bar. It is built fresh for
    // each command so a replaced prompts_ is used.
    return {*fileList_, *prompts_, progress_.get()};
}

void MainWindow::finish(const BatchReport& report) {
    // Only a command that changed at least one file enables Undo; a batch that changed nothing
    // leaves it as it was.
    if (report.changed > 0)
        actionUndo_->setEnabled(true); // the journal now holds this command
    if (report.error && report.stoppedAt) {
        const QModelIndex entry = fileList_->model()->index(*report.stoppedAt, 0);
        // NoUpdate moves only the focus frame to the row where the batch stopped; the user's
        // selection is not changed.
        fileList_->selectionModel()->setCurrentIndex(entry, QItemSelectionModel::NoUpdate);
        fileList_->scrollTo(entry);
    }
    // The throw comes after the list has moved, so the error box opens with the failing file
    // already in view.
    report.throwIfFailed();
}

// ---------------------------------------------------------------------------------------------
// Keeping the fields consistent with the options

void MainWindow::applyFieldMask() {
    // The title and track marks have no field in the window, so only these five are paired.
    const std::pair<QAction*, QWidget*> pairs[] = {{actionMarkArtist_, artistEdit_},
                                                   {actionMarkAlbum_, albumEdit_},
                                                   {actionMarkYear_, yearEdit_},
                                                   {actionMarkComment_, commentEdit_},
                                                   {actionMarkGenre_, genreCombo_}};
    for (const auto& [mark, field] : pairs) {
        const bool on = mark->isChecked();
        SetFieldState(field, on);
        // The genre combo is the one field that is not a QLineEdit. An unmarked genre is shown
        // with no entry chosen.
        if (!on) {
            if (auto* edit = qobject_cast<QLineEdit*>(field))
                edit->clear();
            else
                genreCombo_->setCurrentIndex(-1);
        }
    }
    // The format is applied after the mask, because it may disable the artist field even when its
    // mark is on.
    applyFilenameFormat();
}

void MainWindow::applyFilenameFormat() {
    const FilenameFormat format = filenameFormat();
    // Under None, or with the artist unmarked, the artist field stays as applyFieldMask left it.
    if (actionMarkArtist_->isChecked() && format != FilenameFormat::None) {
        // Under these formats the artist comes from each file's name.
        const bool fromName =
            format == FilenameFormat::TrackArtistTitle || format == FilenameFormat::ArtistTitle;
        // For example, ArtistTitle disables and clears the artist field, while TrackTitle
        // re-enables it.
        SetFieldState(artistEdit_, !fromName);
        if (fromName)
            artistEdit_->clear();
    }
    // Fetched after enabling, because ArtistAlbumFromPath is told which fields are enabled and
    // only those receive values.
    fetchArtistAlbum();
}

void MainWindow::fetchArtistAlbum() {
    const ArtistAlbum values = ArtistAlbumFromPath(currentDirectory(), dirnameFormat(),
                                                   artistEdit_->isEnabled(), albumEdit_->isEnabled());
    // An empty result leaves the field's text as it was, so typed text is not overwritten by
    // nothing.
    if (values.artist)
        artistEdit_->setText(*values.artist);
    if (values.album)
        albumEdit_->setText(*values.album);
}

void MainWindow::filenameFormatChosen() {
    applyFilenameFormat();
}

void MainWindow::dirnameFormatChosen() {
    fetchArtistAlbum();
}

void MainWindow::nameCaseChosen(NameCase nameCase) {
    // The enum is kept as an int in the settings and read back by nameCase.
    settings_.trim1 = int32_t(nameCase);
}

void MainWindow::trackSeparatorChosen(TrackSeparator separator) {
    settings_.trim2 = int32_t(separator);
}

void MainWindow::clearTagFields() {
    for (QLineEdit* e : {artistEdit_, albumEdit_, yearEdit_, commentEdit_})
        e->clear();
    // Unlike an unmarked genre, a cleared genre goes to the list's first entry rather than to no
    // selection.
    genreCombo_->setCurrentIndex(0);
}

void MainWindow::toggleAllMarks() {
    // The flag starts false, so the first use unmarks all, the next marks all. The marks' current
    // state is not consulted.
    const bool on = toggleAllMarksOn_;
    toggleAllMarksOn_ = !toggleAllMarksOn_;
    for (QAction* mark : {actionMarkTitle_, actionMarkArtist_, actionMarkAlbum_, actionMarkYear_,
                          actionMarkComment_, actionMarkGenre_, actionMarkTrack_})
        mark->setChecked(on);
    applyFieldMask();
}

void MainWindow::nextFilenameFormat() {
    // Wraps around: with four formats, 3 goes to 0, and None (-1) also goes to 0.
    setFilenameFormat(FilenameFormat((int(filenameFormat()) + 1) % kFilenameFormatCount));
    applyFilenameFormat();
}

// ---------------------------------------------------------------------------------------------
// The browser

void MainWindow::refreshDrives() {
    // The root comes first, then the home folder's volume, then ready volumes mounted under the
    // usual removable-media folders. Repeated roots are skipped.
    QStringList roots{QStringLiteral("/")};
    const QString home = QStorageInfo(QDir::homePath()).rootPath();
    if (!home.isEmpty() && !roots.contains(home))
        roots.append(home);
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        const bool removable = root.startsWith(QLatin1String("/media/")) ||
                               root.startsWith(QLatin1String("/mnt/")) ||
                               root.startsWith(QLatin1String("/run/media/"));
        if (removable && volume.isReady() && !roots.contains(root))
            roots.append(root);
    }
    driveCombo_->clear();
    driveCombo_->addItems(roots);
}

void MainWindow::driveChosen(int index) {
    const QString root = driveCombo_->itemText(index);
    // A drive with no remembered folder opens at its own root.
    const QString target = lastDirectoryOnDrive_.value(root, root);
    command([&] {
        try {
            // When the remembered folder is gone, the drive's root is tried. If that fails as
            // well, the error reaches the error box.
            openDirectory(target);
        } catch (const CommandError&) {
            openDirectory(root); // the folder last used there has gone
        }
    });
}

void MainWindow::openDirectory(const QString& path) {
    // The process's working directory is changed first. A failure throws before any widget
    // changes, leaving the window where it was.
    if (::chdir(EncodeFileName(path).constData()) != 0)
        ThrowIoError(errno);
    // The working directory is read back after the change, so the shown and remembered path is the
    // one actually entered rather than `path` as given.
    QString current = WorkingDirectory();
    if (current.isEmpty())
        current = QStringLiteral("/");
    // Stale temporary files are cleared in each folder that is opened.
    RemoveStaleTemporaries(current);
    directoryList_->showDirectory(current);
    // Remember the folder per drive: the drive is the longest root that holds it.
    int drive = 0;
    // For example, with roots "/" and "/media/usb", the folder /media/usb/music picks
    // "/media/usb". The added slash keeps /media/usb2 from matching it.
    for (int i = 0; i < driveCombo_->count(); ++i) {
        const QString root = driveCombo_->itemText(i);
        const bool holds =
            current == root ||
            current.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
        if (holds && root.size() >= driveCombo_->itemText(drive).size())
            drive = i;
    }
    driveCombo_->setCurrentIndex(drive);
    lastDirectoryOnDrive_.insert(driveCombo_->itemText(drive), current);
    directoryChanged();
    // The file list is reread after the folder's artist and album are fetched.
    fileList_->reread();
}

void MainWindow::openFromCommandLine(const QString& folder, const QStringList& files) {
    command([&] {
        try {
            openDirectory(folder);
        } catch (const CommandError& e) {
            // Started from a file manager or a script, the user may not know which folder was meant.
            ThrowError(
                QStringLiteral("Cannot open the folder '%1': %2").arg(DisplayFileName(folder), e.message()));
        }
        // selectNames returns how many names it found; keyboard focus moves to the list only when
        // there was at least one.
        if (fileList_->selectNames(files) > 0)
            fileList_->setFocus();
    });
}

void MainWindow::entryOpened(const QString& path) {
    command([&] { openDirectory(path); });
}

void MainWindow::showClickedDirectoryInStatus() {
    const int row = directoryList_->currentRow();
    // -1 means no entry is current, and the status is then left alone.
    if (row >= 0)
        setStatus(DisplayFileName(directoryList_->entryPath(row)));
}

void MainWindow::directoryChanged() {
    fetchArtistAlbum();
}

void MainWindow::showFocusedFileInStatus() {
    // With nothing listed or nothing selected, the status line keeps its text.
    if (fileList_->count() == 0 || !fileList_->selectionModel()->hasSelection())
        return;
    const QString focused = fileList_->focusedName();
    if (focused.isEmpty())
        return;
    if (!actionShowTagInStatus_->isChecked()) {
        setStatus(DisplayFileName(focused));
        return;
    }
    command([&] {
        // The ID3v2 tag is tried first when enabled, and used only when the values really came
        // from ID3v2. Otherwise the file's ID3v1 information is shown.
        if (useId3v2()) {
            const std::optional<TagValues> values = ReadTagValues(focused, true);
            if (values && values->source == TagSource::Id3v2) {
                // An ID3v2 text may run over several lines (comments often do); the status
                // line is one.
                QString summary = TagSummary(values->texts);
                for (QChar& c : summary) {
                    // Every control character below 32, such as a line break, becomes a space.
                    if (c.unicode() < 32)
                        c = QLatin1Char(' ');
                }
                setStatus(summary);
                return;
            }
        }
        const Mp3Info info = ReadMp3Info(focused);
        setStatus(info.hasTag ? TagSummary(info) : QStringLiteral("No ID3 tag found!"));
    });
}

void MainWindow::refresh() {
    // Rereads the tree and the list of the current folder without entering it again, so the
    // working directory is not changed.
    command([this] {
        directoryList_->showDirectory(currentDirectory());
        directoryChanged();
        fileList_->reread();
        fetchArtistAlbum();
    });
}

void MainWindow::selectNoFiles() {
    fileList_->setAllSelected(false);
}

void MainWindow::selectAllFiles() {
    fileList_->setAllSelected(true);
}

// ---------------------------------------------------------------------------------------------
// The commands

void MainWindow::renameDirectory() {
    const int row = directoryList_->currentRow();
    if (row <= 0)
        return; // the root cannot be renamed
    command([&] {
        // The chosen folder is entered first, so RenameDirectory works on the current directory.
        openDirectory(directoryList_->entryPath(row));
        // On success the parent comes back and is opened. A cancelled rename leaves the window
        // inside the folder that was chosen.
        if (const auto parent = RenameDirectory(currentDirectory(), *prompts_)) {
            actionUndo_->setEnabled(CanUndo());
            openDirectory(*parent);
            fetchArtistAlbum();
        }
    });
}

void MainWindow::undoLastCommand() {
    command([this] {
        const UndoReport undone = UndoLastCommand();
        actionUndo_->setEnabled(CanUndo());
        // The names in the tree and the list may have changed back; the working directory itself
        // may be a folder whose name went back.
        const QString cwd = WorkingDirectory();
        // When the working directory cannot be read back, the folder the tree shows is reopened
        // instead.
        openDirectory(cwd.isEmpty() ? currentDirectory() : cwd);
        // Files that could not be put back are reported only after the window shows the restored
        // state.
        if (const QString message = NotRestoredMessage(undone); !message.isEmpty())
            ThrowError(message);
    });
}

void MainWindow::renameFiles() {
    // Each command reads the window's options when it runs, not when the menu was built.
    command([this] { finish(RenameFilesCommand(batchContext(), actionAskLongFilename_->isChecked())); });
}

void MainWindow::trimFilenames() {
    command([this] {
        finish(TrimFilenamesCommand(batchContext(), filenameFormat(), nameCase(), trackSeparator(),
                                    actionAskLongFilename_->isChecked(), caseLetters()));
    });
}

void MainWindow::editTags() {
    // Without a tag dialog there is nowhere to edit the tags, so the command is not run.
    if (tagDialog_)
        command([this] { finish(EditTagsCommand(batchContext(), useId3v2(), newId3v2Version())); });
}

void MainWindow::playFile() {
    PlayFile(fileList_->anySelected(), fileList_->focusedName());
}

void MainWindow::tagFiles() {
    // With nothing selected the command returns silently, and the fields are not trimmed.
    if (!tagDialog_ || !fileList_->anySelected())
        return;
    // The window shows the texts the command uses.
    for (QLineEdit* field : {artistEdit_, albumEdit_, commentEdit_})
        field->setText(TrimControl(field->text()));
    // The options are collected once, before the batch, so the whole batch uses the same values.
    const TagFilesOptions options{tagFieldValues(),
                                  filenameFormat(),
                                  actionAskLongTitle_->isChecked(),
                                  actionAskLongFilename_->isChecked(),
                                  useId3v2(),
                                  newId3v2Version()};
    command([&] {
        const BatchReport report = TagFilesCommand(batchContext(), options);
        // The counter is a stored 32-bit value; it stops at its largest value instead of wrapping.
        settings_.uses = int32_t(
            std::min<int64_t>(int64_t(settings_.uses) + report.changed, std::numeric_limits<int32_t>::max()));
        // The counter is raised before finish, which may throw, so the files changed before a
        // failure still count.
        finish(report);
    });
}

void MainWindow::renameFromTags() {
    command([this] {
        finish(RenameFromTagsCommand(batchContext(), filenameFormat(), trackSeparator(),
                                     actionAskLongFilename_->isChecked(), useId3v2()));
    });
}

void MainWindow::searchAndReplace() {
    command([this] { finish(SearchReplaceCommand(batchContext(), actionAskLongFilename_->isChecked())); });
}

void MainWindow::previewRenames() {
    QStringList selected;
    // The selected names are collected in list order, and the preview works on these.
    for (int i = 0; i < fileList_->count(); ++i) {
        if (fileList_->isSelected(i))
            selected.append(fileList_->name(i));
    }
    // Three rules are offered: from tags, trim, and a replace that starts with empty search and
    // replacement texts.
    RenamePreviewDialog preview(
        selected,
        {RenameRule::fromTags(filenameFormat(), trackSeparator(), useId3v2()),
         RenameRule::trim(filenameFormat(), nameCase(), trackSeparator(), caseLetters()),
         RenameRule::replace({}, {})},
        *prompts_, this);
    // The preview is shown through prompts_, so scripted answers can stand in for it. Any result
    // but Accepted changes nothing.
    if (prompts_->showModal(preview) != QDialog::Accepted)
        return;
    // Apply: the real command on the same selection, with what the preview showed.
    const RenameRule rule = preview.rule();
    // FromTags and Trim rerun the ordinary commands with the window's current options; Replace
    // carries the preview's own search and replacement texts.
    switch (rule.kind) {
    case RenameRule::Kind::FromTags:
        renameFromTags();
        break;
    case RenameRule::Kind::Trim:
        trimFilenames();
        break;
    case RenameRule::Kind::Replace:
        command([&] {
            finish(SearchReplaceCommand(batchContext(), actionAskLongFilename_->isChecked(), rule.search,
                                        rule.replacement));
        });
        break;
    }
}

void MainWindow::copyTag() {
    command([this] {
        // The tag is read from the selection. When no tag comes back, the fields are untouched but
        // the report is still finished.
        const CopiedTag copied = CopyTagCommand(batchContext(), useId3v2());
        if (copied.tag) {
            // Only fields the user could type into right now; the others stay as the marks left them.
            const auto open = [](const QWidget* field) { return field->isEnabled() && field->isVisible(); };
            const TagFieldValues values = CopiedInto(tagFieldValues(), *copied.tag,
                                                     {open(artistEdit_), open(albumEdit_), open(yearEdit_),
                                                      open(commentEdit_), open(genreCombo_)});
            artistEdit_->setText(values.artist);
            albumEdit_->setText(values.album);
            yearEdit_->setText(values.year);
            commentEdit_->setText(values.comment);
            // The genre is chosen only when its combo is open, so an unmarked genre keeps no
            // selection.
            if (open(genreCombo_))
                SelectGenre(genreCombo_, values.genre);
        }
        // The fields are filled before finish, so they show the copied tag even when the report
        // then throws.
        finish(copied.report);
    });
}

void MainWindow::removeAllTags() {
    command([this] { finish(RemoveAllTagsCommand(batchContext())); });
}

void MainWindow::exploreDirectory() {
    ExploreDirectory(currentDirectory());
}

void MainWindow::openHtmlHelp() {
    OpenHelpDocument(QLatin1String(kHelpHtml));
}

void MainWindow::openEnglishHelp() {
    OpenHelpDocument(QLatin1String(kHelpEnglish));
}

void MainWindow::openFinnishHelp() {
    OpenHelpDocument(QLatin1String(kHelpFinnish));
}

void MainWindow::showAboutBox() {
    if (!aboutBox_)
        return;
    // The about box shows the in-memory counter, including files tagged since the last save.
    aboutBox_->setTaggedFiles(settings_.uses);
    prompts_->showModal(*aboutBox_);
}

template <typename Command> void MainWindow::command(Command&& run) {
    // The list is repainted after RunCommand returns, whether the command finished or failed.
    RunCommand(this, std::forward<Command>(run));
    fileList_->viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// Events

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == statusLine_ && event->type() == QEvent::Resize)
        alignStatusLine();
    // The menu's Ctrl+C and Ctrl+A act on the file list wherever the focus is: a text field
    // must not take them for its own copy and select-all.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only widgets in this window are affected. Dialogs and other windows keep their own copy
        // and select-all.
        if (widget && widget->window() == this) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const QKeyCombination combo = key->keyCombination();
            if (combo == QKeyCombination(Qt::ControlModifier, Qt::Key_C) ||
                combo == QKeyCombination(Qt::ControlModifier, Qt::Key_A))
                return true; // neither delivered nor accepted: the shortcut takes it
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // A font chosen while the program runs resizes the window as one chosen before it started.
    if (fitted_ && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
        fitToFont();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Fitted and centred on the first show only; later shows keep the position the window had.
    if (!centred_) {
        centred_ = true;
        fitToFont(); // the window system's frame is known now, and takes room from the screen
        CentreOnScreen(this);
    }
}
