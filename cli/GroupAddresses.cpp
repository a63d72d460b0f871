/*
 * The first group of that name wins; one without children gives an empty list, which differs from
 * nullopt.
 */
#include "cli/GroupAddresses.h"

std::optional<QStringList> groupAddresses(const QList<TextNode>& groups, const QString& name) {
    for (const TextNode& group : groups) {
        if (group.text != name) continue;
        QStringList addresses;
        for (const TextNode& child : group.children) addresses << child.text;
        return addresses;
    }
    return std::nullopt;
}
