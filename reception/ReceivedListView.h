#pragma once

#include <QHeaderView>
#include <QListView>
#include <QStyledItemDelegate>

class QStandardItemModel;
class ReceivedListModel;

// The column header over the received list: "*" (held at width 0), "From", "Date",
// "Velkin" and an untitled fifth section. Its widths persist in the settings file, section
// "Reception", keys "postab1" to "postab4".
class ColumnHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit ColumnHeader(QWidget* parent = nullptr);

    // Builds the five sections; widths 1 to 3 from the settings file, or measured with the
    // list's bold font on a list of width listWidth, then written back. Throws ProfileWriteError.
    void buildSections(int listWidth, const QFont& boldFont);
    // After the user resized a section: section 0 snaps back to 0 (returns false, nothing
    // stored); a width of 0 becomes 20; sections 1 to the last are stored. Throws
    // ProfileWriteError.
    bool storeWidthsAfterResize(int section);

signals:
    // Emitted when the user lets go of a section edge he dragged.
    void userResized(int section);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setWidthQuietly(int section, int width);

    QStandardItemModel* sections_;
    bool settingWidths_ = false;
    int draggedSection_ = -1;
};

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

// The received list: single selection, a check box in front of every row,
// uniform row height so that a hundred thousand rows scroll smoothly.
class ReceivedListView : public QListView {
    Q_OBJECT
public:
    static constexpr int kCheckStripWidth = 15;

    ReceivedListView(ColumnHeader* header, QWidget* parent = nullptr);

    ReceivedListModel* list() const { return list_; }
    ColumnHeader* columns() const { return header_; }
    // The header is built on the first drawn entry that has columns, once per run.
    bool headerPending() const { return headerPending_; }

    int selectedRow() const;
    void selectRow(int row);
    // Cells follow the header's widths again (after a resize or the header's build).
    void refreshColumns();

signals:
    void rowDoubleClicked();
    // A settings-file write failed while the header was being built during a paint.
    void headerWriteFailed(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildHeaderIfDue();

    ReceivedListModel* list_;
    ColumnHeader* header_;
    bool headerPending_ = true;
};
