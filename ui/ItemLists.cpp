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
    QListWidgetItem* current = list->currentItem();
    if (!current) return;
    if (platform().confirm(asker, QStringLiteral("Delete ?"))) delete current;
}
