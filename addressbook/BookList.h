#pragma once

#include <QListWidget>

// The address book list: sorted, several entries selectable, entries dragged out only as copies
// (a move would let a drop remove them from the book), no drops taken.
class BookList : public QListWidget {
public:
    explicit BookList(QWidget* parent = nullptr) : QListWidget(parent) {
        setSortingEnabled(true);
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        setDragEnabled(true);
        setDragDropMode(QAbstractItemView::DragOnly);
        setDefaultDropAction(Qt::CopyAction);
    }

protected:
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
};
