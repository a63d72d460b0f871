/*
 * Builds and reads the one-line text entry that stands for a received message. makeReceivedEntry
 * joins a state flag, a sort key and tab-closed fields; entryField and fieldCount take them apart
 * by counting tabs, and spokenEntry and markedSeen rest on that same layout.
 */
#include "receiving/ReceivedEntry.h"

#include <QLocale>

namespace {

constexpr QChar kTab = QLatin1Char('\t');

// Tabs of the entry, leaving out one in the last position: it only closes the last field.
qsizetype innerTabs(const QString& entry) {
    const qsizetype tabs = entry.count(kTab);
    return entry.endsWith(kTab) ? tabs - 1 : tabs;
}

QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

}  // namespace

QString entryField(const QString& entry, int n) {
    // With no tab indexOf gives -1, and left(-1) is the whole entry.
    if (n <= 0) return entry.left(entry.indexOf(kTab));
    // An entry with too few fields comes back whole, not empty.
    if (innerTabs(entry) < n) return entry;
    qsizetype start = 0;
    for (int i = 0; i < n; ++i) start = entry.indexOf(kTab, start) + 1;
    const qsizetype end = entry.indexOf(kTab, start);
    // A last field without a closing tab has end -1, and mid then runs to the end of the text.
    return entry.mid(start, end < 0 ? -1 : end - start);
}

int fieldCount(const QString& entry) {
    return int(innerTabs(entry)) + 1;
}

QString spokenEntry(const QString& entry) {
    if (!entry.contains(kTab)) return entry;
    QStringList shown;
    // Starts at 1 because field 0 holds the flag and sort key, which are not for reading out.
    for (int n = 1; n < fieldCount(entry); ++n) {
        const QString field = entryField(entry, n).trimmed();
        if (!field.isEmpty()) shown << field;
    }
    if (entry.startsWith(QLatin1Char('0'))) shown << QStringLiteral("new");
    return shown.join(QStringLiteral(", "));
}

QString markedSeen(const QString& entry) {
    // Only the first character is replaced, so the sort key and fields keep their positions.
    if (entry.isEmpty() || entry.front() == QLatin1Char('1')) return entry;
    return QLatin1Char('1') + entry.mid(1);
}

// Gives the first character that is no letter, space or quoted text: "dd/MM/yyyy" gives '/', while
// "d 'de' MMMM" has none and gives the fallback.
QChar formatSeparator(const QString& format, QChar fallback) {
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\'')) quoted = !quoted;
        if (quoted || c == QLatin1Char('\'') || c.isLetter() || c.isSpace()) continue;
        return c;
    }
    return fallback;
}

QChar systemDateSeparator() {
    return formatSeparator(QLocale::system().dateFormat(QLocale::ShortFormat), QLatin1Char('/'));
}

QChar systemTimeSeparator() {
    return formatSeparator(QLocale::system().timeFormat(QLocale::ShortFormat), QLatin1Char(':'));
}

QString makeReceivedEntry(const QDateTime& date, const QString& sender, const QString& subject,
                          QChar dateSeparator, QChar timeSeparator) {
    const QDate day = date.date();
    const QTime time = date.time();
    const QString year = QStringLiteral("%1").arg(day.year(), 4, 10, QLatin1Char('0'));
    // Fixed widths, largest unit first, make text order follow time order: 5 March 2024, 09:07
    // becomes "202403050907".
    const QString sortDate = year + twoDigits(day.month()) + twoDigits(day.day()) +
                             twoDigits(time.hour()) + twoDigits(time.minute());
    const QString shownDate = twoDigits(day.day()) + dateSeparator + twoDigits(day.month()) +
                              dateSeparator + year + QLatin1Char(' ') + twoDigits(time.hour()) +
                              timeSeparator + twoDigits(time.minute());
    // The closing tab keeps an empty subject as a field: four tabs, less the last, still make
    // fields 0 to 3.
    return QLatin1Char('0') + sortDate + sender + kTab + sender + kTab + shownDate + kTab +
           subject + kTab;
}
