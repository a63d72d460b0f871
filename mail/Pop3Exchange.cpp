#include "mail/Pop3Exchange.h"

#include <algorithm>

#include "mail/LineTransport.h"
#include "mail/MailError.h"
#include "mail/MailLimits.h"
#include "mail/Pop3Answers.h"

namespace {

constexpr int kPositiveCode = 1;  // "+OK"
// Lines of a listing given room before they come: 2 MiB, taken from the system only as filled.
constexpr int kListingRoom = 1 << 16;

}  // namespace

QByteArray topCommand(int n) {
    return "TOP " + QByteArray::number(n) + " 0";
}

QByteArray deleteCommand(int n) {
    return "DELE " + QByteArray::number(n);
}

ServerReply readOkReply(LineTransport& transport) {
    ServerReply reply = readReply(transport);
    if (reply.code != kPositiveCode) failWithReply(reply);
    return reply;
}

bool readTopAnswer(LineTransport& transport, QList<QByteArray>& lines, QString& failure) {
    try {
        readOkReply(transport);
        TopAnswerReader reader(lines);
        for (;;) {
            switch (reader.feed(transport.readLine())) {
                case TopAnswerReader::Progress::NeedMore:
                    continue;
                case TopAnswerReader::Progress::Succeeded:
                    return true;
                case TopAnswerReader::Progress::Failed:
                    failure = QStringLiteral("The answer to TOP held more than a header.");
                    return false;
                case TopAnswerReader::Progress::Overflowed:
                    // The rest of the answer cannot be followed.
                    transport.close();
                    failure = headerTooLongText();
                    return false;
            }
        }
    } catch (const MailError& error) {
        // Any failure is only a failed reading; the lines that did arrive stay.
        failure = error.text();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    return false;
}

void stopWhenDisconnected(const LineTransport& transport, bool read, const QString& failure) {
    if (!read && !transport.isOpen()) throw MailError(failure);
}

std::optional<UniqueIdListing> askUniqueIds(LineTransport& transport, int count) {
    transport.writeLine("UIDL");
    if (readReply(transport).code != kPositiveCode) return std::nullopt;
    UniqueIdListing listing;
    // Room for a mailbox of the usual size at once, without trusting the count announced
    // further: a larger listing grows with the lines that come.
    listing.usable.reserve(std::clamp(count, 0, kListingRoom));
    // A listing names each message once; the slack tolerates a careless server and still ends
    // an endless answer.
    const qint64 maxLines = qint64(std::clamp(count, 0, kMaxListedMessages)) + kMaxReplyLines;
    for (qint64 read = 0; read < maxLines; ++read) {
        const QByteArray line = trimmedReplyLine(transport.readLine());
        if (line == ".") return listing;
        listing.add(line);
    }
    transport.close();
    throw MailError(replyTooLongText());
}

QList<QByteArray> askCapabilities(LineTransport& transport, QList<QByteArray>* saslMechanisms) {
    transport.writeLine("CAPA");
    QList<QByteArray> names;
    if (saslMechanisms) saslMechanisms->clear();
    if (readReply(transport).code != kPositiveCode) return names;
    // A capability list names a dozen items; this prevents endless answers.
    for (int read = 0; read < kMaxReplyLines; ++read) {
        const QByteArray line = trimmedReplyLine(transport.readLine());
        if (line == ".") return names;
        // Each line is a capability name, perhaps followed by its parameters.
        QList<QByteArray> words = line.toUpper().split(' ');
        words.removeAll(QByteArray());
        if (words.isEmpty()) continue;
        names.append(words.takeFirst());
        if (saslMechanisms && names.constLast() == "SASL") *saslMechanisms += words;
    }
    transport.close();
    throw MailError(replyTooLongText());
}

bool offersPipelining(LineTransport& transport) {
    try {
        return askCapabilities(transport).contains("PIPELINING");
    } catch (const MailError&) {
        // Without a readable capability list the reading goes one command at a time.
        return false;
    }
}
