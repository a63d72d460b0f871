#pragma once

#include <QHeaderView>
#include <QList>

class QStandardItemModel;

// The column header over the received list: "*" (held at width 0), "From", "Date",
// "Velkin" and an untitled fifth section. The desk keeps its widths in the settings file.
class ColumnHeader : public QHeaderView {
    Q_OBJECT
public:
    // The titled sections whose widths are read back at the header's build.
    static constexpr int kStoredSections = 3;

    explicit ColumnHeader(QWidget* parent = nullptr);

    // Builds the five sections; widths 1 to 3 as stored (`stored`, -1 where none is), or
    // measured with the list's bold font on a list of width listWidth.
    void buildSections(int listWidth, const QFont& boldFont, const QList<int>& stored);
    // After the user resized a section: section 0 snaps back to 0 (returns false: nothing to
    // store); a width of 0 becomes 20.
    bool settleAfterResize(int section);
    // The widths of sections 1 to `last`, in order.
    QList<int> widths(int last) const;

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
