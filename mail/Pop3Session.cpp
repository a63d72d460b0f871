#include "mail/Pop3Session.h"

#include "mail/MailError.h"
#include "mail/MailTexts.h"
#include "mail/Pop3Answers.h"
#include "mail/ServerReply.h"

namespace {

constexpr int kPositiveCode = 1;  // "+OK"

}  // namespace

struct Pop3Session::Impl {
    std::unique_ptr<LineTransport> transport;

    ServerReply expectOk(const QByteArray& line) {
        transport->writeLine(line);
        return expectOkReply();
    }

    ServerReply expectOkReply() {
        ServerReply reply = readReply(*transport);
        if (reply.code != kPositiveCode) failWithReply(reply);
        return reply;
    }

    void requireConnected() const {
        if (!transport->isOpen()) throw MailError(notConnectedText());
    }

    void quit() { quitAndClose(*transport); }

    bool readTopAnswer(int n, QList<QByteArray>& lines) {
        requireConnected();
        expectOk("TOP " + QByteArray::number(n) + " 0");
        TopAnswerReader reader(lines);
        for (;;) {
            switch (reader.feed(transport->readLine())) {
                case TopAnswerReader::Progress::NeedMore:
                    continue;
                case TopAnswerReader::Progress::Succeeded:
                    return true;
                case TopAnswerReader::Progress::Failed:
                    return false;
                case TopAnswerReader::Progress::Overflowed:
                    transport->close();
                    return false;
            }
        }
    }
};

Pop3Session::Pop3Session(std::unique_ptr<LineTransport> transport) : d(std::make_unique<Impl>()) {
    d->transport = std::move(transport);
}

Pop3Session::~Pop3Session() = default;

void Pop3Session::connect(const Pop3Settings& settings) {
    requireOneLine(settings.user, QStringLiteral("user name"));
    requireOneLine(settings.password, QStringLiteral("password"));
    d->transport->close();
    d->transport->open(parseHostPort(settings.server, 110));
    try {
        d->expectOkReply();
        d->expectOk("USER " + settings.user.toUtf8());
        d->expectOk("PASS " + settings.password.toUtf8());
    } catch (...) {
        try {
            d->quit();
        } catch (const MailError&) {
            // The refusal is what the user needs to see, not the failed farewell.
        }
        throw;
    }
}

int Pop3Session::messageCount() {
    d->requireConnected();
    return messageCountFromStat(d->expectOk("STAT").lastLine());
}

bool Pop3Session::readHeader(int n, QList<QByteArray>& lines) {
    try {
        return d->readTopAnswer(n, lines);
    } catch (...) {
        // Any failure is only a failed reading; the lines that did arrive stay.
        return false;
    }
}

void Pop3Session::deleteMessage(int n) {
    d->requireConnected();
    d->expectOk("DELE " + QByteArray::number(n));
}

void Pop3Session::disconnect() {
    d->quit();
}

bool Pop3Session::connected() const {
    return d->transport->isOpen();
}
