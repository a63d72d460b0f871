/*
 * Converts between the bytes of a line text and its lines. Reading splits the raw bytes first and
 * decodes each line by itself afterwards; a separate check tells whether text lies beyond the NUL
 * where that split stops.
 */
#include "core/LineText.h"

#include <algorithm>

QList<QByteArray> splitLineText(const QByteArray& bytes) {
    const qsizetype nul = bytes.indexOf('\0');
    const qsizetype end = nul < 0 ? bytes.size() : nul;
    QList<QByteArray> lines;
    qsizetype pos = 0;
    while (pos < end) {
        const qsizetype start = pos;
        while (pos < end && bytes[pos] != '\r' && bytes[pos] != '\n') ++pos;
        // Appended even when empty, so "a\r\n\nb" gives "a", "" and "b". After a final break pos
        // equals end and the loop stops without another line.
        lines.append(bytes.mid(start, pos - start));
        // One CR and then one LF close the line, so LF CR is two breaks.
        if (pos < end && bytes[pos] == '\r') ++pos;
        if (pos < end && bytes[pos] == '\n') ++pos;
    }
    return lines;
}

QString unreadLineTextPart(const QByteArray& bytes) {
    const qsizetype nul = bytes.indexOf('\0');
    if (nul < 0) return {};
    const auto carriesNoText = [](char byte) {
        return byte == '\0' || byte == '\r' || byte == '\n';
    };
    // The NUL itself passes the test, so a file merely padded with NULs reports nothing. "ab",
    // NUL, CR, LF, "c" does report: byte 2 and 4 bytes.
    if (std::all_of(bytes.cbegin() + nul, bytes.cend(), carriesNoText)) return {};
    return QStringLiteral(
               "a NUL byte at byte %1 ends the text; the %2 bytes from there on were "
               "not read")
        .arg(nul)
        .arg(bytes.size() - nul);
}

QStringList readLineText(const QByteArray& bytes) {
    QStringList lines;
    for (const QByteArray& line : splitLineText(bytes)) lines.append(decodeStoredText(line));
    return lines;
}

QByteArray writeLineText(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}
