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

struct ReceivedListRead {
    QList<ReceivedRow> rows;
    // Empty when every byte was read; else where the reading had to skip or stop, since a
    // save of the rows alone would lose what it could not read.
    QString damage;
};

// Binary records: check mark, 3 padding bytes, little-endian signed 32-bit length, text bytes.
// A head whose length does not fit is skipped (the next head is looked for right after it),
// a text ends at its first NUL byte, and a last fragment too short for a record is dropped.
ReceivedListRead readReceivedList(const QByteArray& bytes);
QByteArray writeReceivedList(const QList<ReceivedRow>& rows);

// Saved "*.kbo" lists: one row per line, CR LF after each; check marks not stored.
QStringList readSavedList(const QByteArray& bytes);
QByteArray writeSavedList(const QStringList& rows);

// The received list file, read as far as it goes (see DataFileRead). Both throw DataFileError,
// the reading also for a missing file.
DataFileRead<QList<ReceivedRow>> readReceivedListFile(const QString& path);
void writeReceivedListFile(const QString& path, const QList<ReceivedRow>& rows);

// A saved list file; throws DataFileError when it cannot be read.
QStringList readSavedListFile(const QString& path);
