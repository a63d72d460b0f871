#include "receiving/SharedReceivedList.h"

#include "core/ListMerge.h"
#include "receiving/ReceivedListModel.h"

namespace {

QList<ReceivedRow> rowsOf(const QString& path, const QByteArray& bytes) {
    const ReceivedListRead read = readReceivedList(bytes);
    if (!read.damage.isEmpty()) throw DataFileError(path, read.damage);
    return read.rows;
}

}  // namespace

void addToReceivedListFile(const QString& path, const QStringList& entries) {
    updateDataFile(path, [&](const std::optional<QByteArray>& current) {
        ReceivedListModel list;
        if (current) list.setRows(rowsOf(path, *current));
        list.markAllSeen();
        list.addAll(entries);
        return writeReceivedList(list.rows());
    });
}

void saveReceivedListFile(const QString& path, const QList<ReceivedRow>& loaded,
                          const QList<ReceivedRow>& rows) {
    updateDataFile(path, [&](const std::optional<QByteArray>& current) {
        if (!current) return writeReceivedList(rows);
        return writeReceivedList(
            mergedWithDisk(loaded, rows, rowsOf(path, *current),
                           [](const ReceivedRow& row) { return row.text.mid(1); }));
    });
}
