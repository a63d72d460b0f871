#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/DataFile.h"

struct ReceivedRow {
    QString text;
    bool checked = false;
    bool operator==(const ReceivedRow&) const = default;
};

// Binary records: check mark, 3 padding bytes, little-endian signed 32-bit length, text bytes.
// A head whose length does not fit is skipped (the next head is looked for right after it),
// a text ends at its first NUL byte, and a last fragment too short for a record is dropped:
// the format's own rules, so none of them is taken as damage.
QList<ReceivedRow> readReceivedList(const QByteArray& bytes);
QByteArray writeReceivedList(const QList<ReceivedRow>& rows);

// Saved "*.kbo" lists: one row per line, CR LF after each; check marks not stored.
QStringList readSavedList(const QByteArray& bytes);
QByteArray writeSavedList(const QStringList& rows);

// The received list file. Both throw DataFileError, the reading only when the file cannot be
// read (a missing one included).
QList<ReceivedRow> readReceivedListFile(const QString& path);
void writeReceivedListFile(const QString& path, const QList<ReceivedRow>& rows);

// A saved list file; throws DataFileError when it cannot be read.
QStringList readSavedListFile(const QString& path);
