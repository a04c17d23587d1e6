// The about box: its fixed text lines, the tagged-files counter line, and its keys.
#include "app/AboutBox.h"

#include "app/dialogs/ScreenCentre.h"

#include <QKeyEvent>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextOption>

namespace {

// The dialog's fixed client size in pixels; the text area and the Ok button are placed from it by
// hand, as the dialog has no layout.
constexpr int kClientWidth = 257;
constexpr int kClientHeight = 217;
// Must match the position of CounterLine(0) in the list the constructor builds, since showCounter
// overwrites this entry by index.
constexpr int kCounterLine = 9; // the tenth line

// For example, 3 gives "You have tagged 3 files".
QString CounterLine(int32_t uses) {
    return QStringLiteral("You have tagged ") + QString::number(uses) + QStringLiteral(" files");
}

} // namespace

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("aboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(kClientWidth, kClientHeight);
    setSizeGripEnabled(false);

    // One entry per shown line; the empty QStrings become the blank lines between groups once
    // joined with newlines.
    lines_ = {
        QStringLiteral("Morwick"),
        QString(),
        QStringLiteral("(version 1.2 / July 2004)"),
        QString(),
        QStringLiteral("by the Morwick team, made with Qt"),
        QString(),
        QStringLiteral("e-mail: ") + QLatin1String(kMorwickEmail),
        QStringLiteral("web: ") + QLatin1String(kMorwickWeb),
        QString(),
        CounterLine(0),
    };

    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("aboutText"));
    // Inset 8 pixels on each side: 257 - 16 = 241 wide, leaving 217 - 8 - 166 = 43 pixels below
    // for the button.
    text_->setGeometry(8, 8, kClientWidth - 16, 166);
    text_->setReadOnly(true);
    text_->setFrameShape(QFrame::NoFrame);
    // With no focus, keys go to the dialog, so Enter reaches the default Ok button.
    text_->setFocusPolicy(Qt::NoFocus);
    text_->setContextMenuPolicy(Qt::NoContextMenu);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With wrapping and scroll bars off, a line too long for the 241-pixel width is cut rather
    // than scrolled.
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Painted like the dialog itself, so the text reads as part of the box.
    QPalette memoPalette = text_->palette();
    memoPalette.setColor(QPalette::Base, palette().color(QPalette::Window));
    text_->setPalette(memoPalette);
    QTextOption centred = text_->document()->defaultTextOption();
    centred.setAlignment(Qt::AlignHCenter);
    text_->document()->setDefaultTextOption(centred);
    text_->setPlainText(lines_.join(QLatin1Char('\n')));

    okButton_ = new QPushButton(QStringLiteral("&Ok"), this);
    okButton_->setObjectName(QStringLiteral("okButton"));
    // Centred: (257 - 75) / 2 = 91; the top at 217 - 35 = 182 leaves 10 pixels below the button.
    okButton_->setGeometry((kClientWidth - 75) / 2, kClientHeight - 35, 75, 25);
    okButton_->setDefault(true);
    okButton_->setAutoDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
}

// `index` must lie within lines_; the whole text is rejoined and set again.
void AboutBox::setLine(int index, const QString& text) {
    lines_[index] = text;
    text_->setPlainText(lines_.join(QLatin1Char('\n')));
}

void AboutBox::showCounter() {
    // Reads the count stored by setTaggedFiles, so a count set while the box was hidden appears
    // here.
    setLine(kCounterLine, CounterLine(taggedFiles_));
}

void AboutBox::showEvent(QShowEvent* event) {
    showCounter();
    // The text is refreshed before centring and before the base class shows the dialog.
    CentreOnScreen(this); // whichever window owns the box
    QDialog::showEvent(event);
}

void AboutBox::keyPressEvent(QKeyEvent* event) {
    // There is no Cancel: only Ok (or Enter) closes the box.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AboutBox::setTaggedFiles(int32_t count) {
    // Only stored; the counter line changes at the next showEvent.
    taggedFiles_ = count;
}
