#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// A received entry: state flag, sort key, then tab-separated sender, date and subject.
QString entryField(const QString& entry, int n);
int fieldCount(const QString& entry);
// What a screen reader says of an entry: what its row shows (sender, date, subject and any
// further field), separated by commas, then "new" for an unseen entry (shown in bold). The
// state flag and the sort key, which no column shows, are left out.
QString spokenEntry(const QString& entry);
// "1" in place of any first character other than "1"; empty stays empty.
QString markedSeen(const QString& entry);
// The separator a date or time format puts between its fields: its first character that is
// neither a letter, a blank nor quoted text; `fallback` when there is none.
QChar formatSeparator(const QString& format, QChar fallback);
// The system locale's, from its short formats: "/" and ":" when they show none.
QChar systemDateSeparator();
QChar systemTimeSeparator();
// The date is shown "dd/mm/yyyy hh:mm" with these separators in place of "/" and ":".
QString makeReceivedEntry(const QDateTime& date, const QString& sender, const QString& subject,
                          QChar dateSeparator = systemDateSeparator(),
                          QChar timeSeparator = systemTimeSeparator());
