#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class LineTransport;

// One server reply, read once and then branched on.
struct ServerReply {
    // The number from the last line: 1 for "+OK", 0 for "-ERR", else its first three digits
    // (0 when they are not digits).
    int code = 0;
    QList<QByteArray> lines;  // trimmed, never empty

    const QByteArray& lastLine() const { return lines.constLast(); }
};

// Removes blanks and control characters at both ends.
QByteArray trimmedReplyLine(const QByteArray& line);
int replyCode(const QByteArray& lastLine);
// Whether a reply that began with `first` goes on after `line` (RFC 5321 4.2.1 multi-line form).
bool replyGoesOn(const QByteArray& first, const QByteArray& line);
// Reads one reply; empty lines are skipped. Throws MailError on network failures and on a
// reply longer than kMaxReplyLines.
ServerReply readReply(LineTransport& transport);
// The authentication mechanisms an extension greeting offers (upper case).
QStringList offeredMechanismsOf(const ServerReply& ehloReply);
// Whether an extension greeting lists the extension `keyword` (upper case), with or without
// parameters.
bool offersExtension(const ServerReply& ehloReply, const QByteArray& keyword);

// Received bytes as text: UTF-8 when valid, else Latin-1.
QString textOfBytes(const QByteArray& bytes);
// A server's bytes as text for the user: UTF-8 when valid, else Latin-1; control characters
// become blanks and a long line is cut (followed by cutMark()) so a hostile line cannot shape
// or fill the message box.
QString textFromServer(const QByteArray& bytes);
// What follows a server's text that was cut for display.
QString cutMark();
// Fails with the reply's last line as the user's text.
[[noreturn]] void failWithReply(const ServerReply& reply);
