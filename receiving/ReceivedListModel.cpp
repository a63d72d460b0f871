/*
 * Serves the received rows to Qt views as a flat, checkable list and keeps those views in step
 * with each change. New texts are placed by binary search or by a stable sort, both resting on the
 * same case-insensitive order. Small edits announce just the rows and the role they touch, while
 * wholesale replacement and removal go through one model reset. Edits of a text in place do not
 * sort again. The methods taking a row number index the rows directly, so their callers must pass
 * a row that exists.
 */
#include "receiving/ReceivedListModel.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "receiving/ReceivedEntry.h"

bool receivedOrderLess(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

ReceivedListModel::ReceivedListModel(QObject* parent) : QAbstractListModel(parent) {}

int ReceivedListModel::rowCount(const QModelIndex& parent) const {
    // A row has no children, so a valid parent gets 0; views rely on this in a flat list.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ReceivedListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const ReceivedRow& row = rows_[index.row()];
    switch (role) {
        case Qt::DisplayRole:
            return row.text;
        case Qt::AccessibleTextRole:
            return spokenEntry(row.text);
        case Qt::CheckStateRole:
            return row.checked ? Qt::Checked : Qt::Unchecked;
        default:
            return {};
    }
}

bool ReceivedListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::CheckStateRole) return false;
    // Anything but Qt::Checked, a partial check included, clears the mark. The change signal comes
    // from setChecked, which stays silent when the mark is already as asked.
    setChecked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

Qt::ItemFlags ReceivedListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
           Qt::ItemNeverHasChildren;
}

QStringList ReceivedListModel::texts() const {
    QStringList result;
    result.reserve(rows_.size());
    for (const ReceivedRow& row : rows_) result.append(row.text);
    return result;
}

int ReceivedListModel::add(const QString& text) {
    // After any equal texts, so rows of the same text keep their arrival order.
    const auto place = std::upper_bound(
        rows_.cbegin(), rows_.cend(), text,
        [](const QString& t, const ReceivedRow& row) { return receivedOrderLess(t, row.text); });
    // Taken as a number before the insertion, which invalidates the iterator. The search itself
    // relies on the rows already being in the list's order.
    const int row = int(place - rows_.cbegin());
    beginInsertRows({}, row, row);
    rows_.insert(row, ReceivedRow{text, false});
    endInsertRows();
    return row;
}

// Builds a permutation instead of inserting one by one. With old rows b, d and texts c, a, the
// rows are first b, d, c, a; the sorted new rows are 3, 2; merging gives the order 3, 0, 2, 1,
// that is a, b, c, d.
void ReceivedListModel::addAll(const QStringList& texts) {
    if (texts.isEmpty()) return;
    const int oldCount = int(rows_.size());
    // Appended first, so views see one insertion, then moved into place in one layout change.
    beginInsertRows({}, oldCount, oldCount + int(texts.size()) - 1);
    for (const QString& text : texts) rows_.append(ReceivedRow{text, false});
    endInsertRows();

    // The new rows in list order, equal texts in arrival order; each goes after the old rows
    // it does not sort before, as add() would put it.
    std::vector<int> incoming(texts.size());
    std::iota(incoming.begin(), incoming.end(), oldCount);
    std::stable_sort(incoming.begin(), incoming.end(), [this](int a, int b) {
        return receivedOrderLess(rows_[a].text, rows_[b].text);
    });
    std::vector<int> order;  // the old row of each new row
    order.reserve(rows_.size());
    // The first old row not yet placed. As the new rows come in sorted order, none belongs before
    // an earlier one's place, so each search starts here instead of at 0.
    int nextOld = 0;
    for (const int row : incoming) {
        const auto place =
            std::upper_bound(rows_.cbegin() + nextOld, rows_.cbegin() + oldCount, rows_[row].text,
                             [](const QString& t, const ReceivedRow& old) {
                                 return receivedOrderLess(t, old.text);
                             });
        for (const int end = int(place - rows_.cbegin()); nextOld < end; ++nextOld)
            order.push_back(nextOld);
        order.push_back(row);
    }
    // Old rows that sort after the last new one; without them the order would not cover every row.
    for (; nextOld < oldCount; ++nextOld) order.push_back(nextOld);

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QList<ReceivedRow> sorted;
    sorted.reserve(rows_.size());
    std::vector<int> newRowOf(order.size());
    for (int row = 0; row < int(order.size()); ++row) {
        // Each old row number occurs once in the order, so no row is moved from twice. The inverse
        // table is filled alongside: in the example above old row 1 (d) gets new row 3.
        sorted.append(std::move(rows_[order[row]]));
        newRowOf[order[row]] = row;
    }
    rows_ = std::move(sorted);
    // Asked for after layoutAboutToBeChanged, so that persistent indexes which views create in
    // answer to that signal are moved too. They must be remapped before layoutChanged, or
    // selections and the current row would point at other entries.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) to.append(this->index(newRowOf[index.row()]));
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ReceivedListModel::setRows(QList<ReceivedRow> rows) {
    // Each text folded once, then compared code unit by code unit: the same order as the
    // case-insensitive comparison, without folding both texts again at every comparison.
    std::vector<QString> keys;
    keys.reserve(rows.size());
    for (const ReceivedRow& row : rows) keys.push_back(row.text.toCaseFolded());
    // Row numbers are sorted rather than the rows, so that they keep matching the keys; the stable
    // sort leaves equal texts in the order given.
    std::vector<qsizetype> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) {
        return QtPrivate::compareStrings(keys[a], keys[b], Qt::CaseSensitive) < 0;
    });
    QList<ReceivedRow> sorted;
    sorted.reserve(rows.size());
    for (qsizetype index : order) sorted.append(std::move(rows[index]));
    beginResetModel();
    rows_ = std::move(sorted);
    endResetModel();
}

