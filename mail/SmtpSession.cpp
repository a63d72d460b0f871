#include "mail/SmtpSession.h"

#include <QHostInfo>

#include "mail/ClearLogIn.h"
#include "mail/ListDelivery.h"
#include "mail/MailError.h"
#include "mail/MailTexts.h"
#include "mail/OAuthSasl.h"
#include "mail/ServerAddress.h"
#include "mail/ServerReply.h"
#include "mail/SmtpPipelining.h"

namespace {

// The name the client greets with; a name that could not stand in a command becomes
// "localhost".
QByteArray localHostName() {
    const QByteArray name = QHostInfo::localHostName().toUtf8();
    if (name.isEmpty()) return "localhost";
    for (const char c : name)
        if (uchar(c) <= 32) return "localhost";
    return name;
}

// A leading "." gets another one so the server does not take the line for the end of the data
// (RFC 5321 4.5.2).
QList<QByteArray> dotStuffed(QList<QByteArray> lines) {
    for (QByteArray& line : lines)
        if (line.startsWith('.')) line.prepend('.');
    return lines;
}

void requireEnvelopeAddress(const QString& address) {
    requireOneLine(address, QStringLiteral("address \"%1\"").arg(address.simplified()));
}

}  // namespace

struct SmtpSession::Impl {
    std::unique_ptr<LineTransport> transport;
    SmtpSettings settings;
    HostPort where;
    TlsTrust trust;
    QStringList mechanisms;
    QString greeting;
    QStringList extensions;
    bool offeredStartTls = false;
    bool pipelining = false;  // the extension greeting listed PIPELINING
    bool authenticated = false;
    bool tlsReached = false;

    // Marked before the handshake: a server that shows it has TLS is held to it from then on,
    // even when its certificate is refused or the handshake fails.
    void startTls() {
        tlsReached = true;
        transport->startTls(trust);
    }

    ServerReply command(const QByteArray& line) {
        transport->writeLine(line);
        return readReply(*transport);
    }

    ServerReply expect(const QByteArray& line, int acceptedCode) {
        transport->writeLine(line);
        return expectReply(acceptedCode);
    }

    ServerReply expectReply(int acceptedCode) {
        ServerReply reply = readReply(*transport);
        if (reply.code != acceptedCode) failWithReply(reply);
        return reply;
    }

    void greet(const QString& endpoint) {
        const ServerReply reply = readReply(*transport);
        greeting = textFromServer(reply.lines.constFirst());
        if (reply.code != 220) failWithReply(reply);
        offeredStartTls = introduce() && !transport->isSecure();
        if (offeredStartTls) {
            tlsReached = true;
            upgrade(endpoint);
        }
        if (!transport->isSecure() && trust.requireTls)
            throw MailError(tlsRequiredText(endpoint, QStringLiteral("it no longer offers it")));
    }

    // The extension greeting, or the old one when refused; whether STARTTLS is offered.
    bool introduce() {
        mechanisms.clear();
        extensions.clear();
        pipelining = false;
        const QByteArray host = localHostName();
        const ServerReply ehlo = command("ehlo " + host);
        if (ehlo.code != 250) {
            expect("Helo " + host, 250);
            return false;
        }
        mechanisms = offeredMechanismsOf(ehlo);
        for (qsizetype i = 1; i < ehlo.lines.size(); ++i)
            extensions.append(textFromServer(ehlo.lines[i].mid(4)));
        pipelining = offersExtension(ehlo, "PIPELINING");
        return offersExtension(ehlo, "STARTTLS");
    }

    // RFC 3207: after the handshake the client forgets what it learnt and greets again.
    void upgrade(const QString& endpoint) {
        const ServerReply reply = command("STARTTLS");
        if (reply.code != 220) {
            if (trust.requireTls)
                throw MailError(tlsRequiredText(endpoint, QStringLiteral("it refused STARTTLS: ") +
                                                              textFromServer(reply.lastLine())));
            failWithReply(reply);
        }
        startTls();
        introduce();
    }

    void logIn() {
        if (usesToken()) {
            const auto mechanism = chooseOAuthMechanism(mechanisms);
            if (!mechanism)
                throw MailError(QStringLiteral(
                    "The SMTP server offers no OAuth log-in (OAUTHBEARER or XOAUTH2)."));
            logInWithToken(*transport, MailProtocol::Smtp, *mechanism, settings.user, where,
                           settings.accessToken);
        } else {
            logInWithPassword();
        }
        authenticated = true;
    }

    void logInWithPassword() {
        requireSafeLogIn(*transport, trust, endpointText(where));
        if (mechanisms.contains(QLatin1String("LOGIN"))) {
            expect("auth LOGIN", 334);
            expect(settings.user.toUtf8().toBase64(), 334);
            expect(settings.password.toUtf8().toBase64(), 235);
        } else {
            // RFC 4616: no authorisation identity, then the user name and the password.
            const QByteArray credentials =
                '\0' + settings.user.toUtf8() + '\0' + settings.password.toUtf8();
            expect("auth PLAIN " + credentials.toBase64(), 235);
        }
    }

