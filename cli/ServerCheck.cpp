/*
 * Connects to an SMTP or POP3 server with the program's own sessions and gathers what it offers,
 * and how a log-in went, into one ServerReport. checkSmtpServer and checkPop3Server hand their
 * protocol's look to checkServer, which gets an OAuth token where one is needed and may look a
 * second time. A look starts from newReport, fills the report as the session proceeds, and sorts a
 * MailError into a connection failure or a log-in result. The search for a TLS port comes last,
 * since it depends on the failure and the TLS details found before.
 */
#include "cli/ServerCheck.h"

#include "mail/AccessTokens.h"
#include "mail/OAuthSasl.h"
#include "mail/Pop3Session.h"
#include "mail/ServerProbe.h"
#include "mail/SmtpSession.h"
#include "receiving/SeenIds.h"

namespace {

// report.failure holds a plain MailError, so storing the error cuts off what a derived class adds.
// The certificate's reasons and fingerprint are therefore taken from the original object, which is
// why the callers catch by reference.
void recordFailure(ServerReport& report, const MailError& error) {
    report.failure = error;
    if (const auto* refused = dynamic_cast<const CertificateError*>(&error)) {
        report.certificateReasons = refused->reasons();
        report.certificateFingerprint = refused->fingerprint();
    }
}

// tlsStart begins with what the address alone tells, Implicit or None; the looks change it to
// Upgrade once the server has shown that it can.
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
    // A refused log-in is kept in report.login and not in report.failure, so a server without TLS
    // still gets the search after one.
    if (report.tls || (report.failure && !unreachable)) return;
    for (const QString& field : connection.alternatives) {
        // Each probe gets a new transport with the shorter time-out, and the first secure answer
        // ends the loop: the order of the fields is the order of preference.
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
        // The mechanism is emptied too, as none was used.
        report.login = {LoginResult::NotTried, error.text(), {}};
        return;
    }
    // A refusal carries the server's line; anything else lost the connection.
    if (error.serverLine().isEmpty()) {
        // report.login keeps its state from before the attempt; the lost connection is told by
        // report.failure alone.
        recordFailure(report, error);
        return;
    }
    report.login = {LoginResult::Refused, error.text(), report.login.mechanism};
}

}  // namespace