void ReceivedListModel::setTexts(const QStringList& texts) {
    QList<ReceivedRow> rows;
    rows.reserve(texts.size());
    for (const QString& text : texts) rows.append(ReceivedRow{text, false});
    setRows(std::move(rows));
}

void ReceivedListModel::clear() {
    setRows({});
}

void ReceivedListModel::setText(int row, const QString& text) {
    // An unchanged text sends no signal, which spares views a repaint.
    if (rows_[row].text == text) return;
    rows_[row].text = text;
    emit dataChanged(index(row), index(row), {Qt::DisplayRole});
}

void ReceivedListModel::setChecked(int row, bool checked) {
    if (rows_[row].checked == checked) return;
    rows_[row].checked = checked;
    emit dataChanged(index(row), index(row), {Qt::CheckStateRole});
}

void ReceivedListModel::toggleChecked(int row) {
    setChecked(row, !rows_[row].checked);
}

void ReceivedListModel::setAllChecked(bool checked) {
    // With no rows, the last index below would be that of row -1.
    if (rows_.isEmpty()) return;
    for (ReceivedRow& row : rows_) row.checked = checked;
    emit dataChanged(index(0), index(int(rows_.size()) - 1), {Qt::CheckStateRole});
}

int ReceivedListModel::checkedCount() const {
    return int(std::count_if(rows_.cbegin(), rows_.cend(),
                             [](const ReceivedRow& row) { return row.checked; }));
}

// Copies the unchecked rows into a new list. With rows A, B (checked), C and a kept row of 2, C is
// appended when one row is already there, so 1 is returned. With nothing checked there is no reset
// and the kept row comes back as given.
int ReceivedListModel::removeChecked(int keptRow) {
    if (checkedCount() == 0) return keptRow;
    int newKeptRow = -1;
    QList<ReceivedRow> kept;
    kept.reserve(rows_.size());
    for (int row = 0; row < rows_.size(); ++row) {
        if (rows_[row].checked) continue;
        if (row == keptRow) newKeptRow = int(kept.size());
        kept.append(rows_[row]);
    }
    // One reset: removing scattered rows one by one would move the tail once per row.
    beginResetModel();
    rows_ = std::move(kept);
    endResetModel();
    return newKeptRow;
}

void ReceivedListModel::markAllSeen() {
    int first = -1;
    int last = -1;
    for (int row = 0; row < rows_.size(); ++row) {
        QString& text = rows_[row].text;
        // Empty texts have no flag to replace, and front() must not be called on them.
        if (text.isEmpty() || text.front() == QLatin1Char('1')) continue;
        text = markedSeen(text);
        if (first < 0) first = row;
        last = row;
    }
    // One signal spans the first to the last changed row. If rows 2 and 7 changed, 3 to 6 are
    // announced as well, which costs a repaint but keeps it to a single signal.
    if (first >= 0) emit dataChanged(index(first), index(last), {Qt::DisplayRole});
}
