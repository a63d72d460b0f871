#include "mail/HeaderReading.h"

#include <QStringDecoder>
#include <algorithm>
#include <optional>

#include "mail/ServerReply.h"

namespace {

bool isBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

QByteArrayView withoutLeadingBlanks(QByteArrayView text) {
    qsizetype start = 0;
    while (start < text.size() && isBlankOrTab(text[start])) ++start;
    return text.sliced(start);
}

// --- Encoded words (RFC 2047) ---

struct EncodedWord {
    qsizetype end = 0;  // just after its "?="
    QByteArray charset;
    QByteArray bytes;
};

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "_" is a blank and "=XY" a byte; an "=" without two hex digits stands for itself.
QByteArray decodeQ(const QByteArray& text) {
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            bytes += ' ';
        } else if (c == '=' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            bytes += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            bytes += c;
        }
    }
    return bytes;
}

bool isTokenChar(char c) {
    return uchar(c) > 32 && uchar(c) < 127 && c != '?';
}

// The end of a run of token characters starting at `from`.
qsizetype tokenEnd(const QByteArray& value, qsizetype from) {
    while (from < value.size() && isTokenChar(value[from])) ++from;
    return from;
}

// The encoded word starting at `start` ("=?charset?letter?text?="), when it is one and its
// charset is one the platform converts. Neither the charset nor the text may hold a "?" or a
// blank, so each scan stops at the next "?" and every candidate costs only its own length:
// a value full of false starts is still read in linear time.
std::optional<EncodedWord> encodedWordAt(const QByteArray& value, qsizetype start) {
    const qsizetype charsetEnd = tokenEnd(value, start + 2);
    if (charsetEnd == start + 2 || charsetEnd + 2 >= value.size() || value[charsetEnd] != '?' ||
        value[charsetEnd + 2] != '?')
        return std::nullopt;
    const qsizetype textStart = charsetEnd + 3;
    const qsizetype textEnd = tokenEnd(value, textStart);
    if (textEnd + 1 >= value.size() || value[textEnd] != '?' || value[textEnd + 1] != '=')
        return std::nullopt;
    const QByteArray charsetField = value.mid(start + 2, charsetEnd - start - 2);
    const QByteArray text = value.mid(textStart, textEnd - textStart);
    // RFC 2231 5: "charset*language".
    const QByteArray charset = charsetField.first(
        charsetField.contains('*') ? charsetField.indexOf('*') : charsetField.size());
    if (charset.isEmpty() || !QStringDecoder(charset.constData()).isValid()) return std::nullopt;
    const char letter = value[charsetEnd + 1];
    EncodedWord word{textEnd + 2, charset, {}};
    if (letter == 'Q' || letter == 'q') {
        word.bytes = decodeQ(text);
    } else {
        // The padding gives no bytes, so a wrong count of "=" does not spoil the word.
        QByteArray unpadded = text;
        while (unpadded.endsWith('=')) unpadded.chop(1);
        auto decoded =
            QByteArray::fromBase64Encoding(unpadded, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return std::nullopt;
        word.bytes = *decoded;
    }
    return word;
}

QString fromCharset(const QByteArray& charset, const QByteArray& bytes) {
    QStringDecoder decoder(charset.constData());
    return decoder.decode(bytes);
}

bool isWhiteOnly(const QByteArray& text) {
    for (const char c : text)
        if (!isBlankOrTab(c) && c != '\r' && c != '\n') return false;
    return true;
}

// --- Dates ---

// 30 December 1899, 00:00: the date-time of an unreadable Date.
QDateTime dateTimeZero() {
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
}

// Walks a Date value word by word.
class DateCursor {
public:
    explicit DateCursor(QByteArrayView text) : text_(text) {}

    QByteArrayView nextWord() {
        skipBlanks();
        const qsizetype start = pos_;
        while (pos_ < text_.size() && !isBlankOrTab(text_[pos_])) ++pos_;
        return text_.sliced(start, pos_ - start);
    }
    QByteArrayView rest() {
        skipBlanks();
        return text_.sliced(pos_);
    }
    void skipPastFirstBlank() {
        const qsizetype blank = text_.indexOf(' ', pos_);
        pos_ = blank < 0 ? text_.size() : blank + 1;
    }

private:
    void skipBlanks() {
        while (pos_ < text_.size() && isBlankOrTab(text_[pos_])) ++pos_;
    }

    QByteArrayView text_;
    qsizetype pos_ = 0;
};

// A whole number of plain digits; nine at most, so it always fits.
std::optional<int> numberOf(QByteArrayView text) {
    if (text.isEmpty() || text.size() > 9) return std::nullopt;
    int number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

int monthOf(QByteArrayView word) {
    static const char* const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    for (int i = 0; i < 12; ++i)
        if (word.compare(months[i], Qt::CaseInsensitive) == 0) return i + 1;
    return 0;
}

bool startsWithWeekDay(QByteArrayView text) {
    static const char* const days[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
    const QByteArrayView start = text.first(std::min<qsizetype>(text.size(), 3));
    for (const char* day : days)
        if (start.compare(day, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Seconds east of UTC of a "+hhmm" or "-hhmm" zone; names and anything unreadable count as 0.
int zoneOffsetOf(QByteArrayView zone) {
    if (zone.size() <= 4 || (zone[0] != '+' && zone[0] != '-')) return 0;
    const auto hours = numberOf(zone.sliced(1, 2));
    const auto minutes = numberOf(zone.sliced(3, 2));
    if (!hours || !minutes) return 0;
    const int offset = *hours * 3600 + *minutes * 60;
    return zone[0] == '-' ? -offset : offset;
}

// The time of "hh:mm:ss", a missing or unreadable part counting 0; nullopt when out of range.
std::optional<QTime> timeOf(QByteArrayView word) {
    int values[3] = {0, 0, 0};
    qsizetype start = 0;
    for (int i = 0; i < 3 && start <= word.size(); ++i) {
        qsizetype colon = word.indexOf(':', start);
        if (colon < 0) colon = word.size();
        values[i] = numberOf(word.sliced(start, colon - start)).value_or(0);
        start = colon + 1;
    }
    if (values[0] > 23 || values[1] > 59 || values[2] > 59) return std::nullopt;
    return QTime(values[0], values[1], values[2]);
}

struct DateRead {
    QDateTime moment = dateTimeZero();  // as written, in the zone below
    int zoneOffset = 0;
};

DateRead parseDate(QByteArrayView text) {
    DateRead read;
    if (text.isEmpty()) return read;
    DateCursor cursor(text);
    if (startsWithWeekDay(text)) cursor.skipPastFirstBlank();
    const int day = numberOf(cursor.nextWord()).value_or(1);
    const int month = monthOf(cursor.nextWord());
    int year = numberOf(cursor.nextWord()).value_or(1900);
    if (year < 80)
        year += 2000;
    else if (year < 100)
        year += 1900;
    // Four-digit years only: a larger one is no calendar date a message could carry.
    if (year < 1 || year > 9999) return read;
    const QDate date(year, month, day);
    if (!date.isValid()) return read;
    const QByteArrayView rest = cursor.rest();
    std::optional<QTime> time = QTime(0, 0);
    if (rest.contains(':')) time = timeOf(cursor.nextWord());
    if (time) read.moment = QDateTime(date, *time, Qt::UTC);
    read.zoneOffset = zoneOffsetOf(cursor.rest());
    return read;
}

// Line breaks and other control characters in a received value would break the received list's
// lines and its saved files. A tab stays: it opens one more column of the list.
QString displaySafe(QString text) {
    for (QChar& c : text)
        if ((c.unicode() < 32 && c != QLatin1Char('\t')) || c.unicode() == 127)
            c = QLatin1Char(' ');
    return text;
}

}  // namespace

QByteArray headerValue(const QList<QByteArray>& lines, const QByteArray& name) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i];
        // Only a line that starts with the name and its colon can be the one.
        if (line.size() <= name.size() || line[name.size()] != ':' ||
            line.first(name.size()).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        QByteArray value = withoutLeadingBlanks(line.sliced(name.size() + 1)).toByteArray();
        for (++i; i < lines.size() && !lines[i].isEmpty() && isBlankOrTab(lines[i][0]); ++i) {
            if (!value.isEmpty() && !isBlankOrTab(value.back())) value += ' ';
            value += withoutLeadingBlanks(lines[i]);
        }
        return value;
    }
    return {};
}

QString decodeEncodedWords(const QByteArray& value) {
    QString text;
    QByteArray pendingCharset;  // the decoded words not yet converted, all in this charset
    QByteArray pendingBytes;
    const auto flush = [&] {
        if (!pendingCharset.isEmpty()) text += fromCharset(pendingCharset, pendingBytes);
        pendingCharset.clear();
        pendingBytes.clear();
    };
    qsizetype i = 0;
    while (i < value.size()) {
        qsizetype start = value.indexOf("=?", i);
        std::optional<EncodedWord> word;
        while (start >= 0 && !(word = encodedWordAt(value, start)))
            start = value.indexOf("=?", start + 1);
        const QByteArray between = value.mid(i, start < 0 ? -1 : start - i);
        // White space between two decoded words is dropped (RFC 2047 6.2).
        if (!(word && !pendingCharset.isEmpty() && isWhiteOnly(between))) {
            flush();
            text += textOfBytes(between);
        }
        if (!word) break;
        // Adjacent words of one charset are converted together, so a character split
        // between two words comes out whole. Words of the stateful ISO-2022 charsets each
        // return to ASCII (RFC 1468) and are converted one by one.
        if (pendingCharset.compare(word->charset, Qt::CaseInsensitive) != 0 ||
            word->charset.toUpper().startsWith("ISO-2022"))
            flush();
        pendingCharset = word->charset;
        pendingBytes += word->bytes;
        i = word->end;
    }
    flush();
    return text;
}

QDateTime readDate(const QByteArray& value, int localUtcOffsetSeconds) {
    const DateRead read = parseDate(trimmedReplyLine(value));
    const QDateTime local = read.moment.addSecs(qint64(localUtcOffsetSeconds) - read.zoneOffset);
    return QDateTime(local.date(), local.time(), Qt::OffsetFromUTC, localUtcOffsetSeconds);
}

HeaderFields deriveHeaderFields(const QList<QByteArray>& lines, int localUtcOffsetSeconds) {
    HeaderFields fields;
    fields.subject = displaySafe(decodeEncodedWords(headerValue(lines, "Subject")));
    fields.from = addressItemFromText(displaySafe(decodeEncodedWords(headerValue(lines, "From"))));
    fields.date = readDate(headerValue(lines, "Date"), localUtcOffsetSeconds);
    return fields;
}
