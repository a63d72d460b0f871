#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "mail/MailError.h"

struct ServerReply;

// What the server answered to one recipient of a message.
struct RecipientReply {
    QString address;
    bool accepted = false;
    QString reply;  // the server's line, made safe to show
    bool operator==(const RecipientReply&) const = default;
};

// What a send does when the server refuses some of its recipients.
enum class RefusedRecipients {
    StopTheSend,      // nothing is sent unless every recipient is accepted
    SendToTheOthers,  // the accepted ones get the message
};

// Whom a send delivers to, and what it does about refusals.
struct Delivery {
    RefusedRecipients refused = RefusedRecipients::StopTheSend;
    // The envelope's recipients when they are not every To and BCC recipient of the message (a
    // send repeated for the ones the server accepted before); the header names them all still.
    std::optional<QStringList> recipients;
};

// How a reply to RCPT counts.
enum class RecipientVerdict {
    Accepted,  // 250 only: a 251 (forwarded) was never good enough
    TooMany,   // the transaction holds all the server takes (RFC 5321 4.5.3.1.10): try again
    Refused,
};
RecipientVerdict verdictOf(const ServerReply& reply);

bool anyRefused(const QList<RecipientReply>& replies);
qsizetype acceptedCount(const QList<RecipientReply>& replies);
// "address: the server's line".
QString recipientReplyLine(const RecipientReply& reply);
// One recipientReplyLine a line for each refused recipient, in order.
QStringList refusedRecipientLines(const QList<RecipientReply>& replies);
// "2 of the 5 recipients", "all 5 recipients" or "the recipient": the refused ones counted.
QString refusedCountText(const QList<RecipientReply>& replies);
// "The server refused 2 of the 5 recipients; nothing was sent", without a full stop.
QString nothingSentHeading(const QList<RecipientReply>& replies);

// The server refused recipients and the message went to none: with StopTheSend any refusal,
// with SendToTheOthers the refusal of every one. For a message to one recipient the text is the
// server's line, as for any refusal; otherwise it counts them and names each refused address
// with its line. The server line is that of a lasting (5xx) refusal when there is one.
class RecipientsRefused : public MailError {
public:
    explicit RecipientsRefused(const QList<RecipientReply>& replies);

    // Every recipient, accepted or not, in the envelope's order.
    const QList<RecipientReply>& replies() const { return replies_; }

private:
    QList<RecipientReply> replies_;
};
