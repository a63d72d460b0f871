#pragma once

#include <QString>
#include <QStringList>
#include <Qt>

class QComboBox;
class QDialog;
class QLineEdit;
class QWidget;

// A dialog with a title bar holding its system menu and close button, and nothing to resize it by.
inline constexpr Qt::WindowFlags kTitledDialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowCloseButtonHint;

// Gives the dialog its object name, its title (also the name a screen reader speaks) and the
// shared look.
void nameDialog(QDialog* dialog, const char* name, const QString& title);

// The dialogs' one-line text field and fixed choice list, in the shared look, with the object
// name tests find them by and the name a screen reader speaks.
QLineEdit* textField(QWidget* parent, const char* name, const QString& spokenName);
QComboBox* fixedList(QWidget* parent, const char* name, const QString& spokenName,
                     const QStringList& items);
