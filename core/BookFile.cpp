#include "core/BookFile.h"

#include "core/LineText.h"

DataFileRead<QStringList> readBookFile(const QString& path) {
    const QByteArray bytes = readDataFileIfAny(path);
    DataFileRead<QStringList> read{readLineText(bytes), std::nullopt};
    if (const QString unread = unreadLineTextPart(bytes); !unread.isEmpty())
        read.unread = DataFileError(path, unread, true);
    return read;
}

void writeBookFile(const QString& path, const QStringList& addresses) {
    writeDataFile(path, writeLineText(addresses));
}
