/*
 * Gives dialogs and their input controls names and the shared look in one place, so that a
 * dialog's constructor only has to position them. Controls belong to the parent passed in.
 */
#include "dialogs/DialogParts.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

#include "ui/Look.h"
#include "ui/OneLineField.h"

void nameDialog(QDialog* dialog, const char* name, const QString& title) {
    dialog->setObjectName(QLatin1String(name));
    dialog->setWindowTitle(title);
    dialog->setAccessibleName(title);
    look::applyWindowLook(dialog);
}

QLineEdit* textField(QWidget* parent, const char* name, const QString& spokenName) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setAccessibleName(spokenName);
    keepOnOneLine(field);
    look::applyFieldLook(field);
    return field;
}

// Comes back with the first of the items selected, as Qt does on filling an empty list.
QComboBox* fixedList(QWidget* parent, const char* name, const QString& spokenName,
                     const QStringList& items) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    list->setAccessibleName(spokenName);
    list->addItems(items);
    look::applyFieldLook(list, true);
    return list;
}
