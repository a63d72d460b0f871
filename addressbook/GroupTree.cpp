#include "addressbook/GroupTree.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

TextNode nodeOf(const QTreeWidgetItem* item) {
    TextNode node{item->text(0), {}};
    for (int i = 0; i < item->childCount(); ++i) node.children << nodeOf(item->child(i));
    return node;
}

QTreeWidgetItem* itemOf(const TextNode& node) {
    auto* item = new GroupTreeItem(node.text);
    for (const TextNode& child : node.children) item->addChild(itemOf(child));
    return item;
}

}  // namespace

GroupTreeItem::GroupTreeItem(const QString& text) : QTreeWidgetItem(QStringList{text}) {}

bool GroupTreeItem::operator<(const QTreeWidgetItem& other) const {
    return text(0).localeAwareCompare(other.text(0)) < 0;
}

GroupTree::GroupTree(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    setHeaderHidden(true);
    setIndentation(19);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
}

void GroupTree::setSorted(bool sorted) {
    // A header starts with a descending indicator; the groups read A to Z.
    header()->setSortIndicator(0, Qt::AscendingOrder);
    setSortingEnabled(sorted);
}

QList<TextNode> GroupTree::nodes() const {
    QList<TextNode> roots;
    for (int i = 0; i < topLevelItemCount(); ++i) roots << nodeOf(topLevelItem(i));
    return roots;
}

void GroupTree::appendNodes(const QList<TextNode>& roots) {
    for (const TextNode& root : roots) addTopLevelItem(itemOf(root));
}

void GroupTree::keyPressEvent(QKeyEvent* event) {
    if (onKeyDown) onKeyDown(event->key());
    QTreeWidget::keyPressEvent(event);
}

// A double-click below the nodes expands the selected group: its first press must not clear the
// selection, as a press on the blank area of an item view does.
void GroupTree::mousePressEvent(QMouseEvent* event) {
    if (!itemAt(event->position().toPoint())) {
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}
