#include "core/TreeText.h"

#include "core/LineText.h"

namespace {

void writeNodes(const QList<TextNode>& nodes, int depth, QByteArray& bytes) {
    for (const TextNode& node : nodes) {
        bytes += QByteArray(depth, '\t');
        bytes += node.text.toUtf8();
        bytes += "\r\n";
        writeNodes(node.children, depth + 1, bytes);
    }
}

int leadingLevel(const QByteArray& line) {
    int level = 0;
    while (level < line.size() && (line[level] == '\t' || line[level] == ' ')) ++level;
    return level;
}

}  // namespace

TreeTextResult readTreeText(const QByteArray& bytes) {
    TreeTextResult result;
    // branch[d] is the list that receives a node of depth d: the roots, then the children of
    // the last node at each depth on the way to the previous node.
    QList<QList<TextNode>*> branch{&result.roots};
    for (const QByteArray& line : splitLineText(bytes)) {
        const int level = leadingLevel(line);
        const QString text = decodeStoredText(line.mid(level));
        const int previousDepth = int(branch.size()) - 2;  // -1 before the first node
        // The first line is top-level whatever its level.
        const int depth = previousDepth < 0 ? 0 : level;
        if (depth > previousDepth + 1) {
            result.error = QStringLiteral("Invalid level %1 for \"%2\"").arg(level).arg(text);
            break;
        }
        QList<TextNode>& siblings = *branch[depth];
        siblings.append(TextNode{text, {}});
        branch.resize(depth + 1);
        branch.append(&siblings.last().children);
    }
    if (result.error.isEmpty()) result.error = unreadLineTextPart(bytes);
    return result;
}

QByteArray writeTreeText(const QList<TextNode>& roots) {
    QByteArray bytes;
    writeNodes(roots, 0, bytes);
    return bytes;
}
