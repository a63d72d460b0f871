#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include "mail/AddressItem.h"

// The three values the program takes from a received header.
struct HeaderFields {
    QString subject;
    AddressItem from;
    QDateTime date;  // local time; the date-time zero (30 Dec 1899 00:00) shifted by the offset
                     // when unreadable
};

// The value of a header (continuation lines joined), or empty when absent.
QByteArray headerValue(const QList<QByteArray>& lines, const QByteArray& name);
// Decodes RFC 2047 encoded words (Q and B) with every charset the platform converts.
QString decodeEncodedWords(const QByteArray& value);
// Reads a Date header value into local time, given the local offset from UTC in seconds.
QDateTime readDate(const QByteArray& value, int localUtcOffsetSeconds);
HeaderFields deriveHeaderFields(const QList<QByteArray>& lines, int localUtcOffsetSeconds);
