#pragma once

#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QWidget;

// The dialogs' one-line text field and fixed choice list, in the shared look, with the object
// name tests find them by and the name a screen reader speaks.
QLineEdit* textField(QWidget* parent, const char* name, const QString& spokenName);
QComboBox* fixedList(QWidget* parent, const char* name, const QString& spokenName,
                     const QStringList& items);
