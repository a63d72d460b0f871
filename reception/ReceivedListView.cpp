#include "reception/ReceivedListView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>

#include "core/Paths.h"
#include "core/ProfileFile.h"
#include "reception/ReceivedEntry.h"
#include "reception/ReceivedListModel.h"
#include "ui/Look.h"

namespace {

const QString kSection = QStringLiteral("Reception");
constexpr int kSectionCount = 5;
constexpr int kTitledSections = 4;
constexpr int kMaxSectionWidth = 10000;
constexpr int kWidthAfterZero = 20;
constexpr int kCheckBoxSize = 13;

QString widthKey(int section) {
    return QStringLiteral("postab%1").arg(section);
}

// The part of an entry shown in the last column when it has more fields than the header has
// sections: everything from that field on, tabs shown as blanks, so nothing is hidden.
QString fieldsFrom(const QString& entry, int first) {
    QString rest = entry.section(QLatin1Char('\t'), first);
    if (rest.endsWith(QLatin1Char('\t'))) rest.chop(1);
    return rest.replace(QLatin1Char('\t'), QLatin1Char(' '));
}

}  // namespace

// ---- column header ----

ColumnHeader::ColumnHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), sections_(new QStandardItemModel(0, 0, this)) {
    setObjectName(QStringLiteral("columnHeader"));
    setModel(sections_);
    setSectionsMovable(false);
    setSectionsClickable(false);
    setHighlightSections(false);
    setStretchLastSection(false);
    setSectionResizeMode(QHeaderView::Interactive);
    setMinimumSectionSize(0);
    setMaximumSectionSize(kMaxSectionWidth);
    setDefaultSectionSize(50);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setFont(look::arial(12, true));
    setFixedHeight(18);
    connect(this, &QHeaderView::sectionResized, this, [this](int section, int, int) {
        if (!settingWidths_) draggedSection_ = section;
    });
}

void ColumnHeader::setWidthQuietly(int section, int width) {
    settingWidths_ = true;
    resizeSection(section, std::clamp(width, 0, kMaxSectionWidth));
    settingWidths_ = false;
}

void ColumnHeader::buildSections(int listWidth, const QFont& boldFont) {
    sections_->setColumnCount(0);
    sections_->setColumnCount(kSectionCount);
    sections_->setHorizontalHeaderLabels({QStringLiteral("*"), QStringLiteral("From"),
                                          QStringLiteral("Date"), QStringLiteral("Velkin"),
                                          QString()});
    for (int section = 0; section < kSectionCount; ++section)
        setWidthQuietly(section, defaultSectionSize());
    setWidthQuietly(0, 0);

    const QFontMetrics metrics(boldFont);
    const int sender = metrics.horizontalAdvance(QString(20, QLatin1Char('X')));
    const int date = metrics.horizontalAdvance(QStringLiteral("jj/mm/aaaa hh:mm"));
    const int measured[] = {sender, date, listWidth - (sender + date)};
    ProfileFile profile(paths::currentSettingsFile());
    for (int section = 1; section <= 3; ++section) {
        int width = profile.readInteger(kSection, widthKey(section), -1);
        if (width < 0) width = measured[section - 1];
        setWidthQuietly(section, width);
        profile.writeInteger(kSection, widthKey(section), sectionSize(section));
    }
}

bool ColumnHeader::storeWidthsAfterResize(int section) {
    if (section == 0) {
        setWidthQuietly(0, 0);
        return false;
    }
    if (sectionSize(section) == 0) setWidthQuietly(section, kWidthAfterZero);
    ProfileFile profile(paths::currentSettingsFile());
    for (int other = 1; other < count(); ++other)
        profile.writeInteger(kSection, widthKey(other), sectionSize(other));
    return true;
}

void ColumnHeader::mousePressEvent(QMouseEvent* event) {
    draggedSection_ = -1;
    QHeaderView::mousePressEvent(event);
}

void ColumnHeader::mouseReleaseEvent(QMouseEvent* event) {
    QHeaderView::mouseReleaseEvent(event);
    const int section = std::exchange(draggedSection_, -1);
    if (section >= 0) emit userResized(section);
}

// ---- row drawing ----

ReceivedRowDelegate::ReceivedRowDelegate(const QHeaderView* header, QObject* parent)
    : QStyledItemDelegate(parent), header_(header) {}

