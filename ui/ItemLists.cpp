#include "ui/ItemLists.h"

#include <QListWidget>

#include "core/Platform.h"

void addWithoutDuplicate(QListWidget* list, const QString& text) {
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() == text) {
            platform().beep();
            return;
        }
    }
    list->addItem(text);
}

void deleteCurrentEntry(QListWidget* list, QWidget* asker) {
    // A list can have a current entry that nothing selects (after a focus change or a
    // removal): that one is not the user's choice.
    QListWidgetItem* current = list->currentItem();
    if (!current || !current->isSelected()) return;
    if (platform().confirm(asker, QStringLiteral("Delete ?"))) delete current;
}
