/*
 * Turns the received list's binary records into rows and back, and does the same for saved lists
 * kept as plain lines. Parsing and building work on byte arrays alone, and thin wrappers join them
 * to the whole-file reading and writing of the data file helpers. Check marks survive only in the
 * binary form.
 */
#include "receiving/ReceivedListFile.h"

#include <QtEndian>
#include <cstring>

#include "core/LineText.h"
#include "core/StoredText.h"

namespace {

// Check mark, three padding bytes, then the text's length.
constexpr qsizetype kHeadSize = 8;

}  // namespace

QList<ReceivedRow> readReceivedList(const QByteArray& bytes) {
    QList<ReceivedRow> rows;
    const char* data = bytes.constData();
    qsizetype pos = 0;
    while (bytes.size() - pos >= kHeadSize) {
        const qint32 length = qFromLittleEndian<qint32>(data + pos + 4);
        // The loop condition keeps this at or below the size, so the room left, computed by
        // subtraction, is never negative and cannot overflow.
        const qsizetype textStart = pos + kHeadSize;
        // A length that does not fit what is left is no record: look for a head right after.
        if (length < 0 || length > bytes.size() - textStart) {
            pos = textStart;
            continue;
        }
        QByteArrayView text(data + textStart, length);
        if (const void* nul = std::memchr(text.data(), 0, size_t(length)))
            text.truncate(static_cast<const char*>(nul) - text.data());
        rows.append(ReceivedRow{decodeStoredText(text), data[pos] != 0});
        // Steps by the stored length, not by the text as cut: with length 10 and a NUL at offset 4
        // the text has 4 bytes, yet the next head lies 10 bytes on.
        pos = textStart + length;
    }
    return rows;
}

QByteArray writeReceivedList(const QList<ReceivedRow>& rows) {
    qsizetype characters = 0;
    for (const ReceivedRow& row : rows) characters += row.text.size();
    QByteArray bytes;
    bytes.reserve(rows.size() * kHeadSize + characters);  // exact for ASCII texts
    for (const ReceivedRow& row : rows) {
        // Encoded before the head is built, as the stored length counts UTF-8 bytes, not
        // characters.
        const QByteArray text = row.text.toUtf8();
        char head[kHeadSize] = {row.checked ? char(1) : char(0), 0, 0, 0};
        qToLittleEndian<qint32>(qint32(text.size()), head + 4);
        bytes.append(head, kHeadSize);
        bytes += text;
    }
    return bytes;
}

QStringList readSavedList(const QByteArray& bytes) {
    return readLineText(bytes);
}

QByteArray writeSavedList(const QStringList& rows) {
    return writeLineText(rows);
}

QList<ReceivedRow> readReceivedListFile(const QString& path) {
    return readReceivedList(readDataFileBytes(path));
}

void writeReceivedListFile(const QString& path, const QList<ReceivedRow>& rows) {
    writeDataFile(path, writeReceivedList(rows));
}

QStringList readSavedListFile(const QString& path) {
    return readSavedList(readDataFileBytes(path));
}
