/*
 * Gives GoogleTest PrintTo overloads for Qt texts and text trees, so that a failed comparison
 * shows them as quoted words.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

#include "addressbook/TreeText.h"

// Readable failure output for Qt texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << '{';
    for (const QString& text : texts) *out << " \"" << text.toStdString() << '"';
    *out << " }";
}

// Recurses through the children: a node a with leaves b and c prints as "a" { "b" "c" }.
inline void PrintTo(const TextNode& node, std::ostream* out) {
    *out << '"' << node.text.toStdString() << '"';
    if (node.children.isEmpty()) return;
    *out << " {";
    for (const TextNode& child : node.children) {
        *out << ' ';
        PrintTo(child, out);
    }
    *out << " }";
}
