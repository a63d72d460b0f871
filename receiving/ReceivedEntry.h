#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// A received entry: state flag, sort key, then tab-separated sender, date and subject.
QString entryField(const QString& entry, int n);
int fieldCount(const QString& entry);
// "1" in place of any first character other than "1"; empty stays empty.
QString markedSeen(const QString& entry);
// dateSeparator and timeSeparator are the locale's ("/" and ":" by default).
QString makeReceivedEntry(const QDateTime& date, const QString& sender, const QString& subject,
                          QChar dateSeparator = QLatin1Char('/'),
                          QChar timeSeparator = QLatin1Char(':'));
