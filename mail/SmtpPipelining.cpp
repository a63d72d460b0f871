#include "mail/SmtpPipelining.h"

#include <optional>

#include "mail/LineTransport.h"
#include "mail/ServerReply.h"

namespace {

bool accepts(const SmtpCommand& command, const ServerReply& reply) {
    return command.acceptedCode == SmtpCommand::kAnyReply || reply.code == command.acceptedCode;
}

}  // namespace

void sendInTurn(LineTransport& transport, const QList<SmtpCommand>& commands) {
    for (const SmtpCommand& command : commands) {
        transport.writeLine(command.line);
        const ServerReply reply = readReply(transport);
        if (!accepts(command, reply)) failWithReply(reply);
    }
}

void sendPipelined(LineTransport& transport, const QList<SmtpCommand>& commands,
                   WindowLimits limits) {
    PipelineWindow<qsizetype> window(limits);
    qsizetype next = 0;
    std::optional<ServerReply> refusal;
    while (next < commands.size() || !window.isEmpty()) {
        if (!refusal && window.wantsMore()) {
            QList<QByteArray> batch;
            while (next < commands.size() && window.admit(next, commands[next].line, batch)) ++next;
            if (!batch.isEmpty()) transport.writeLines(batch);
        }
        const qsizetype answered = window.takeOldest();
        ServerReply reply = readReply(transport);
        if (!refusal && !accepts(commands[answered], reply)) {
            refusal = std::move(reply);
            next = commands.size();
        }
    }
    if (refusal) failWithReply(*refusal);
}
