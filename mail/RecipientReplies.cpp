/*
 * Sorts one answer to RCPT into accepted, too many or refused, and turns a finished list of
 * answers into the wording of a send that reached nobody. The verdict comes from the reply code
 * and, for 452 and 552, the enhanced status behind it. The list functions build on each other: the
 * count goes into the count text, that into the heading, and RecipientsRefused sets the heading
 * above one line for each refused address. Nothing is kept between calls.
 */
#include "mail/RecipientReplies.h"

#include <QRegularExpression>
#include <algorithm>

#include "mail/ServerReply.h"

namespace {

// The enhanced status code after the reply code ("452 4.5.3 ..." gives "4.5.3", RFC 3463);
// empty when the server gives none.
QByteArray enhancedStatusOf(const QByteArray& line) {
    // The space or hyphen lets the last line and a continuation line of a reply match alike.
    static const QRegularExpression status(
        QStringLiteral("^\\d{3}[ -](\\d\\.\\d{1,3}\\.\\d{1,3})\\b"));
    return status.match(QString::fromLatin1(line)).captured(1).toLatin1();
}

QString refusalText(const QList<RecipientReply>& replies) {
    if (replies.size() == 1) return replies.constFirst().reply;
    return nothingSentHeading(replies) + QStringLiteral(":\n") +
           refusedRecipientLines(replies).join(QLatin1Char('\n'));
}

// A lasting refusal decides what a script does next; a passing one only when it is alone.
QString decisiveLine(const QList<RecipientReply>& replies) {
    // Stays null until a refusal is met, so with no refusal in the list the result is null.
    QString first;
    for (const RecipientReply& reply : replies) {
        if (reply.accepted) continue;
        // Whatever does not start with 4 counts as lasting: 450 then 550 gives the 550 line, 450
        // then 451 the 450 line.
        if (!reply.reply.startsWith(QLatin1Char('4'))) return reply.reply;
        if (first.isNull()) first = reply.reply;
    }
    return first;
}

}  // namespace

RecipientVerdict verdictOf(const ServerReply& reply) {
    if (reply.code == 250) return RecipientVerdict::Accepted;
    // 552 is the old code of the same condition; it counts only with its enhanced status.
    const QByteArray status = enhancedStatusOf(reply.lastLine());
    // A bare 452 counts as too many, but "452 4.2.2" names another condition and falls through to
    // Refused.
    if ((reply.code == 452 && (status.isEmpty() || status == "4.5.3")) ||
        (reply.code == 552 && status == "5.5.3"))
        return RecipientVerdict::TooMany;
    return RecipientVerdict::Refused;
}

bool anyRefused(const QList<RecipientReply>& replies) {
    return acceptedCount(replies) < replies.size();
}

qsizetype acceptedCount(const QList<RecipientReply>& replies) {
    return std::count_if(replies.begin(), replies.end(),
                         [](const RecipientReply& reply) { return reply.accepted; });
}

QString recipientReplyLine(const RecipientReply& reply) {
    return reply.address + QStringLiteral(": ") + reply.reply;
}

QStringList refusedRecipientLines(const QList<RecipientReply>& replies) {
    QStringList lines;
    for (const RecipientReply& reply : replies)
        if (!reply.accepted) lines << recipientReplyLine(reply);
    return lines;
}

QString refusedCountText(const QList<RecipientReply>& replies) {
    const qsizetype refused = replies.size() - acceptedCount(replies);
    if (replies.size() == 1 && refused == 1) return QStringLiteral("the recipient");
    if (refused == replies.size()) return QStringLiteral("all %1 recipients").arg(refused);
    return QStringLiteral("%1 of the %2 recipients").arg(refused).arg(replies.size());
}

QString nothingSentHeading(const QList<RecipientReply>& replies) {
    return QStringLiteral("The server refused %1; nothing was sent").arg(refusedCountText(replies));
}

RecipientsRefused::RecipientsRefused(const QList<RecipientReply>& replies)
    : MailError(refusalText(replies), decisiveLine(replies), MailFailure::RecipientsRefused),
      replies_(replies) {}
