#pragma once

#include <QList>
#include <QStringList>
#include <optional>

#include "addressbook/TreeText.h"

// The addresses of the top-level group named `name`, as a drop of the group would add them;
// empty when no group has that name.
std::optional<QStringList> groupAddresses(const QList<TextNode>& groups, const QString& name);