namespace {

// One look at the SMTP server, logging in with the password or with `accessToken` when given.
// `refusedToken` tells that the server refused the access token.
ServerReport smtpReport(const QString& field, const CheckCredentials& credentials,
                        const QString& accessToken, const CheckConnection& connection,
                        bool& refusedToken) {
    ServerReport report = newReport(MailProtocol::Smtp, field);
    // Stays beside the default NotTried unless a branch below replaces the whole login.
    report.login.text = credentials.notTriedReason;
    SmtpSession session(makeSocketTransport(connection.timeoutMs));
    const SmtpSettings settings{field, credentials.logIn, credentials.user, credentials.password,
                                accessToken};
    try {
        session.connect(settings, connection.trust);
        if (session.offeredStartTls()) report.tlsStart = TlsStart::Upgrade;
        report.tls = session.tlsDetails();
        report.mechanisms = session.offeredMechanisms();
        const bool login = report.mechanisms.contains(QLatin1String("LOGIN"));
        const bool plain = report.mechanisms.contains(QLatin1String("PLAIN"));
        const std::optional<OAuthMechanism> oauth = chooseOAuthMechanism(report.mechanisms);
        // With a token there is no falling back to the password: a server offering just PLAIN and
        // LOGIN ends as Unavailable, and authenticate() is not called.
        if (credentials.logIn && !accessToken.isEmpty() && !oauth) {
            report.login = {
                LoginResult::Unavailable,
                QStringLiteral("the server offers neither AUTH OAUTHBEARER nor XOAUTH2"),
                {}};
        } else if (credentials.logIn && accessToken.isEmpty() && !login && !plain) {
            report.login = {LoginResult::Unavailable,
                            QStringLiteral("the server offers neither AUTH LOGIN nor PLAIN"),
                            {}};
        } else if (credentials.logIn) {
            // Set before authenticate() because the catch block tells the two kinds of failure
            // apart by it: an empty mechanism means that no log-in had begun. LOGIN is named ahead
            // of PLAIN when both are offered. The first branch has already taken a token without a
            // mechanism, so oauth holds a value here.
            report.login.mechanism = !accessToken.isEmpty()
                                         ? QString::fromLatin1(mechanismName(*oauth))
                                     : login ? QStringLiteral("LOGIN")
                                             : QStringLiteral("PLAIN");
            session.authenticate();
            report.login = {LoginResult::Accepted, {}, report.login.mechanism};
        }
        session.disconnect();
    } catch (const MailError& error) {
        // Tells checkServer that a fresh token is worth a second look; other errors leave it
        // false.
        refusedToken = dynamic_cast<const TokenRefused*>(&error) != nullptr;
        if (report.login.mechanism.isEmpty())
            recordFailure(report, error);
        else
            recordLoginFailure(report, error);
    }
    // Read outside the try block, so a failed look still reports what the server said before the
    // failure.
    report.greeting = session.greeting();
    report.extensions = session.extensions();
    report.offeredUpgrade = session.offeredStartTls();

    lookForSecureAlternative(report, connection);
    return report;
}

// Needs a logged-in session. It catches its own errors, so a failed listing is noted in the check
// and leaves the accepted log-in in the report as it is.
UniqueIdsCheck checkUniqueIds(Pop3Session& session) {
    UniqueIdsCheck check;
    check.asked = true;
    try {
        check.messages = session.messageCount();
        // Without a listing, offered stays false and unique 0, with no failure text: the server
        // does not give unique ids, which is no error.
        if (const auto listing = session.uniqueIds(check.messages)) {
            check.offered = true;
            check.unique = int(trustedIds(check.messages, *listing).trustedCount());
        }
    } catch (const MailError& error) {
        check.failure = error.text();
    }
    return check;
}

QStringList texts(const QList<QByteArray>& names) {
    QStringList list;
    for (const QByteArray& name : names) list.append(QString::fromLatin1(name));
    return list;
}

ServerReport pop3Report(const QString& field, const CheckCredentials& credentials,
                        const QString& accessToken, const CheckConnection& connection,
                        bool& refusedToken) {
    ServerReport report = newReport(MailProtocol::Pop3, field);
    report.login.text = credentials.notTriedReason;
    Pop3Session session(makeSocketTransport(connection.timeoutMs));
    // Separates a failed connection from a failed log-in. The mechanism cannot do that here as it
    // does for SMTP, since it stays empty for a password log-in.
    bool opened = false;
    try {
        session.open({field, credentials.user, credentials.password, accessToken},
                     connection.trust);
        opened = true;
        report.tls = session.tlsDetails();
        // TLS on an address that does not start with it must have come from an upgrade. An address
        // with implicit TLS keeps Implicit, and offeredUpgrade then stays false.
        if (report.tls && report.tlsStart == TlsStart::None) report.tlsStart = TlsStart::Upgrade;
        report.offeredUpgrade = report.tlsStart == TlsStart::Upgrade;
        report.extensions = texts(session.capabilities());
        report.mechanisms = session.saslMechanisms();
        if (credentials.logIn) {
            // The mechanism the log-in picks, as the session does.
            if (!accessToken.isEmpty())
                report.login.mechanism = QString::fromLatin1(mechanismName(
                    chooseOAuthMechanism(report.mechanisms).value_or(OAuthMechanism::XOAuth2)));
            session.logIn();
            report.login = {LoginResult::Accepted, {}, report.login.mechanism};
            // Asked after logIn(), because POP3 answers STAT and UIDL only once the user is logged
            // in.
            report.uniqueIds = checkUniqueIds(session);
        }
        session.disconnect();
    } catch (const MailError& error) {
        refusedToken = dynamic_cast<const TokenRefused*>(&error) != nullptr;
        if (opened && credentials.logIn)
            recordLoginFailure(report, error);
        else
            recordFailure(report, error);
    }
    report.greeting = session.greeting();

    lookForSecureAlternative(report, connection);
    return report;
}

using OneLook = ServerReport (*)(const QString&, const CheckCredentials&, const QString&,
                                 const CheckConnection&, bool&);

// The look at a server with the log-in of the credentials: with an OAuth access token when
// they sign in with OAuth, and once more with a fresh one when the server refused it. A token
// that cannot be had leaves the server looked at without a log-in, the report saying why.
ServerReport checkServer(OneLook look, const QString& field, const CheckCredentials& credentials,
                         const CheckConnection& connection) {
    bool refused = false;
    const bool oauth = credentials.logIn && credentials.signIn.usesOAuth();
    if (!oauth) {
        // The empty token makes the look use the password, if it logs in at all.
        ServerReport report = look(field, credentials, QString(), connection, refused);
        report.passwordLogIn = credentials.logIn;
        return report;
    }
    QString token;
    try {
        // Thrown as a MailError so that missing tokens take the same path as a token request that
        // fails.
        if (!credentials.tokens) throw MailError(QStringLiteral("no OAuth sign-in is at hand"));
        token = credentials.tokens->accessToken(credentials.signIn, credentials.user, false);
        ServerReport report = look(field, credentials, token, connection, refused);
        // A first look that failed for another reason is final too; just a refused token leads to
        // another.
        if (!refused) return report;
        // Still inside the try block: when no fresh token can be had, the catch block makes a look
        // without a log-in and the refused first report is dropped.
        token = credentials.tokens->accessToken(credentials.signIn, credentials.user, true);
    } catch (const MailError& failure) {
        // The caller's credentials are const, so the log-in is switched off in a copy.
        CheckCredentials without = credentials;
        without.logIn = false;
        ServerReport report = look(field, without, QString(), connection, refused);
        const bool signInAgain = failure.failure() == MailFailure::SignInAgain;
        // Written after the look, which sets its own login with the general reason. Only
        // SignInAgain counts as Refused, since there the sign-in itself is no longer accepted;
        // other token failures are NotTried. The last member keeps the error for the caller.
        report.login = {signInAgain ? LoginResult::Refused : LoginResult::NotTried,
                        failure.text(),
                        {},
                        failure};
        return report;
    }
    // The result stands even if the fresh token is refused as well, so there are at most two looks
    // with a token and no endless retry.
    return look(field, credentials, token, connection, refused);
}

}  // namespace

