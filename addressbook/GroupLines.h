#pragma once

#include <QString>
#include <QStringList>

#include "addressbook/TreeText.h"

// The lines of a multi-line text as the user typed them: a final line end adds no empty line.
QStringList textLines(const QString& text);

struct CleanedGroupLines {
    QStringList lines;  // what stays, in typed order
    int removed = 0;    // empty, at-sign-less and (unless allowed) repeated lines taken out
};

// The group editor's check of its address lines: unless duplicates are allowed, every repetition
// of an earlier line (exact comparison) is blanked; then empty lines and lines without an at sign
// are removed.
CleanedGroupLines cleanGroupLines(const QStringList& lines, bool allowDuplicates);

// A group as the tree stores it, built from the editor's fields. Leading TABs and blanks are taken
// off the name and every address, since the groups file tells levels by them: such a text would
// read back elsewhere in the tree.
TextNode groupFromEditor(const QString& name, const QString& addressText);
