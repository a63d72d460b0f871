#pragma once

#include <QByteArray>
#include <QList>

#include "mail/PipelineWindow.h"
#include "mail/ServerReply.h"

class LineTransport;

// An SMTP command and the reply code that lets the dialogue go on; kAnyReply leaves the reply
// to the caller, as for each recipient, whose refusal does not end the envelope.
struct SmtpCommand {
    static constexpr int kAnyReply = -1;

    QByteArray line;
    int acceptedCode = kAnyReply;
};

// An envelope command is 10 bytes plus an address of at most 256 (RFC 5321 4.5.3.1.3): the
// bytes keep the unanswered commands within the sockets' buffers, the count bounds the replies
// owed.
inline constexpr WindowLimits kSmtpWindow{256, 4096};

// Sends the commands one by one, each after the reply to the one before, and gives every reply
// in order. A reply not accepted by a command that names its code throws MailError with its
// last line, and nothing more is sent.
QList<ServerReply> sendInTurn(LineTransport& transport, const QList<SmtpCommand>& commands);

// The same commands to a server that offers PIPELINING (RFC 2920): they go out in batches
// within `limits`, the replies are read in order and every one is judged (RFC 2920 section 3.2).
// After a reply not accepted by a command that names its code nothing more is sent; the replies
// still owed are read, then it throws MailError with that reply's last line. None of the
// commands may be one that must end a group (DATA, QUIT...).
QList<ServerReply> sendPipelined(LineTransport& transport, const QList<SmtpCommand>& commands,
                                 WindowLimits limits = kSmtpWindow);
