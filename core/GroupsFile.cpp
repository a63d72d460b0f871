#include "core/GroupsFile.h"

DataFileRead<QList<TextNode>> readGroupsFile(const QString& path) {
    const TreeTextResult tree = readTreeText(readDataFileIfAny(path));
    DataFileRead<QList<TextNode>> read{tree.roots, std::nullopt};
    if (!tree.error.isEmpty()) read.unread = DataFileError(path, tree.error, true);
    return read;
}

void writeGroupsFile(const QString& path, const QList<TextNode>& groups) {
    writeDataFile(path, writeTreeText(groups));
}

std::optional<QStringList> groupAddresses(const QList<TextNode>& groups, const QString& name) {
    for (const TextNode& group : groups) {
        if (group.text != name) continue;
        QStringList addresses;
        for (const TextNode& child : group.children) addresses << child.text;
        return addresses;
    }
    return std::nullopt;
}
