#pragma once

#include <QList>
#include <QStringList>
#include <functional>

#include "mail/RecipientReplies.h"
#include "mail/ServerReply.h"

// The two halves of one SMTP transaction, as a delivery drives them.
struct TransactionSteps {
    // Opens a transaction (anything left open is reset) for these recipients and gives the reply
    // to each one's RCPT, in order. A refused sender throws.
    std::function<QList<ServerReply>(const QStringList& recipients)> envelope;
    // Sends the message to the recipients the open transaction accepted, ending it.
    std::function<void()> data;
};

// Delivers one message to `recipients` in as many transactions as the server's limit on
// recipients asks: those it answers "too many recipients" go in a further transaction with the
// same message, until every one is tried. A transaction in which the server takes none of them
// ends the tries: they count as refused, with its line.
// With StopTheSend no data goes out before every recipient is known to be accepted, so the
// transactions before the last one only learn the replies and are sent again once the last one
// is sent; a refusal throws RecipientsRefused with every reply, nothing sent. With
// SendToTheOthers each transaction sends to those it accepted; it throws RecipientsRefused only
// when the server accepted none.
// Gives the reply to each recipient, in order (after a transaction sent again, the later one).
QList<RecipientReply> deliverInTransactions(const QStringList& recipients,
                                            RefusedRecipients refused,
                                            const TransactionSteps& steps);
