#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A node of the groups tree: a text and its children.
struct TextNode {
    QString text;
    QList<TextNode> children;
    bool operator==(const TextNode&) const = default;
};

struct TreeTextResult {
    QList<TextNode> roots;  // nodes read before any error
    QString error;          // empty when the whole text was read, NUL and all
};

// Levels by leading TABs and blanks, the first line always top-level; a jump of two levels or
// more stops the reading with an error naming the level and the text.
TreeTextResult readTreeText(const QByteArray& bytes);
QByteArray writeTreeText(const QList<TextNode>& roots);
