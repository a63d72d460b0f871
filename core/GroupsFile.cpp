/*
 * Moves the groups between the tree text on disk and the list in memory, and looks up one group's
 * addresses. A plain write stores the given list as it is, while a save first merges it with what
 * the file holds at that moment.
 */
#include "core/GroupsFile.h"

#include "core/ListMerge.h"

DataFileRead<QList<TextNode>> readGroupsFile(const QString& path) {
    const TreeTextResult tree = readTreeText(readDataFileIfAny(path));
    DataFileRead<QList<TextNode>> read{tree.roots, std::nullopt};
    // The error only fills `unread`; the parsed roots are handed over beside it.
    if (!tree.error.isEmpty()) read.unread = DataFileError(path, tree.error, true);
    return read;
}

void writeGroupsFile(const QString& path, const QList<TextNode>& groups) {
    writeDataFile(path, writeTreeText(groups));
}

void saveGroupsFile(const QString& path, const QList<TextNode>& loaded,
                    const QList<TextNode>& groups) {
    updateDataFile(path, [&](const std::optional<QByteArray>& current) {
        if (!current) return writeTreeText(groups);
        // The merge takes whole groups: when both processes changed the same group, this one's
        // version replaces the other's, and their addresses are not combined.
        return writeTreeText(mergedWithDisk(loaded, groups, readTreeText(*current).roots,
                                            [](const TextNode& group) { return group.text; }));
    });
}

std::optional<QStringList> groupAddresses(const QList<TextNode>& groups, const QString& name) {
    for (const TextNode& group : groups) {
        if (group.text != name) continue;
        QStringList addresses;
        for (const TextNode& child : group.children) addresses << child.text;
        // A group without children gives an empty list, which differs from the nullopt of an
        // unknown name.
        return addresses;
    }
    return std::nullopt;
}
