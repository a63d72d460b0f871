#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "composer/ComposerWindow.h"
#include "tests/support/WindowSetFixture.h"

namespace {

QString spokenName(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// A control the keyboard reaches.
bool isControl(const QWidget* widget) {
    return widget->focusPolicy() != Qt::NoFocus &&
           (qobject_cast<const QAbstractButton*>(widget) ||
            qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QComboBox*>(widget) ||
            qobject_cast<const QAbstractItemView*>(widget) ||
            qobject_cast<const QPlainTextEdit*>(widget) ||
            qobject_cast<const QAbstractSpinBox*>(widget));
}

// Inner parts of a control (a spin box's field, a drop-down list's popup) speak for it.
bool isInsideControl(const QWidget* widget) {
    for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        if (isControl(parent)) return true;
    return false;
}

using FrameAccessibilityTest = WindowSetFixture;

// A screen reader must be able to say what every control and every window is.
TEST_F(FrameAccessibilityTest, EveryWindowAndControlHasASpokenName) {
    fake.onModal = [](QDialog*) { return int(QDialog::Accepted); };
    composer()->show();  // the first show gives the windows their captions
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName().isEmpty()) continue;  // Qt's own helper windows
        SCOPED_TRACE(window->objectName().toStdString());
        EXPECT_EQ(spokenName(window), window->windowTitle());
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (!isControl(widget) || isInsideControl(widget)) continue;
            EXPECT_FALSE(spokenName(widget).trimmed().isEmpty())
                << widget->metaObject()->className() << " " << widget->objectName().toStdString();
            EXPECT_FALSE(spokenName(widget).contains(QLatin1Char('&')))
                << widget->objectName().toStdString();
        }
    }
}

}  // namespace
