#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

#include "mail/Pop3Answers.h"
#include "mail/ServerReply.h"

class LineTransport;

// The POP3 commands and answers shared by the one-at-a-time and the pipelined header reading.

QByteArray topCommand(int n);     // "TOP n 0": the header alone
QByteArray deleteCommand(int n);  // "DELE n"

// Reads one reply; throws MailError with its last line unless it is "+OK".
ServerReply readOkReply(LineTransport& transport);

// Reads the answer to a TOP command already sent, its header lines into `lines`. False when
// the answer is a refusal, does not end as it should, or the connection fails, with the reason
// in `failure`; never throws. Lines read before a failure stay.
bool readTopAnswer(LineTransport& transport, QList<QByteArray>& lines, QString& failure);

// Once a header reading failed and took the connection with it, throws MailError with its
// reason: the reading of the mailbox ends there (after the caller examined what did arrive of
// that header), whatever count STAT gave.
void stopWhenDisconnected(const LineTransport& transport, bool read, const QString& failure);

// Asks "UIDL" for the whole mailbox of `count` messages (STAT's) and reads the listing: its
// usable lines in the order sent, the others only counted. None when the server refuses the
// command. Throws MailError on a network failure, and on a listing longer than the mailbox
// allows (or than kMaxListedMessages) after closing the connection (the rest of it would be
// taken for later answers).
std::optional<UniqueIdListing> askUniqueIds(LineTransport& transport, int count);

// Asks "CAPA" (RFC 2449): the capability names listed, in upper case; none when the server
// refuses the command. The mechanisms of its "SASL" line go to `saslMechanisms` when given.
// Throws MailError on a network failure, and on a list without end after closing the
// connection (the rest of it would be taken for later answers).
QList<QByteArray> askCapabilities(LineTransport& transport,
                                  QList<QByteArray>* saslMechanisms = nullptr);

// Asks "CAPA" (RFC 2449) and tells whether the server lists PIPELINING. A refusal, an answer
// that cannot be followed or a network failure count as not offered; the latter two leave the
// connection closed, as the next command could not be matched to its answer.
bool offersPipelining(LineTransport& transport);
