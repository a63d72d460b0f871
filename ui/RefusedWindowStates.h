#pragma once

#include <QObject>
#include <QWidget>

// Brings a window back out of the states it must not take. Its flags already ask the window
// manager to offer no such button, but some window managers (openbox among them) offer
// "maximise" on any resizable window and "minimise" on any window whatever the flags say.
class RefusedWindowStates : public QObject {
public:
    RefusedWindowStates(QWidget* window, Qt::WindowStates refused);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    Qt::WindowStates refused_;
};
