/*
 * Shows the received list and keeps its cells in step with the column header. Horizontal scrolling
 * moves the header's offset, and a section resize lays the cells out again through refreshColumns.
 * The header starts unbuilt: each paint looks for a visible row with a tab until one is found, and
 * the header is then built before the rows are drawn. A click in the strip at a row's left and the
 * space bar both toggle the check mark in the model.
 */
#include "reception/ReceivedListView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include "receiving/ReceivedListModel.h"
#include "reception/ColumnHeader.h"
#include "reception/ReceivedRowDelegate.h"
#include "ui/Look.h"

ReceivedListView::ReceivedListView(ColumnHeader* header, QWidget* parent)
    : QListView(parent), list_(new ReceivedListModel(this)), header_(header) {
    setObjectName(QStringLiteral("receivedList"));
    setModel(list_);
    auto* rows = new ReceivedRowDelegate(header_, this);
    setItemDelegate(rows);
    // The delegate's size hint rests on a field count taken over the whole list and then kept.
    // Without these connections a new entry with a fifth field could lie beyond the scroll range.
    for (auto change : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(list_, change, rows, &ReceivedRowDelegate::forgetWidestRow);
    connect(list_, &QAbstractItemModel::dataChanged, rows, &ReceivedRowDelegate::forgetWidestRow);
    connect(list_, &QAbstractItemModel::modelReset, rows, &ReceivedRowDelegate::forgetWidestRow);
    connect(list_, &QAbstractItemModel::layoutChanged, rows, &ReceivedRowDelegate::forgetWidestRow);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setFont(look::arial(13, true));
    look::applyFieldLook(this, true);
    // The header's titles stand over the cells, right of the check box strip.
    header_->setOffset(-kCheckStripWidth);
    // Scrolled by 40, the header's offset is 25: section 0 starts at x = -25, as do the cells, 15
    // right of their row's left edge at -40.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, header_,
            [this](int value) { header_->setOffset(value - kCheckStripWidth); });
    connect(header_, &QHeaderView::sectionResized, this, [this] { refreshColumns(); });
}

int ReceivedListView::selectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ReceivedListView::selectRow(int row) {
    if (row < 0) {
        // The current index stays as it was; selectedRow returns -1 from here on.
        selectionModel()->clearSelection();
        return;
    }
    setCurrentIndex(list_->index(row));
}

void ReceivedListView::refreshColumns() {
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void ReceivedListView::buildHeaderIfDue() {
    if (!headerPending_ || list_->rowCount() == 0) return;
    // The header is built when the first entry with columns is drawn; an entry without a tab
    // (only a check box to show) sorting first must not keep the columns from appearing.
    const QModelIndex first = indexAt(QPoint(0, 0));
    const QModelIndex last = indexAt(QPoint(0, viewport()->height() - 1));
    // No row at the bottom edge means that the rows end above it, so the scan runs to the last
    // one.
    const int end = last.isValid() ? last.row() : list_->rowCount() - 1;
    for (int row = first.isValid() ? first.row() : 0; row <= end; ++row) {
        if (!list_->text(row).contains(QLatin1Char('\t'))) continue;
        headerPending_ = false;
        QFont bold = font();
        bold.setBold(true);
        header_->buildSections(width(), bold, storedColumnWidths_());
        refreshColumns();
        emit headerBuilt();
        return;
    }
}

void ReceivedListView::paintEvent(QPaintEvent* event) {
    buildHeaderIfDue();
    QListView::paintEvent(event);
}

void ReceivedListView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // A click below the last row keeps the selection (the double-click then acts on it).
    if (!index.isValid()) return;
    QListView::mousePressEvent(event);
    // Measured from the row's left edge, so the strip scrolls with the row: scrolled by 10, a
    // click at x = 4 gives 14 and toggles, one at x = 5 gives 15 and does not.
    if (event->button() == Qt::LeftButton &&
        event->position().x() - visualRect(index).left() < kCheckStripWidth)
        list_->toggleChecked(index.row());
}

void ReceivedListView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit rowDoubleClicked();
}

void ReceivedListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        // With no row selected the key does nothing, yet it is still kept from the base class.
        if (const int row = selectedRow(); row >= 0) list_->toggleChecked(row);
        return;
    }
    QListView::keyPressEvent(event);
}
