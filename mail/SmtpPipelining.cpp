/*
 * Sends a list of SMTP commands and returns their replies in the same order, either one at a time
 * or with several unanswered at once. Both ways judge a reply by its command's acceptedCode and
 * end in failWithReply on a refusal.
 */
#include "mail/SmtpPipelining.h"

#include <optional>

#include "mail/LineTransport.h"

namespace {

bool accepts(const SmtpCommand& command, const ServerReply& reply) {
    return command.acceptedCode == SmtpCommand::kAnyReply || reply.code == command.acceptedCode;
}

}  // namespace

QList<ServerReply> sendInTurn(LineTransport& transport, const QList<SmtpCommand>& commands) {
    QList<ServerReply> replies;
    for (const SmtpCommand& command : commands) {
        transport.writeLine(command.line);
        replies.append(readReply(transport));
        if (!accepts(command, replies.constLast())) failWithReply(replies.constLast());
    }
    return replies;
}

QList<ServerReply> sendPipelined(LineTransport& transport, const QList<SmtpCommand>& commands,
                                 WindowLimits limits) {
    PipelineWindow<qsizetype> window(limits);
    qsizetype next = 0;
    QList<ServerReply> replies;
    std::optional<ServerReply> refusal;
    while (next < commands.size() || !window.isEmpty()) {
        if (!refusal && window.wantsMore()) {
            QList<QByteArray> batch;
            while (next < commands.size() && window.admit(next, commands[next].line, batch)) ++next;
            if (!batch.isEmpty()) transport.writeLines(batch);
        }
        // The window hands back the index of the oldest unanswered command, which is the one the
        // next reply belongs to.
        const qsizetype answered = window.takeOldest();
        replies.append(readReply(transport));
        if (!refusal && !accepts(commands[answered], replies.constLast())) {
            refusal = replies.constLast();
            // Stops further sending while the loop drains the window: with five commands sent and
            // the second refused, three more replies are read before the throw, so none is left
            // for a later command.
            next = commands.size();
        }
    }
    if (refusal) failWithReply(*refusal);
    return replies;
}
