#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct ReceivedRow {
    QString text;
    bool checked = false;
    bool operator==(const ReceivedRow&) const = default;
};

// Binary records: check mark, 3 padding bytes, little-endian signed 32-bit length, text bytes.
QList<ReceivedRow> readReceivedList(const QByteArray& bytes);
QByteArray writeReceivedList(const QList<ReceivedRow>& rows);

// Saved "*.kbo" lists: one row per line, CR LF after each; check marks not stored.
QStringList readSavedList(const QByteArray& bytes);
QByteArray writeSavedList(const QStringList& rows);
