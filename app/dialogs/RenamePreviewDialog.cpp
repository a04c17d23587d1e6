// The Preview renames dialog: its rule list, the table it fills, and its size and column widths.
#include "app/dialogs/RenamePreviewDialog.h"
#include "app/dialogs/ScreenCentre.h"

#include "commands/Prompts.h"
#include "core/text/FileName.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

RenamePreviewDialog::RenamePreviewDialog(const QStringList& selected, QList<RenameRule> rules,
                                         Prompts& prompts, QWidget* parent)
    : QDialog(parent), selected_(selected), rules_(std::move(rules)), prompts_(prompts) {
    setObjectName(QStringLiteral("renamePreviewDialog"));
    setWindowTitle(QStringLiteral("Preview renames"));
    ruleCombo_ = new QComboBox(this);
    ruleCombo_->setObjectName(QStringLiteral("ruleCombo"));
    ruleCombo_->addItems({QStringLiteral("Rename from tags"), QStringLiteral("Trim filenames"),
                          QStringLiteral("Search and replace")});
    auto* ruleLabel = new QLabel(QStringLiteral("&Command"), this);
    ruleLabel->setBuddy(ruleCombo_);
    table_ = new QTableWidget(0, 3, this);
    table_->setObjectName(QStringLiteral("previewTable"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Old name"), QStringLiteral("New name"), QStringLiteral("Note")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A long name keeps its start and its end; the tooltip gives it whole.
    table_->setTextElideMode(Qt::ElideMiddle);
    table_->setWordWrap(false);
    // About 60 average characters by 8 lines. growToContent() counts this minimum in the table's
    // hint when it works out the space around the table.
    table_->setMinimumSize(fontMetrics().averageCharWidth() * 60, fontMetrics().height() * 8);
    // The viewport's resize events come to eventFilter, which shares the columns out again
    // whenever the visible width changes.
    table_->viewport()->installEventFilter(this);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* apply = buttons->addButton(QStringLiteral("&Apply"), QDialogButtonBox::AcceptRole);
    apply->setObjectName(QStringLiteral("applyButton"));
    QPushButton* close = buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // QComboBox::activated fires only when the user picks an entry, not on setCurrentIndex, so the
    // index calls inside choose() never re-enter it. The entries' order must match the order of
    // `rules_`, since the index is used on both.
    connect(ruleCombo_, &QComboBox::activated, this, &RenamePreviewDialog::choose);

    auto* ruleRow = new QHBoxLayout;
    ruleRow->addWidget(ruleLabel);
    ruleRow->addWidget(ruleCombo_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(ruleRow);
    layout->addWidget(table_, 1);
    layout->addWidget(buttons);
    // current_ starts at 0, so the first table shows rules_[0], matching the combo's first entry.
    fill();
}

void RenamePreviewDialog::choose(int index) {
    // An index with no rule in `rules_` leaves both the choice and the table as they were.
    if (index < 0 || index >= rules_.size())
        return;
    if (rules_[index].kind == RenameRule::Kind::Replace) {
        // The same two questions as the command, starting empty.
        const QString caption = QStringLiteral("Search & replace text in filenames");
        QString search, replacement;
        // A cancel at either question puts the combo back on current_ and keeps the rule's earlier
        // texts and the table unchanged. The texts are stored only when both questions are
        // answered.
        if (!prompts_.inputQuery(caption, QStringLiteral("Search for [case-sensitive]"), search) ||
            !prompts_.inputQuery(caption, QStringLiteral("Replace with"), replacement)) {
            ruleCombo_->setCurrentIndex(current_);
            return;
        }
        rules_[index].search = search;
        rules_[index].replacement = replacement;
    }
    current_ = index;
    // Needed because choose() is public and may be called without the combo, which would otherwise
    // show the old entry.
    ruleCombo_->setCurrentIndex(index);
    fill();
}

void RenamePreviewDialog::fill() {
    // rule() uses QList::value, so a current_ outside `rules_` previews a default-constructed
    // RenameRule.
    const QList<PreviewRow> rows = PreviewRenames(selected_, rule());
    table_->setRowCount(int(rows.size()));
    // A row with a note (a file that would not simply be renamed) is tinted to stand out.
    const QColor base = palette().color(QPalette::Base);
    const QColor mark = palette().color(QPalette::Highlight);
    // An 80/20 blend of the base and highlight colours. Base (1, 1, 1) and highlight (0.2, 0.4,
    // 0.8) give (0.84, 0.88, 0.96).
    const QBrush noted(QColor::fromRgbF(base.redF() * 0.8f + mark.redF() * 0.2f,
                                        base.greenF() * 0.8f + mark.greenF() * 0.2f,
                                        base.blueF() * 0.8f + mark.blueF() * 0.2f));
    for (int i = 0; i < rows.size(); ++i) {
        const QString texts[] = {DisplayFileName(rows[i].oldName), DisplayFileName(rows[i].newName),
                                 rows[i].note};
        for (int column = 0; column < 3; ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            item->setToolTip(texts[column]);
            // Every cell of a noted row gets the tint, not just the note.
            if (!rows[i].note.isEmpty())
                item->setBackground(noted);
            table_->setItem(i, column, item);
        }
    }
    // Resizing first changes the viewport's width, which shareColumns() then divides up.
    growToContent();
    shareColumns();
}

const QAbstractItemView* RenamePreviewDialog::view() const {
    return table_; // the table hides the item view's public measures of its contents
}

void RenamePreviewDialog::growToContent() {
    const QHeaderView* header = table_->horizontalHeader();
    // Frame on both sides plus a vertical scroll bar's width, reserved whether or not one shows.
    int width = 2 * table_->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table_);
    for (int column = 0; column < 3; ++column)
        width += std::max(view()->sizeHintForColumn(column), header->sectionSizeHint(column));
    const int rows = table_->rowCount();
    const int height = 2 * table_->frameWidth() + header->sizeHint().height() +
                       (rows > 0 ? rows * view()->sizeHintForRow(0) : 0);
    const QSize tableHint = table_->sizeHint().expandedTo(table_->minimumSize());
    // The dialog's hint minus the table's hint is the space around the table. A 700x500 dialog
    // hint and a 600x300 table hint leave 100x200, so a table wanting 900x400 asks for 1000x600.
    const QSize wanted = sizeHint() + QSize(width, height) - tableHint;
    const QSize room = ScreenRoom(*this);
    // Only grows: a size the user chose, or a longer list shown before, stays.
    resize(wanted.expandedTo(isVisible() ? size() : QSize()).boundedTo(room));
    // Growing may push the frame past the screen's edge, which only matters once the window is
    // shown.
    if (isVisible())
        KeepOnScreen(this);
}

void RenamePreviewDialog::shareColumns() {
    const int available = table_->viewport()->width();
    const int note = std::max(view()->sizeHintForColumn(2), table_->horizontalHeader()->sectionSizeHint(2));
    // Example: available 800 with a note of 100 leaves names 700. With oldWants 300 and newWants
    // 500 the share is 700*500/800 = 437, raised to 500, then clamped to [233, 467], giving 467
    // and 233. The qint64 keeps the product from overflowing.
    const int names = std::max(0, available - note);
    const int oldWants = std::max(1, view()->sizeHintForColumn(0));
    const int newWants = std::max(1, view()->sizeHintForColumn(1));
    // The new names, what the preview is for, get their whole width first, up to two thirds.
    int newWidth = int(qint64(names) * newWants / (oldWants + newWants));
    newWidth = std::clamp(std::max(newWidth, newWants), names / 3, names - names / 3);
    const int oldWidth = names - newWidth;
    QHeaderView* header = table_->horizontalHeader();
    header->resizeSection(0, oldWidth);
    header->resizeSection(1, names - oldWidth);
    // When the note is wider than the viewport, names is 0 and the note column takes the whole
    // width.
    header->resizeSection(2, available - names);
}

void RenamePreviewDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A second pass after the first layout.
    growToContent(); // the window system's frame may be known now, and takes room from the screen
}

bool RenamePreviewDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_->viewport() && event->type() == QEvent::Resize)
        shareColumns();
    // Returning the base result lets the resize go on to the table as usual.
    return QDialog::eventFilter(watched, event);
}
