#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <cstdlib>

// A window's control found by its object name, as the user would find it by its role. A missing
// control ends the test program: every later step would only dereference nothing.
template <class T>
T* control(const QObject* window, const char* name) {
    T* found = window->findChild<T*>(QLatin1String(name));
    if (!found) {
        ADD_FAILURE() << "no control " << name << " in " << window->objectName().toStdString();
        std::abort();
    }
    return found;
}
