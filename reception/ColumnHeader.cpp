/*
 * Turns the stream of section resizes during a drag into one userResized signal at the mouse
 * release. setWidthQuietly raises settingWidths_ while it resizes, so the sectionResized handler
 * notes in draggedSection_ only widths changed by other means, such as a drag. The model has no
 * rows and serves only to give the header its sections, which do not exist until buildSections
 * runs.
 */
#include "reception/ColumnHeader.h"

#include <QStandardItemModel>
#include <algorithm>
#include <utility>

#include "ui/Look.h"

namespace {

constexpr int kSectionCount = 5;
constexpr int kMaxSectionWidth = 10000;
constexpr int kWidthAfterZero = 20;

}  // namespace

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

void ColumnHeader::buildSections(int listWidth, const QFont& boldFont, const QList<int>& stored) {
    sections_->setColumnCount(0);
    sections_->setColumnCount(kSectionCount);
    sections_->setHorizontalHeaderLabels({QStringLiteral("*"), QStringLiteral("From"),
                                          QStringLiteral("Date"), QStringLiteral("Velkin"),
                                          QString()});
    // Only the untitled section 4 keeps this default width; the code below overwrites the others.
    for (int section = 0; section < kSectionCount; ++section)
        setWidthQuietly(section, defaultSectionSize());
    setWidthQuietly(0, 0);

    const QFontMetrics metrics(boldFont);
    const int sender = metrics.horizontalAdvance(QString(20, QLatin1Char('X')));
    const int date = metrics.horizontalAdvance(QStringLiteral("jj/mm/aaaa hh:mm"));
    // With a list 600 wide, a sender of 240 and a date of 130, the third column gets 230. On a
    // narrow list the rest can be negative, which setWidthQuietly raises to 0.
    const int measured[] = {sender, date, listWidth - (sender + date)};
    for (int section = 1; section <= kStoredSections; ++section) {
        // stored[0] belongs to section 1. A missing or negative entry takes the measured width,
        // while a stored 0 stays 0.
        const int width = stored.value(section - 1, -1);
        setWidthQuietly(section, width < 0 ? measured[section - 1] : width);
    }
}

bool ColumnHeader::settleAfterResize(int section) {
    if (section == 0) {
        setWidthQuietly(0, 0);
        return false;
    }
    if (sectionSize(section) == 0) setWidthQuietly(section, kWidthAfterZero);
    return true;
}

QList<int> ColumnHeader::widths(int last) const {
    QList<int> widths;
    for (int section = 1; section <= last; ++section) widths << sectionSize(section);
    return widths;
}

void ColumnHeader::mousePressEvent(QMouseEvent* event) {
    draggedSection_ = -1;
    QHeaderView::mousePressEvent(event);
}

void ColumnHeader::mouseReleaseEvent(QMouseEvent* event) {
    QHeaderView::mouseReleaseEvent(event);
    // Cleared before the signal goes out, so that a later release without a drag emits nothing.
    const int section = std::exchange(draggedSection_, -1);
    if (section >= 0) emit userResized(section);
}