QSize ReceivedRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    // Every row is as high as a line of "Wg" in the list's font plus 2. All rows are as wide
    // as the widest one, which reaches the cell of its last field: the titled columns at least,
    // and the untitled one when any entry has a fifth field (the scroll range must reach it).
    // The list's rows share one size, so the width is worked out over the whole list here.
    if (mostFields_ < 0 && index.model()) {
        mostFields_ = kTitledSections;
        for (int row = 0; row < index.model()->rowCount(); ++row) {
            const QString entry = index.model()->index(row, 0).data(Qt::DisplayRole).toString();
            if (entry.contains(QLatin1Char('\t')))
                mostFields_ = std::max(mostFields_, fieldCount(entry));
        }
    }
    const int shown = std::min(header_->count(), std::max(mostFields_, kTitledSections));
    const int columns =
        shown > 0 ? header_->sectionPosition(shown - 1) + header_->sectionSize(shown - 1) : 0;
    return {ReceivedListView::kCheckStripWidth + columns, QFontMetrics(option.font).height() + 2};
}

void ReceivedRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const QRect row = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const QWidget* view = option.widget;
    QStyle* style = view ? view->style() : QApplication::style();

    QStyleOptionViewItem box(option);
    box.rect = QRect(row.left() + (ReceivedListView::kCheckStripWidth - kCheckBoxSize) / 2,
                     row.top() + (row.height() - kCheckBoxSize) / 2, kCheckBoxSize, kCheckBoxSize);
    box.state =
        QStyle::State_Enabled |
        (index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked ? QStyle::State_On
                                                                               : QStyle::State_Off);
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, view);

    const QString entry = index.data(Qt::DisplayRole).toString();
    if (entry.contains(QLatin1Char('\t')) && header_->count() > 0) {
        QFont font = option.font;
        font.setBold(entry.startsWith(QLatin1Char('0')));
        painter->save();
        painter->setFont(font);
        const QPalette& palette = option.palette;
        const QBrush brush = selected ? palette.highlight() : palette.base();
        painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
        const int ascent = QFontMetrics(font).ascent();
        const int fields = fieldCount(entry);
        const int shown = std::min(fields, header_->count());
        int left = row.left() + ReceivedListView::kCheckStripWidth;
        for (int field = 0; field < shown; ++field) {
            const QRect cell(left, row.top(), header_->sectionSize(field), row.height());
            left = cell.left() + cell.width();
            if (cell.width() == 0) continue;
            const bool lastColumn = field == shown - 1 && fields > shown;
            const QString text = lastColumn ? fieldsFrom(entry, field) : entryField(entry, field);
            painter->setClipRect(cell);
            painter->fillRect(cell, brush);
            painter->drawText(cell.left() + 2, cell.top() + ascent, text);
        }
        painter->restore();
    }

    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.initFrom(view);
        focus.rect = row;
        focus.backgroundColor = option.palette.base().color();
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, view);
    }
}

// ---- received list ----

ReceivedListView::ReceivedListView(ColumnHeader* header, QWidget* parent)
    : QListView(parent), list_(new ReceivedListModel(this)), header_(header) {
    setObjectName(QStringLiteral("receivedList"));
    setModel(list_);
    auto* rows = new ReceivedRowDelegate(header_, this);
    setItemDelegate(rows);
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
    const int end = last.isValid() ? last.row() : list_->rowCount() - 1;
    for (int row = first.isValid() ? first.row() : 0; row <= end; ++row) {
        if (!list_->text(row).contains(QLatin1Char('\t'))) continue;
        headerPending_ = false;
        QFont bold = font();
        bold.setBold(true);
        try {
            header_->buildSections(width(), bold);
        } catch (const ProfileWriteError& error) {
            // No box may open inside a paint: show it once the paint is over.
            QMetaObject::invokeMethod(
                this, [this, text = error.text()] { emit headerWriteFailed(text); },
                Qt::QueuedConnection);
        }
        refreshColumns();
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
    if (event->button() == Qt::LeftButton &&
        event->position().x() - visualRect(index).left() < kCheckStripWidth)
        list_->toggleChecked(index.row());
}

void ReceivedListView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit rowDoubleClicked();
}

void ReceivedListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        if (const int row = selectedRow(); row >= 0) list_->toggleChecked(row);
        return;
    }
    QListView::keyPressEvent(event);
}
