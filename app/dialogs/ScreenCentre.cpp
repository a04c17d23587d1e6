// Centring a window on its screen, the room it may take there, and moving it back inside.
#include "app/dialogs/ScreenCentre.h"

#include "app/dialogs/TitleRoom.h"

#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <algorithm>

void CentreOnScreen(QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    // The frame geometry includes the window manager's decoration, so the whole decorated window
    // is centred.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

QSize ScreenRoom(const QWidget& window) {
    const QScreen* screen = window.screen();
    // Without a screen there is no bound, so a caller's boundedTo changes nothing.
    if (!screen)
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    QMargins frame;
    if (const QWindow* handle = window.windowHandle())
        frame = handle->frameMargins();
    // Null margins mean the window is not decorated yet.
    if (frame.isNull()) {
        const int bar = TitleBarHeight(window);
        const int border = std::max(2, window.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth));
        frame = QMargins(border, bar, border, border);
    }
    // An available 1920x1040 with margins 2, 30, 2, 2 leaves 1916x1008.
    return screen->availableGeometry().size() -
           QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
}

void KeepOnScreen(QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    QPoint at = frame.topLeft();
    // right() + 1 - width is the furthest-right x that keeps the frame inside. When the frame is
    // wider than the area, the max wins and the left edge stays visible.
    at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - frame.width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - frame.height())));
    if (at != frame.topLeft())
        window->move(at);
}
