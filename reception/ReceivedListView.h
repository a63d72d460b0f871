#pragma once

#include <QList>
#include <QListView>
#include <functional>

class ColumnHeader;
class ReceivedListModel;

// The received list: single selection, a check box in front of every row,
// uniform row height so that a hundred thousand rows scroll smoothly.
class ReceivedListView : public QListView {
    Q_OBJECT
public:
    static constexpr int kCheckStripWidth = 15;

    ReceivedListView(ColumnHeader* header, QWidget* parent = nullptr);

    ReceivedListModel* list() const { return list_; }
    ColumnHeader* columns() const { return header_; }
    // Where the header's build takes the stored widths of its titled columns from.
    void setStoredColumnWidths(std::function<QList<int>()> source) {
        storedColumnWidths_ = std::move(source);
    }
    // The header is built on the first drawn entry that has columns, once per run.
    bool headerPending() const { return headerPending_; }

    int selectedRow() const;
    void selectRow(int row);
    // Cells follow the header's widths again (after a resize or the header's build).
    void refreshColumns();

signals:
    void rowDoubleClicked();
    // The header was just built, during a paint.
    void headerBuilt();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildHeaderIfDue();

    ReceivedListModel* list_;
    ColumnHeader* header_;
    std::function<QList<int>()> storedColumnWidths_ = [] { return QList<int>(); };
    bool headerPending_ = true;
};
