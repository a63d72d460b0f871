#pragma once

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

// Places a window of fixed size in the middle of the primary screen's free area.
inline void centreOnScreen(QWidget* window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame(QPoint(), window->size());
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}
