/*
 * Takes a mailto: link apart into recipients and a subject. The text before the "?" gives the
 * first recipients, then the fields after it are handled in order, address fields adding to the
 * same list. Fields are cut at their separators while still encoded and only then decoded, so an
 * encoded "&" or "=" stays part of its value. Fields of other names are ignored.
 */
#include "core/MailtoLink.h"

#include <QByteArray>

namespace {

const QString kScheme = QStringLiteral("mailto:");
const QString kVelkinPrefix = QStringLiteral("[T] ");

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding as UTF-8; a "%" not followed by two hexadecimal digits stays as written.
QString decoded(const QString& part) {
    const QByteArray bytes = part.toUtf8();
    QByteArray plain;
    plain.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Both digits must lie inside the text, so a "%4" at the very end is copied as written.
        // "%41" gives 4 * 16 + 1 = 65, the letter A.
        const int high = bytes[i] == '%' && i + 2 < bytes.size() ? hexValue(bytes[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(bytes[i + 2]) : -1;
        if (low >= 0) {
            plain += char(high * 16 + low);
            i += 2;
        } else {
            plain += bytes[i];
        }
    }
    // Decoded once all bytes are gathered, since one character may span several escapes: "%C3%A9"
    // is a single é.
    QString text = QString::fromUtf8(plain);
    // Done after decoding, so that escaped breaks are caught too: "%0D%0A" becomes two blanks.
    for (QChar& c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0)) c = QLatin1Char(' ');
    return text;
}

// Splits an address list at its commas, but not at one inside a quoted local part
// ("a,b"@example.org), where a backslash also quotes the character after it.
QStringList splitAddresses(const QString& list) {
    QStringList addresses;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QChar c = list[i];
        if (c == QLatin1Char(',') && !quoted) {
            addresses << current;
            current.clear();
            continue;
        }
        current += c;
        // Taking the next character along here keeps an escaped quote from ending the quoted part,
        // and a comma after it from splitting the address.
        if (quoted && c == QLatin1Char('\\') && i + 1 < list.size())
            current += list[++i];
        else if (c == QLatin1Char('"'))
            quoted = !quoted;
    }
    addresses << current;
    return addresses;
}

void addRecipients(const QString& list, QStringList& recipients) {
    for (const QString& address : splitAddresses(list)) {
        const QString trimmed = address.trimmed();
        // Drops the empty pieces that an empty list or doubled commas leave. Repetitions are found
        // by exact comparison, across all the address fields.
        if (!trimmed.isEmpty() && !recipients.contains(trimmed)) recipients << trimmed;
    }
}

}  // namespace

std::optional<MailtoLink> readMailtoLink(const QString& link) {
    if (!link.startsWith(kScheme, Qt::CaseInsensitive)) return std::nullopt;
    // The scheme has no fragment (RFC 6068 section 2): whatever follows a "#" is not the link's.
    const QString rest = link.mid(kScheme.size()).section(QLatin1Char('#'), 0, 0);
    const qsizetype question = rest.indexOf(QLatin1Char('?'));

    MailtoLink result;
    // Without a "?" the index is -1, and left(-1) returns the whole text.
    addRecipients(decoded(rest.left(question)), result.recipients);
    if (question < 0) return result;
    bool subjectSeen = false;
    for (const QString& field : rest.mid(question + 1).split(QLatin1Char('&'))) {
        const qsizetype equals = field.indexOf(QLatin1Char('='));
        if (equals < 0) continue;
        const QString name = decoded(field.left(equals)).toLower();
        // Cut at the first "=" only, so "subject=a=b" has the value "a=b".
        const QString value = decoded(field.mid(equals + 1));
        if (name == QLatin1String("to") || name == QLatin1String("cc") ||
            name == QLatin1String("bcc")) {
            addRecipients(value, result.recipients);
        } else if (name == QLatin1String("subject") && !subjectSeen) {
            // The first subject counts even when it is empty; later ones are ignored.
            subjectSeen = true;
            result.subject =
                value.startsWith(kVelkinPrefix) ? value.mid(kVelkinPrefix.size()) : value;
        }
    }
    return result;
}
