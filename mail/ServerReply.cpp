/*
 * Reads SMTP and POP3 status replies from a LineTransport and interprets them. readReply trims
 * each line, lets replyGoesOn decide where the reply ends and takes the code from the last line;
 * offeredMechanismsOf and offersExtension then search the later lines of an extension greeting.
 * Server bytes meant for the user pass through textFromServer, which failWithReply uses for its
 * MailError.
 */
#include "mail/ServerReply.h"

#include <QStringDecoder>

#include "mail/LineTransport.h"
#include "mail/MailError.h"
#include "mail/MailLimits.h"
#include "mail/MailTexts.h"

namespace {

bool isBlankOrControl(char c) {
    return uchar(c) <= 32;
}

bool startsWithIgnoringCase(const QByteArray& text, const char* prefix) {
    return text.left(qsizetype(qstrlen(prefix))).compare(prefix, Qt::CaseInsensitive) == 0;
}

}  // namespace

QByteArray trimmedReplyLine(const QByteArray& line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isBlankOrControl(line[begin])) ++begin;
    while (end > begin && isBlankOrControl(line[end - 1])) --end;
    return line.mid(begin, end - begin);
}

int replyCode(const QByteArray& lastLine) {
    if (startsWithIgnoringCase(lastLine, "+OK")) return 1;
    if (startsWithIgnoringCase(lastLine, "-ERR")) return 0;
    const QByteArray digits = lastLine.left(3);
    if (digits.isEmpty()) return 0;
    for (const char c : digits)
        if (c < '0' || c > '9') return 0;
    return digits.toInt();
}

// After a first line "250-a", the line "250-b" goes on and "250 c" ends the reply. A line under
// four bytes ends it too, because trimming turns a closing "250 " into "250".
bool replyGoesOn(const QByteArray& first, const QByteArray& line) {
    if (first.size() < 4 || first[3] != '-') return false;
    if (line.size() < 4) return false;
    return line.left(4).compare(first.left(3) + ' ', Qt::CaseInsensitive) != 0;
}

ServerReply readReply(LineTransport& transport) {
    ServerReply reply;
    for (int read = 0;; ++read) {
        // Skipped empty lines count as well, so a server sending nothing else cannot keep the loop
        // running.
        if (read >= kMaxReplyLines) {
            transport.close();  // the rest of the reply would be taken for later ones
            throw MailError(replyTooLongText());
        }
        const QByteArray line = trimmedReplyLine(transport.readLine());
        if (line.isEmpty()) continue;
        reply.lines.append(line);
        if (!replyGoesOn(reply.lines.constFirst(), line)) break;
    }
    reply.code = replyCode(reply.lastLine());
    return reply;
}

QStringList offeredMechanismsOf(const ServerReply& ehloReply) {
    QStringList mechanisms;
    for (qsizetype i = 1; i < ehloReply.lines.size(); ++i) {
        const QByteArray line = ehloReply.lines[i].toUpper();
        // In "250-AUTH LOGIN PLAIN" the keyword starts at offset 4, the separator is at 8 and the
        // names start at 9; "250-AUTH=LOGIN" is accepted too.
        if (line.size() < 9 || line.mid(4, 4) != "AUTH") continue;
        if (line[8] != ' ' && line[8] != '=') continue;
        for (const QByteArray& name : line.mid(9).split(' '))
            if (!name.isEmpty()) mechanisms.append(QString::fromLatin1(name));
    }
    return mechanisms;
}

bool offersExtension(const ServerReply& ehloReply, const QByteArray& keyword) {
    // The first line greets; each later one is "250-" or "250 ", the keyword, its parameters.
    for (qsizetype i = 1; i < ehloReply.lines.size(); ++i) {
        const QByteArray line = ehloReply.lines[i].mid(4).toUpper();
        if (line.split(' ').constFirst() == keyword) return true;
    }
    return false;
}

QString textOfBytes(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end an error instead of input held back for a next
    // call: the bytes 63 61 66 E9 fail as UTF-8 and become "café" in Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

QString cutMark() {
    return QStringLiteral("… (cut)");
}

QString textFromServer(const QByteArray& bytes) {
    QString text = textOfBytes(bytes);
    if (text.size() > kMaxShownServerCharacters) {
        // A surrogate pair is never split.
        const qsizetype cut = text[kMaxShownServerCharacters - 1].isHighSurrogate()
                                  ? kMaxShownServerCharacters - 1
                                  : kMaxShownServerCharacters;
        text = text.left(cut) + cutMark();
    }
    // One blank replaces each control character, line breaks and tabs included, so the length set
    // by the cut stays.
    for (QChar& c : text)
        if (c.unicode() < 32 || c.unicode() == 127) c = QLatin1Char(' ');
    return text;
}

void failWithReply(const ServerReply& reply) {
    const QString text = textFromServer(reply.lastLine());
    throw MailError(text, text);
}