ServerReport checkSmtpServer(const QString& field, const CheckCredentials& credentials,
                             const CheckConnection& connection) {
    return checkServer(smtpReport, field, credentials, connection);
}

ServerReport checkPop3Server(const QString& field, const CheckCredentials& credentials,
                             const CheckConnection& connection) {
    return checkServer(pop3Report, field, credentials, connection);
}

QList<quint16> usualTlsPorts(MailProtocol protocol) {
    return protocol == MailProtocol::Smtp ? QList<quint16>{587, 465} : QList<quint16>{995};
}

QStringList secureAlternatives(const QString& field, MailProtocol protocol,
                               const QList<quint16>& ports) {
    const HostPort where = parseServerAddress(field, protocol).where;
    QStringList fields;
    // Keeps the order of `ports` and leaves out the port already in use: for SMTP with 587 and
    // 465, a field on port 25 gives both, one on 587 gives just 465.
    for (const quint16 port : ports)
        if (port != where.port) fields.append(endpointText({where.host, port}));
    return fields;
}

QString listedLine(const ServerReport& report, QLatin1String name) {
    // The whole first word must match: "auth" finds "AUTH PLAIN LOGIN" but not "AUTH=PLAIN LOGIN".
    for (const QString& line : report.extensions)
        if (line.section(QLatin1Char(' '), 0, 0).compare(name, Qt::CaseInsensitive) == 0)
            return line;
    return {};
}
