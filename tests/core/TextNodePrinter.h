#pragma once

#include <ostream>

#include "core/TreeText.h"
#include "tests/support/QtPrinters.h"

// A text tree as its texts, each node's children in braces after it.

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
