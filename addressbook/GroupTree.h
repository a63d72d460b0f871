#pragma once

#include <QList>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <functional>

#include "core/TreeText.h"

// A node of the groups tree: sorted by its text with the locale's case-sensitive comparison.
class GroupTreeItem : public QTreeWidgetItem {
public:
    explicit GroupTreeItem(const QString& text);
    bool operator<(const QTreeWidgetItem& other) const override;
};

// The groups tree: nodes are only dragged out as copies (a move would let a drop delete a
// group), key presses go to a handler of the window that owns it, and a press below the nodes
// keeps the selection.
class GroupTree : public QTreeWidget {
public:
    explicit GroupTree(QWidget* parent = nullptr);

    std::function<void(int key)> onKeyDown;

    // Sorting by text, ascending; switching it on sorts every level at once.
    void setSorted(bool sorted);

    QList<TextNode> nodes() const;
    void appendNodes(const QList<TextNode>& roots);

protected:
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
