/*
 * Watches one window for refused states and clears just those bits, keeping the others.
 */
#include "ui/RefusedWindowStates.h"

#include <QEvent>
#include <QTimer>

RefusedWindowStates::RefusedWindowStates(QWidget* window, Qt::WindowStates refused)
    : QObject(window), window_(window), refused_(refused) {
    window->installEventFilter(this);
}

bool RefusedWindowStates::eventFilter(QObject* watched, QEvent* event) {
    // Clearing the bits raises another state change, which finds none refused and ends there.
    if (watched == window_ && event->type() == QEvent::WindowStateChange &&
        (window_->windowState() & refused_)) {
        // Once the change is complete, not from inside it.
        QTimer::singleShot(0, window_,
                           [this] { window_->setWindowState(window_->windowState() & ~refused_); });
    }
    // The event is never consumed, so the window still handles it.
    return false;
}
