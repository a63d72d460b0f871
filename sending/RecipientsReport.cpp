/*
 * Words the outcome of a send in which the server refused some recipients, and picks the refused
 * entries out of the composer's list. The counts come from the replies, one per recipient, so
 * accepted and refused add up to the total.
 */
#include "sending/RecipientsReport.h"

#include <QSet>

#include "mail/AddressItem.h"
#include "sending/VelkinMessage.h"

namespace {

// A box taller than the screen hides its buttons; the report lists every one.
constexpr qsizetype kQuestionLines = 10;

}  // namespace

QString sentToSomeHeading(const QList<RecipientReply>& replies) {
    return QStringLiteral("The velkin was sent to %1 of the %2 recipients; the server refused %3")
        .arg(acceptedCount(replies))
        .arg(replies.size())
        .arg(replies.size() - acceptedCount(replies));
}

QString sendToOthersQuestion(const QList<RecipientReply>& replies) {
    QStringList lines = refusedRecipientLines(replies);
    if (lines.size() > kQuestionLines) {
        // With 13 refused lines, ten are kept and "and 3 more" follows; with exactly ten, nothing
        // is cut.
        const qsizetype more = lines.size() - kQuestionLines;
        lines.resize(kQuestionLines);
        lines << QStringLiteral("and %1 more").arg(more);
    }
    const qsizetype others = acceptedCount(replies);
    return QStringLiteral("The server refused %1:\n").arg(refusedCountText(replies)) +
           lines.join(QLatin1Char('\n')) +
           (others == 1 ? QStringLiteral("\n\nSend to the 1 other?")
                        : QStringLiteral("\n\nSend to the %1 others?").arg(others));
}

QStringList refusedListEntries(const QStringList& entries, const QList<RecipientReply>& replies) {
    QSet<QString> refused;
    QSet<QString> accepted;
    for (const RecipientReply& reply : replies)
        (reply.accepted ? accepted : refused) << reply.address;
    QStringList taken;
    for (const QString& entry : entries) {
        // Entries are reduced to an address by the same recipientOf that builds the message, so
        // typed blanks around an entry do not spoil the match.
        const QString address = recipientOf(entry).address;
        if (refused.contains(address) && !accepted.contains(address)) taken << entry;
    }
    return taken;
}
