#pragma once

#include <QLineEdit>
#include <algorithm>

// The user types at most this many characters into a group's name.
constexpr int kMaxTypedGroupName = 100;

// Puts a name into the editor's name field. A longer name read from the groups file stays whole:
// the limit is raised to its length, so the user can shorten it but not type it longer.
inline void setGroupName(QLineEdit* field, const QString& name) {
    field->setMaxLength(std::max<int>(kMaxTypedGroupName, name.size()));
    field->setText(name);
}
