#pragma once

#include <QHeaderView>
#include <QStyledItemDelegate>

// Draws one received entry: the check box strip, then each field in its header column,
// bold for a new entry ("0" in front) and regular otherwise.
class ReceivedRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ReceivedRowDelegate(const QHeaderView* header, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Check marks change through the list's own clicks and keys, not the delegate's.
    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&,
                     const QModelIndex&) override {
        return false;
    }
    // The rows' texts changed: the widest row is measured again on the next layout.
    void forgetWidestRow() { mostFields_ = -1; }

private:
    const QHeaderView* header_;
    mutable int mostFields_ = -1;  // the most fields of any row, or -1 until counted
};
