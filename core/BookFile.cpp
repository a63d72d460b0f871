/*
 * Reads and writes the address book as line text; saveBookFile merges with the disk under the
 * lock, while writeBookFile replaces the file without looking.
 */
#include "core/BookFile.h"

#include "core/LineText.h"
#include "core/ListMerge.h"

DataFileRead<QStringList> readBookFile(const QString& path) {
    const QByteArray bytes = readDataFileIfAny(path);
    DataFileRead<QStringList> read{readLineText(bytes), std::nullopt};
    // The addresses already read stay in the content, and only whole() throws.
    if (const QString unread = unreadLineTextPart(bytes); !unread.isEmpty())
        read.unread = DataFileError(path, unread, true);
    return read;
}

void writeBookFile(const QString& path, const QStringList& addresses) {
    writeDataFile(path, writeLineText(addresses));
}

void saveBookFile(const QString& path, const QStringList& loaded, const QStringList& addresses) {
    updateDataFile(path, [&](const std::optional<QByteArray>& current) {
        // With no file there is nothing to merge: the full list is written.
        if (!current) return writeLineText(addresses);
        return writeLineText(mergedWithDisk(loaded, addresses, readLineText(*current),
                                            [](const QString& address) { return address; }));
    });
}
