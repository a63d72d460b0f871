#pragma once

#include <QList>
#include <QStringList>
#include <optional>

#include "core/DataFile.h"
#include "core/TreeText.h"

// The groups file: each group's name, its addresses below it one level down, as tree text.
DataFileRead<QList<TextNode>> readGroupsFile(const QString& path);
// Throws DataFileError.
void writeGroupsFile(const QString& path, const QList<TextNode>& groups);
// Writes this process's changes to the groups on top of the file as it stands, as saveBookFile
// does, a group being known by its name.
void saveGroupsFile(const QString& path, const QList<TextNode>& loaded,
                    const QList<TextNode>& groups);

// The addresses of the top-level group named `name`, as a drop of the group would add them;
// empty when no group has that name.
std::optional<QStringList> groupAddresses(const QList<TextNode>& groups, const QString& name);
