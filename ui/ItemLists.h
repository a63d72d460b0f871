#pragma once

#include <QString>

class QListWidget;
class QWidget;

// Adds the text unless the list already holds it exactly; a repeat beeps instead.
void addWithoutDuplicate(QListWidget* list, const QString& text);
// The Delete key in a list: after "Delete ?" is confirmed, the current entry goes. A list with
// no current entry asks nothing.
void deleteCurrentEntry(QListWidget* list, QWidget* asker);
