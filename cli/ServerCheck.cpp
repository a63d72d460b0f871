#include "cli/ServerCheck.h"

#include "mail/Pop3Session.h"
#include "mail/ServerProbe.h"
#include "mail/SmtpSession.h"
#include "receiving/SeenIds.h"

namespace {

void recordFailure(ServerReport& report, const MailError& error) {
    report.failure = error;
    if (const auto* refused = dynamic_cast<const CertificateError*>(&error)) {
        report.certificateReasons = refused->reasons();
        report.certificateFingerprint = refused->fingerprint();
    }
}

ServerReport newReport(MailProtocol protocol, const QString& field) {
    ServerReport report;
    report.protocol = protocol;
    report.field = field;
    const ServerAddress address = parseServerAddress(field, protocol);
    report.endpoint = endpointText(address.where);
    report.tlsStart = address.implicitTls ? TlsStart::Implicit : TlsStart::None;
    return report;
}

// Where TLS is missing (or nothing answered), the first of the usual TLS ports that gives it.
void lookForSecureAlternative(ServerReport& report, const CheckConnection& connection) {
    // Other ports of a host whose name is not found, or that refused the session, give nothing.
    const MailFailure failure = report.failure ? report.failure->failure() : MailFailure::Other;
    const bool unreachable =
        failure == MailFailure::Unreachable || failure == MailFailure::TimedOut;
    if (report.tls || (report.failure && !unreachable)) return;
    for (const QString& field : connection.alternatives) {
        if (probeServer(field, report.protocol, connection.trust,
                        makeSocketTransport(connection.alternativeTimeoutMs))
                .secure) {
            report.secureAlternative = field;
            report.secureAlternativeStart = parseServerAddress(field, report.protocol).implicitTls
                                                ? TlsStart::Implicit
                                                : TlsStart::Upgrade;
            return;
        }
    }
}

void recordLoginFailure(ServerReport& report, const MailError& error) {
    // Stopped before the log-in went out in the clear: nothing was sent, and the report says why.
    if (error.failure() == MailFailure::NoSecureLogIn) {
        report.login = {LoginResult::NotTried, error.text(), {}};
        return;
    }
    // A refusal carries the server's line; anything else lost the connection.
    if (error.serverLine().isEmpty()) {
        recordFailure(report, error);
        return;
    }
    report.login = {LoginResult::Refused, error.text(), report.login.mechanism};
}

}  // namespace

ServerReport checkSmtpServer(const QString& field, const CheckCredentials& credentials,
                             const CheckConnection& connection) {
    ServerReport report = newReport(MailProtocol::Smtp, field);
    report.login.text = credentials.notTriedReason;
    SmtpSession session(makeSocketTransport(connection.timeoutMs));
    const SmtpSettings settings{field, credentials.logIn, credentials.user, credentials.password};
    try {
        session.connect(settings, connection.trust);
        if (session.offeredStartTls()) report.tlsStart = TlsStart::Upgrade;
        report.tls = session.tlsDetails();
        report.mechanisms = session.offeredMechanisms();
        const bool login = report.mechanisms.contains(QLatin1String("LOGIN"));
        const bool plain = report.mechanisms.contains(QLatin1String("PLAIN"));
        if (credentials.logIn && !login && !plain) {
            report.login = {LoginResult::Unavailable,
                            QStringLiteral("the server offers neither AUTH LOGIN nor PLAIN"),
                            {}};
        } else if (credentials.logIn) {
            report.login.mechanism = login ? QStringLiteral("LOGIN") : QStringLiteral("PLAIN");
            session.authenticate();
            report.login = {LoginResult::Accepted, {}, report.login.mechanism};
        }
        session.disconnect();
    } catch (const MailError& error) {
        if (report.login.mechanism.isEmpty())
            recordFailure(report, error);
        else
            recordLoginFailure(report, error);
    }
    report.greeting = session.greeting();
    report.extensions = session.extensions();
    report.offeredUpgrade = session.offeredStartTls();

    lookForSecureAlternative(report, connection);
    return report;
}

namespace {

UniqueIdsCheck checkUniqueIds(Pop3Session& session) {
    UniqueIdsCheck check;
    check.asked = true;
    try {
        check.messages = session.messageCount();
        if (const auto listing = session.uniqueIds(check.messages)) {
            check.offered = true;
            check.unique = int(trustedIds(check.messages, *listing).trustedCount());
        }
    } catch (const MailError& error) {
        check.failure = error.text();
    }
    return check;
}

}  // namespace

ServerReport checkPop3Server(const QString& field, const CheckCredentials& credentials,
                             const CheckConnection& connection) {
    ServerReport report = newReport(MailProtocol::Pop3, field);
    report.login.text = credentials.notTriedReason;
    Pop3Session session(makeSocketTransport(connection.timeoutMs));
    bool opened = false;
    try {
        session.open({field, credentials.user, credentials.password}, connection.trust);
        opened = true;
        report.tls = session.tlsDetails();
        if (report.tls && report.tlsStart == TlsStart::None) report.tlsStart = TlsStart::Upgrade;
        report.offeredUpgrade = report.tlsStart == TlsStart::Upgrade;
        for (const QByteArray& name : session.capabilities())
            report.extensions.append(QString::fromLatin1(name));
        if (credentials.logIn) {
            session.logIn();
            report.login = {LoginResult::Accepted, {}, {}};
            report.uniqueIds = checkUniqueIds(session);
        }
        session.disconnect();
    } catch (const MailError& error) {
        if (opened && credentials.logIn)
            recordLoginFailure(report, error);
        else
            recordFailure(report, error);
    }
    report.greeting = session.greeting();

    lookForSecureAlternative(report, connection);
    return report;
}

QList<quint16> usualTlsPorts(MailProtocol protocol) {
    return protocol == MailProtocol::Smtp ? QList<quint16>{587, 465} : QList<quint16>{995};
}

QStringList secureAlternatives(const QString& field, MailProtocol protocol,
                               const QList<quint16>& ports) {
    const HostPort where = parseServerAddress(field, protocol).where;
    QStringList fields;
    for (const quint16 port : ports)
        if (port != where.port) fields.append(endpointText({where.host, port}));
    return fields;
}

QString listedLine(const ServerReport& report, QLatin1String name) {
    for (const QString& line : report.extensions)
        if (line.section(QLatin1Char(' '), 0, 0).compare(name, Qt::CaseInsensitive) == 0)
            return line;
    return {};
}
