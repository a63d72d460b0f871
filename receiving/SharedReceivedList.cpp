/*
 * Both functions compute the new file content inside updateDataFile's callback, from the bytes
 * handed to it, which are unset when there is no file.
 */
#include "receiving/SharedReceivedList.h"

#include "core/ListMerge.h"
#include "receiving/ReceivedListModel.h"

void addToReceivedListFile(const QString& path, const QStringList& entries) {
    updateDataFile(path, [&](const std::optional<QByteArray>& current) {
        ReceivedListModel list;
        if (current) list.setRows(readReceivedList(*current));
        // Runs before addAll, so that only the rows from disk lose their unseen state.
        list.markAllSeen();
        list.addAll(entries);
        return writeReceivedList(list.rows());
    });
}

void saveReceivedListFile(const QString& path, const QList<ReceivedRow>& loaded,
                          const QList<ReceivedRow>& rows) {
    updateDataFile(path, [&](const std::optional<QByteArray>& current) {
        // With no file there is nothing to merge, so `loaded` plays no part.
        if (!current) return writeReceivedList(rows);
        return writeReceivedList(
            mergedWithDisk(loaded, rows, readReceivedList(*current),
                           [](const ReceivedRow& row) { return row.text.mid(1); }));
    });
}