    // Envelope commands go out together where the server allows it; DATA never joins them, so
    // no message data follows a refused recipient.
    QList<ServerReply> sendEnvelope(const QList<SmtpCommand>& commands) {
        return pipelining ? sendPipelined(*transport, commands) : sendInTurn(*transport, commands);
    }

    bool usesToken() const { return !settings.accessToken.isEmpty(); }

    bool mayLogIn() const {
        return settings.useLogin && !authenticated &&
               (usesToken() || mechanisms.contains(QLatin1String("LOGIN")) ||
                mechanisms.contains(QLatin1String("PLAIN")));
    }

    void quit() { quitAndClose(*transport); }
};

SmtpSession::SmtpSession(std::unique_ptr<LineTransport> transport) : d(std::make_unique<Impl>()) {
    d->transport = std::move(transport);
}

SmtpSession::~SmtpSession() = default;

void SmtpSession::connect(const SmtpSettings& settings, const TlsTrust& trust) {
    if (settings.useLogin) {
        requireOneLine(settings.user, QStringLiteral("user name"));
        if (settings.accessToken.isEmpty())
            requireOneLine(settings.password, QStringLiteral("password"));
        else
            requireUsableToken(settings.accessToken);
    }
    d->transport->close();
    d->settings = settings;
    d->trust = trust;
    d->mechanisms.clear();
    d->greeting.clear();
    d->extensions.clear();
    d->offeredStartTls = false;
    d->pipelining = false;
    d->authenticated = false;
    d->tlsReached = false;
    const ServerAddress address = parseServerAddress(settings.server, MailProtocol::Smtp);
    d->where = address.where;
    d->transport->open(address.where);
    try {
        if (address.implicitTls) d->startTls();
        d->greet(endpointText(address.where));
    } catch (...) {
        try {
            d->quit();
        } catch (const MailError&) {
            // The failure that ended the greeting is the one the user needs to see.
        }
        throw;
    }
}

QList<RecipientReply> SmtpSession::send(const OutgoingMessage& message, const SendingTime& when,
                                        HeaderLanguage language, const Delivery& delivery) {
    requireEnvelopeAddress(message.sender.address);
    QStringList recipients;
    if (delivery.recipients) {
        recipients = *delivery.recipients;
    } else {
        for (const AddressItem& item : message.to + message.bcc) recipients << item.address;
    }
    for (const QString& address : recipients) requireEnvelopeAddress(address);
    if (!connected()) throw MailError(notConnectedText());

    // The log-in waits for the reply to each of its lines; after it the first transaction needs
    // no reset of its own.
    bool reset = d->mayLogIn();
    if (reset) {
        d->command("Rset");
        d->logIn();
    }
    // Every transaction carries the same text, the end mark in the same write.
    const QList<QByteArray> text = dotStuffed(messageText(message, when, language)) << ".";
    TransactionSteps steps;
    steps.envelope = [&](const QStringList& addresses) {
        QList<SmtpCommand> envelope;
        if (!reset) envelope.append({"Rset"});
        reset = false;
        envelope.append({"Mail from:<" + message.sender.address.toUtf8() + '>', 250});
        for (const QString& address : addresses)
            envelope.append({"RCPT to:<" + address.toUtf8() + '>'});
        return d->sendEnvelope(envelope).mid(envelope.size() - addresses.size());
    };
    steps.data = [&] {
        d->expect("Data", 354);
        d->transport->writeLines(text);
        d->expectReply(250);
    };
    return deliverInTransactions(recipients, delivery.refused, steps);
}

void SmtpSession::authenticate() {
    if (!connected()) throw MailError(notConnectedText());
    d->logIn();
}

void SmtpSession::disconnect() {
    d->authenticated = false;
    d->quit();
}

bool SmtpSession::connected() const {
    return d->transport->isOpen();
}

bool SmtpSession::secure() const {
    return d->transport->isOpen() && d->transport->isSecure();
}

bool SmtpSession::reachedOverTls() const {
    return d->tlsReached;
}

const QStringList& SmtpSession::offeredMechanisms() const {
    return d->mechanisms;
}

const QString& SmtpSession::greeting() const {
    return d->greeting;
}

const QStringList& SmtpSession::extensions() const {
    return d->extensions;
}

bool SmtpSession::offeredStartTls() const {
    return d->offeredStartTls;
}

std::optional<TlsDetails> SmtpSession::tlsDetails() const {
    return d->transport->isOpen() ? d->transport->tlsDetails() : std::nullopt;
}
