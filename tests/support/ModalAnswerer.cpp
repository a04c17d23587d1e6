// The modal answerer's polling, and its answers for the input dialog and the error box.
#include "support/ModalAnswerer.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// Marks a widget as answered while it stays up; a dialog built later at the same address starts
// unmarked, and one shown again (the program keeps its dialogs) loses the mark when it hides.
const char* const kAnsweredProperty = "modalAnswererAnswered";

// Rejecting a dialog ends its exec() loop; any other modal widget is closed instead.
void closeModal(QWidget* modal) {
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

} // namespace

ModalAnswerer::ModalAnswerer(QList<Answer> answers) : answers_(std::move(answers)) {
    // The timer fires from inside a modal window's own event loop, so the answerer must exist
    // before the test opens the window that blocks it.
    connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::poll);
    timer_.start(5);
}

void ModalAnswerer::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // Skipping marked widgets keeps a window that stays up over several 5 ms polls from taking
    // more than one answer.
    if (modal == nullptr || modal->property(kAnsweredProperty).toBool())
        return;
    modal->setProperty(kAnsweredProperty, true);
    modal->installEventFilter(this);
    if (answers_.isEmpty()) {
        closeModal(modal);
        // The window is closed before the failure is recorded, so exec() returns and the test can
        // end.
        QTest::qFail(qPrintable(QStringLiteral("unexpected modal window \"%1\"").arg(modal->windowTitle())),
                     __FILE__, __LINE__);
        return;
    }
    const Answer answer = answers_.takeFirst();
    answer(modal);
    // A failed QVERIFY or QCOMPARE inside an answer returns before any button is pressed, which
    // leaves the window up.
    if (QTest::currentTestFailed() && modal->isVisible())
        closeModal(modal);
}

bool ModalAnswerer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide) {
        watched->setProperty(kAnsweredProperty, false);
        watched->removeEventFilter(this);
    }
    // The base result is returned, so the hide event still goes on to the widget.
    return QObject::eventFilter(watched, event);
}

// The dialog's children are found by the object names Prompt, Value and Buttons; if any is
// missing, the check fails and poll() closes the dialog.
ModalAnswerer::Answer AnswerInput(std::optional<QString> text, QList<SeenPrompt>* seen) {
    return [text = std::move(text), seen](QWidget* modal) {
        auto* label = modal->findChild<QLabel*>(QStringLiteral("Prompt"));
        auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("Value"));
        auto* buttons = modal->findChild<QDialogButtonBox*>(QStringLiteral("Buttons"));
        QVERIFY(label != nullptr && edit != nullptr && buttons != nullptr);
        if (seen != nullptr)
            seen->append({modal->windowTitle(), label->text(), edit->text()});
        if (text) {
            edit->setText(*text);
            buttons->button(QDialogButtonBox::Ok)->click();
        } else {
            buttons->button(QDialogButtonBox::Cancel)->click();
        }
    };
}

// QTest::toString allocates the text, and QCOMPARE prints it and frees it.
char* toString(const SeenPrompt& seen) {
    return QTest::toString(QStringLiteral("[%1] %2: %3").arg(seen.title, seen.prompt, seen.value));
}

ModalAnswerer::Answer AnswerErrorBox(QString* text) {
    return [text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        QCOMPARE(box->objectName(), QStringLiteral("errorBox"));
        QCOMPARE(box->windowTitle(), QStringLiteral("Morwick"));
        if (text)
            *text = box->text();
        box->button(QMessageBox::Ok)->click();
    };
}
