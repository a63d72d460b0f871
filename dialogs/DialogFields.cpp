/*
 * Makes input controls that are already named and styled when the caller gets them; the parent
 * owns them, so callers need not delete them.
 */
#include "dialogs/DialogFields.h"

#include <QComboBox>
#include <QLineEdit>

#include "ui/Look.h"
#include "ui/OneLineField.h"

QLineEdit* textField(QWidget* parent, const char* name, const QString& spokenName) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setAccessibleName(spokenName);
    keepOnOneLine(field);
    look::applyFieldLook(field);
    return field;
}

QComboBox* fixedList(QWidget* parent, const char* name, const QString& spokenName,
                     const QStringList& items) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    list->setAccessibleName(spokenName);
    // Filling an empty list selects its first item; a caller that wants no choice sets index -1
    // afterwards.
    list->addItems(items);
    look::applyFieldLook(list, true);
    return list;
}
