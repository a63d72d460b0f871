#include "mail/ListDelivery.h"

namespace {

QStringList addressesAt(const QStringList& recipients, const QList<qsizetype>& indices) {
    QStringList addresses;
    for (const qsizetype i : indices) addresses << recipients[i];
    return addresses;
}

}  // namespace

QList<RecipientReply> deliverInTransactions(const QStringList& recipients,
                                            RefusedRecipients refused,
                                            const TransactionSteps& steps) {
    if (recipients.isEmpty()) {
        // Nothing to judge: the server has its say on a message without a recipient.
        steps.envelope({});
        steps.data();
        return {};
    }
    const bool allOrNothing = refused == RefusedRecipients::StopTheSend;
    QList<RecipientReply> replies(recipients.size());
    QList<qsizetype> pending;
    for (qsizetype i = 0; i < recipients.size(); ++i) {
        replies[i].address = recipients[i];
        pending << i;
    }
    QList<qsizetype> heldBack;  // accepted in a transaction that sent nothing
    bool refusedAny = false;
    bool sentAny = false;
    while (!pending.isEmpty()) {
        const QList<ServerReply> answers = steps.envelope(addressesAt(recipients, pending));
        QList<qsizetype> accepted;
        QList<qsizetype> deferred;
        for (qsizetype k = 0; k < pending.size(); ++k) {
            RecipientReply& reply = replies[pending[k]];
            reply.reply = textFromServer(answers[k].lastLine());
            switch (verdictOf(answers[k])) {
                case RecipientVerdict::Accepted:
                    reply.accepted = true;
                    accepted << pending[k];
                    break;
                case RecipientVerdict::TooMany:
                    deferred << pending[k];
                    break;
                case RecipientVerdict::Refused:
                    refusedAny = true;
                    break;
            }
        }
        // A server that takes not one more would defer them for ever.
        if (accepted.isEmpty() && !deferred.isEmpty()) {
            refusedAny = true;
            deferred.clear();
        }
        if (!accepted.isEmpty() && (!allOrNothing || (!refusedAny && deferred.isEmpty()))) {
            steps.data();
            sentAny = true;
        } else {
            heldBack << accepted;
        }
        pending = deferred;
    }
    if (!sentAny || (allOrNothing && refusedAny)) throw RecipientsRefused(replies);
    if (!heldBack.isEmpty()) {
        // Every recipient was accepted; those of the earlier transactions still wait for it.
        QList<RecipientReply> again;
        try {
            again = deliverInTransactions(addressesAt(recipients, heldBack),
                                          RefusedRecipients::SendToTheOthers, steps);
        } catch (const RecipientsRefused& refusal) {
            again = refusal.replies();  // the last transaction's recipients have it all the same
        }
        for (qsizetype k = 0; k < heldBack.size(); ++k) replies[heldBack[k]] = again[k];
    }
    return replies;
}
