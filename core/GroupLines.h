#pragma once

#include <QString>
#include <QStringList>

#include "core/TreeText.h"

// The lines of a multi-line text as the user typed them: a final line end adds no empty line.
QStringList textLines(const QString& text);

// A group name or address as the groups file stores it: without leading TABs and blanks, since
// the file tells levels by them and such a text would read back elsewhere in the tree.
QString withoutLeadingBlanks(const QString& text);

struct CleanedGroupLines {
    QStringList lines;  // what stays, in typed order
    int removed = 0;    // empty, at-sign-less and (unless allowed) repeated lines taken out
};

// The group editor's check of its address lines, each taken without its leading blanks: unless
// duplicates are allowed, every repetition of an earlier line (exact comparison) is blanked; then
// empty lines and lines without an at sign are removed.
CleanedGroupLines cleanGroupLines(const QStringList& lines, bool allowDuplicates);

// A group as the tree stores it, built from the editor's fields, leading blanks taken off.
TextNode groupFromEditor(const QString& name, const QString& addressText);
