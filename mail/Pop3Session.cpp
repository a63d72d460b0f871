#include "mail/Pop3Session.h"

#include <optional>

#include "mail/ClearLogIn.h"
#include "mail/MailError.h"
#include "mail/MailTexts.h"
#include "mail/OAuthSasl.h"
#include "mail/Pop3Answers.h"
#include "mail/Pop3Exchange.h"
#include "mail/ServerAddress.h"
#include "mail/ServerReply.h"

namespace {

constexpr int kPositiveCode = 1;  // "+OK"

}  // namespace

struct Pop3Session::Impl {
    std::unique_ptr<LineTransport> transport;
    // The CAPA answer of this connection while it still holds (RFC 2595: not after STLS).
    std::optional<QList<QByteArray>> capabilities;
    QStringList saslMechanisms;  // of the same answer
    Pop3Settings settings;
    TlsTrust trust;
    HostPort where;
    QString greeting;
    bool tlsReached = false;

    // Marked before the handshake: a server that shows it has TLS is held to it from then on,
    // even when its certificate is refused or the handshake fails.
    void startTls() {
        tlsReached = true;
        transport->startTls(trust);
    }

    ServerReply expectOk(const QByteArray& line) {
        transport->writeLine(line);
        return readOkReply(*transport);
    }

    void askCapabilities() {
        QList<QByteArray> sasl;
        capabilities = ::askCapabilities(*transport, &sasl);
        saslMechanisms.clear();
        for (const QByteArray& name : sasl) saslMechanisms.append(QString::fromLatin1(name));
    }

    // OAUTHBEARER when the SASL line offers it, else XOAUTH2: the big providers take it even
    // where they list no SASL line.
    void logInWithAccessToken() {
        currentCapabilities();
        const auto mechanism = chooseOAuthMechanism(saslMechanisms);
        if (!mechanism && !saslMechanisms.isEmpty())
            throw MailError(
                QStringLiteral("The POP3 server offers no OAuth log-in (OAUTHBEARER or XOAUTH2)."));
        logInWithToken(*transport, MailProtocol::Pop3, mechanism.value_or(OAuthMechanism::XOAuth2),
                       settings.user, where, settings.accessToken);
    }

    void requireConnected() const {
        if (!transport->isOpen()) throw MailError(notConnectedText());
    }

    void quit() { quitAndClose(*transport); }

    // The CAPA answer, asked again when the one read before a TLS start no longer holds.
    const QList<QByteArray>& currentCapabilities() {
        if (!capabilities) {
            requireConnected();
            askCapabilities();
        }
        return *capabilities;
    }

    // Runs one step of the connect; a failure ends the connection with "Quit".
    template <typename Step>
    void closingOnFailure(Step step) {
        try {
            step();
        } catch (...) {
            try {
                quit();
            } catch (const MailError&) {
                // The refusal is what the user needs to see, not the failed farewell.
            }
            throw;
        }
    }

    // RFC 2595: STLS when CAPA lists it. A server reached over TLS before must offer it again.
    void upgradeWhenOffered(const QString& endpoint) {
        askCapabilities();
        if (capabilities->contains("STLS")) {
            tlsReached = true;
            transport->writeLine("STLS");
            const ServerReply reply = readReply(*transport);
            if (reply.code == kPositiveCode) {
                capabilities.reset();
                startTls();
                return;
            }
            if (!trust.requireTls) {
                // Not a refused log-in: what is missing is the secure connection.
                const QString text = textFromServer(reply.lastLine());
                throw MailError(text, text, MailFailure::TlsRefused);
            }
            throw MailError(tlsRequiredText(
                endpoint, QStringLiteral("it refused STLS: ") + textFromServer(reply.lastLine())));
        }
        if (trust.requireTls)
            throw MailError(tlsRequiredText(endpoint, QStringLiteral("it no longer offers it")));
    }

    // One header, command and answer; `failure` says why when it fails.
    bool readOneHeader(int n, QList<QByteArray>& lines, QString& failure) {
        try {
            requireConnected();
            transport->writeLine(topCommand(n));
        } catch (const MailError& error) {
            failure = error.text();
            return false;
        }
        return readTopAnswer(*transport, lines, failure);
    }
};

Pop3Session::Pop3Session(std::unique_ptr<LineTransport> transport) : d(std::make_unique<Impl>()) {
    d->transport = std::move(transport);
}

Pop3Session::~Pop3Session() = default;

