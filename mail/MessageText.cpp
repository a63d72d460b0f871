/*
 * Turns an outgoing message into the list of lines to send: headers, one empty line, then the
 * body. Values typed by the user first lose their line breaks in headerSafe, then are encoded for
 * the chosen language, then folded by addHeader. The time and the language are passed in, so
 * messageText reads neither clock nor locale; sendingTimeNow and headerLanguageOf supply them.
 */
#include "mail/MessageText.h"

#include <QLocale>
#include <QRegularExpression>

#include "mail/HeaderEncoding.h"

namespace {

const QString kLibraryText = QStringLiteral("Velkin mail library 1.0");

// A CR, LF or NUL inside a header value would end the line early and let the text add header
// lines of its own; they stand for blanks.
QString headerSafe(QString text) {
    // Each character is replaced singly, so a CR LF pair becomes two blanks.
    for (QChar& c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0)) c = QLatin1Char(' ');
    return text;
}

AddressItem headerSafe(const AddressItem& item) {
    return {headerSafe(item.name), headerSafe(item.address)};
}

QByteArray twoDigits(int n) {
    return QByteArray::number(n).rightJustified(2, '0');
}

// The names are fixed English ones, as mail dates need whatever the locale. The date must be
// valid, since dayOfWeek (1 for Monday) and month are used as indexes after subtracting 1. The
// sign is written apart from the absolute offset: -12600 seconds is 210 minutes and gives "-0330".
QByteArray dateValue(const SendingTime& when) {
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = when.local.date();
    const QTime time = when.local.time();
    const int offsetMinutes = std::abs(when.utcOffsetSeconds) / 60;
    return QByteArray(days[date.dayOfWeek() - 1]) + ", " + QByteArray::number(date.day()) + ' ' +
           months[date.month() - 1] + ' ' + QByteArray::number(date.year()) + ' ' +
           twoDigits(time.hour()) + ':' + twoDigits(time.minute()) + ':' +
           twoDigits(time.second()) + ' ' + (when.utcOffsetSeconds < 0 ? '-' : '+') +
           twoDigits(offsetMinutes / 60) + twoDigits(offsetMinutes % 60);
}

// An empty value leaves the header out, which is how a message without To or mail agent gets no
// such line.
void addHeader(QList<QByteArray>& lines, const char* name, const QByteArray& value) {
    if (!value.isEmpty()) lines += foldHeaderLine(name + QByteArray(": ") + value);
}

}  // namespace

HeaderLanguage headerLanguageOf(const QString& localeName) {
    // "ja_JP.UTF-8" and "ko_KR@euro" name the same languages as "ja_JP" and "ko_KR".
    const QLocale locale(localeName.section(QRegularExpression(QStringLiteral("[.@]")), 0, 0));
    switch (locale.language()) {
        case QLocale::Chinese:
            // Chinese of a territory other than China, such as zh_TW, takes the traditional form.
            return locale.territory() == QLocale::China ? HeaderLanguage::ChineseSimplified
                                                        : HeaderLanguage::ChineseTraditional;
        case QLocale::Japanese:
            return HeaderLanguage::Japanese;
        case QLocale::Korean:
            return HeaderLanguage::Korean;
        default:
            return HeaderLanguage::Other;
    }
}

SendingTime sendingTimeNow() {
    // The clock is read once, so the offset belongs to this very moment even around a daylight
    // saving change.
    const QDateTime now = QDateTime::currentDateTime();
    return {now, now.offsetFromUtc()};
}

// The bcc list is not written to any line, so those recipients stay unseen by the others; delivery
// has to take them from the message itself.
QList<QByteArray> messageText(const OutgoingMessage& message, const SendingTime& when,
                              HeaderLanguage language) {
    QList<QByteArray> to;
    for (const AddressItem& item : message.to) to.append(formatAddress(headerSafe(item), language));
    // The name is put between quotes below, and a quote inside it would end the value early.
    const QString charset = headerSafe(message.charsetName).remove(QLatin1Char('"'));

    QList<QByteArray> lines;
    addHeader(lines, "From", formatAddress(headerSafe(message.sender), language));
    addHeader(lines, "Subject", encodeHeaderText(headerSafe(message.subject), language));
    addHeader(lines, "To", to.join(", "));
    if (!charset.isEmpty())
        addHeader(lines, "Content-Type", "text/plain; charset=\"" + charset.toUtf8() + '"');
    addHeader(lines, "Date", dateValue(when));
    addHeader(lines, "X-Priority", message.priority == Priority::Urgent ? "1" : "3");
    addHeader(lines, "X-Library", kLibraryText.toLatin1());
    addHeader(lines, "X-Mailer", encodeHeaderText(headerSafe(message.mailAgent), language));
    // This first empty entry ends the headers, so a header added after it would become body text.
    // In the body, "a\r\nb" gives two entries and an empty line stays as one empty entry.
    lines.append(QByteArray());
    // Line breaks inside a body line start new lines, so each one is dot-stuffed on its own.
    for (const QString& line : message.body)
        for (const QString& part : line.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
            lines.append(part.toUtf8());
    return lines;
}
