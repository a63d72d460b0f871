#include "reception/ReceivedRowDelegate.h"

#include <QApplication>
#include <QPainter>
#include <algorithm>

#include "receiving/ReceivedEntry.h"
#include "reception/ReceivedListView.h"

namespace {

constexpr int kTitledSections = 4;
constexpr int kCheckBoxSize = 13;

// The part of an entry shown in the last column when it has more fields than the header has
// sections: everything from that field on, tabs shown as blanks, so nothing is hidden.
QString fieldsFrom(const QString& entry, int first) {
    QString rest = entry.section(QLatin1Char('\t'), first);
    if (rest.endsWith(QLatin1Char('\t'))) rest.chop(1);
    return rest.replace(QLatin1Char('\t'), QLatin1Char(' '));
}

}  // namespace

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