void Pop3Session::connect(const Pop3Settings& settings, const TlsTrust& trust) {
    open(settings, trust);
    logIn();
}

void Pop3Session::open(const Pop3Settings& settings, const TlsTrust& trust) {
    requireOneLine(settings.user, QStringLiteral("user name"));
    if (settings.accessToken.isEmpty())
        requireOneLine(settings.password, QStringLiteral("password"));
    else
        requireUsableToken(settings.accessToken);
    d->transport->close();
    d->capabilities.reset();
    d->saslMechanisms.clear();
    d->greeting.clear();
    d->settings = settings;
    d->trust = trust;
    d->tlsReached = false;
    const ServerAddress address = parseServerAddress(settings.server, MailProtocol::Pop3);
    d->where = address.where;
    d->transport->open(address.where);
    d->closingOnFailure([&] {
        if (address.implicitTls) d->startTls();
        const ServerReply greeting = readReply(*d->transport);
        d->greeting = textFromServer(greeting.lines.constFirst());
        if (greeting.code != kPositiveCode) failWithReply(greeting);
        if (!address.implicitTls) d->upgradeWhenOffered(endpointText(address.where));
    });
}

void Pop3Session::logIn() {
    d->requireConnected();
    d->closingOnFailure([this] {
        if (!d->settings.accessToken.isEmpty()) {
            d->logInWithAccessToken();
            return;
        }
        requireSafeLogIn(*d->transport, d->trust, endpointText(d->where));
        d->expectOk("USER " + d->settings.user.toUtf8());
        d->expectOk("PASS " + d->settings.password.toUtf8());
    });
}

int Pop3Session::messageCount() {
    d->requireConnected();
    return messageCountFromStat(d->expectOk("STAT").lastLine());
}

bool Pop3Session::readHeader(int n, QList<QByteArray>& lines) {
    QString failure;
    return d->readOneHeader(n, lines, failure);
}

void Pop3Session::deleteMessage(int n) {
    d->requireConnected();
    d->expectOk(deleteCommand(n));
}

void Pop3Session::readHeaders(int count, const HeaderExamination& examine,
                              const DeletionAccepted& deleted) {
    readHeaders(MessageNumbers::upTo(count), examine, deleted);
}

void Pop3Session::readHeaders(const MessageNumbers& messages, const HeaderExamination& examine,
                              const DeletionAccepted& deleted) {
    // An empty mailbox, or nothing new in it, needs no command at all.
    if (messages.isEmpty()) return;
    const bool pipelining =
        d->capabilities ? d->capabilities->contains("PIPELINING") : offersPipelining(*d->transport);
    if (pipelining) {
        readHeadersPipelined(*d->transport, messages, examine, deleted);
        return;
    }
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const int n = messages[i];
        QList<QByteArray> lines;
        QString failure;
        const bool read = d->readOneHeader(n, lines, failure);
        const bool toDelete = examine(n, read, lines);
        stopWhenDisconnected(*d->transport, read, failure);
        if (!toDelete) continue;
        try {
            deleteMessage(n);
        } catch (const MailError& failure) {
            throw DeletionFailed(failure, n);
        }
        if (deleted) deleted(n);
    }
}

std::optional<UniqueIdListing> Pop3Session::uniqueIds(int count) {
    const QList<QByteArray>& offered = d->currentCapabilities();
    // RFC 2449: a server that lists its capabilities lists UIDL when it has it. One that refuses
    // CAPA (an empty list) may still know the command, and says so by its answer.
    if (!offered.isEmpty() && !offered.contains("UIDL")) return std::nullopt;
    return askUniqueIds(*d->transport, count);
}

void Pop3Session::disconnect() {
    d->quit();
}

bool Pop3Session::connected() const {
    return d->transport->isOpen();
}

bool Pop3Session::secure() const {
    return d->transport->isOpen() && d->transport->isSecure();
}

const QString& Pop3Session::greeting() const {
    return d->greeting;
}

QList<QByteArray> Pop3Session::capabilities() {
    return d->currentCapabilities();
}

QStringList Pop3Session::saslMechanisms() {
    d->currentCapabilities();
    return d->saslMechanisms;
}

std::optional<TlsDetails> Pop3Session::tlsDetails() const {
    return d->transport->isOpen() ? d->transport->tlsDetails() : std::nullopt;
}

bool Pop3Session::reachedOverTls() const {
    return d->tlsReached;
}
