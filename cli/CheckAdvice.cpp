/*
 * Puts the findings of a ServerReport into words: plannedSteps tells how a session with the server
 * would go, and recommendations tells what the user could change. Both only read the report. A
 * failure in it parts them: there are then no steps, and the advice is about that failure alone.
 * The helpers give an empty string when they have nothing to say, and the two functions leave such
 * strings out of their lists.
 */
#include "cli/CheckAdvice.h"

#include <QRegularExpression>

#include "cli/ServerCheck.h"

namespace {

bool isSmtp(const ServerReport& report) {
    return report.protocol == MailProtocol::Smtp;
}

QString upgradeCommand(const ServerReport& report) {
    return isSmtp(report) ? QStringLiteral("STARTTLS") : QStringLiteral("STLS");
}

bool lists(const ServerReport& report, const char* name) {
    // Tests for null, not for empty, so a line that was found but has no text still counts as
    // listed.
    return !listedLine(report, QLatin1String(name)).isNull();
}

QString tlsStep(const ServerReport& report) {
    switch (report.tlsStart) {
        case TlsStart::Implicit:
            return QStringLiteral("use TLS from the first byte");
        case TlsStart::Upgrade:
            return QStringLiteral("start TLS with ") + upgradeCommand(report);
        case TlsStart::None:
            break;
    }
    return QStringLiteral("speak in the clear");
}

QString loginStep(const ServerReport& report) {
    // A named mechanism decides for both protocols. Without one, POP3 falls back to USER and PASS,
    // also when that log-in was refused; if none was tried, the empty string makes plannedSteps
    // leave the step out.
    if (!report.login.mechanism.isEmpty())
        return QStringLiteral("log in with AUTH ") + report.login.mechanism;
    if (!isSmtp(report))
        return report.login.result == LoginResult::NotTried
                   ? QString()
                   : QStringLiteral("log in with USER and PASS");
    return QStringLiteral("send without an SMTP log-in");
}

QStringList oauthMechanisms(const ServerReport& report) {
    QStringList offered;
    // The order of this list decides the order in the advice, whatever order the server used.
    for (const char* name : {"OAUTHBEARER", "XOAUTH2"})
        if (report.mechanisms.contains(QLatin1String(name))) offered << QLatin1String(name);
    return offered;
}

// The refusals with which the big providers say that passwords no longer open the mailbox:
// "5.7.139 Authentication unsuccessful, basic authentication is disabled", "5.7.30", and the
// "5.7.9 Application-specific password required".
bool refusesPasswords(const QString& refusal) {
    // The word boundaries keep longer numbers out: "5.7.9" and "5.7.139" match, "5.7.90" and
    // "15.7.9" do not. "basic auth" has no boundary after it, so "Basic authentication is
    // disabled" matches too. Being static, the pattern is built only once.
    static const QRegularExpression pattern(QStringLiteral("\\b5\\.7\\.(9|30|139)\\b|basic auth"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(refusal).hasMatch();
}

QString signInCommand(const ServerReport& report) {
    return QStringLiteral("velkin auth login --%1 --issuer URL --client-id ID")
        .arg(isSmtp(report) ? QStringLiteral("smtp") : QStringLiteral("pop3"));
}

// Where the password log-in is no longer the way in, or another one is offered.
QString oauthAdvice(const ServerReport& report) {
    if (!report.passwordLogIn) return {};
    // A refusal that speaks of passwords gets the firm advice, even if the server lists no OAuth
    // mechanism. Any other outcome of a password log-in gets at most the milder hint below, and
    // only when a mechanism is listed.
    if (report.login.result == LoginResult::Refused && refusesPasswords(report.login.text))
        return QStringLiteral(
                   "the server refuses passwords for this account: sign in with OAuth "
                   "(%1)")
            .arg(signInCommand(report));
    const QStringList oauth = oauthMechanisms(report);
    if (oauth.isEmpty()) return {};
    return QStringLiteral(
               "the server also takes OAuth (%1); where the provider no longer takes "
               "passwords, sign in with %2")
        .arg(oauth.join(QLatin1String(", ")), signInCommand(report));
}

// The port of the alternative field, for the advice's wording.
QString portOf(const QString& field) {
    // Takes what follows the last colon: "mail.velkin.test:995" gives "995". A field without a
    // colon comes back whole.
    return field.section(QLatin1Char(':'), -1);
}

QString tlsAdvice(const ServerReport& report) {
    const QString what = isSmtp(report) ? QStringLiteral("the password and the velkins")
                                        : QStringLiteral("the password and the headers");
    // Without an alternative, all that is left is to say what crosses the network unprotected;
    // with one, the advice names the exact value for the server field.
    if (report.secureAlternative.isEmpty())
        return QStringLiteral("the server offers no TLS on %1: %2 cross the network in the clear")
            .arg(report.endpoint, what);
    const bool upgrade = report.secureAlternativeStart == TlsStart::Upgrade;
    return QStringLiteral("the server offers %1 on %2; set the %3 server to %4")
        .arg(upgrade ? upgradeCommand(report) : QStringLiteral("TLS"),
             portOf(report.secureAlternative), protocolName(report.protocol),
             report.secureAlternative);
}

QString failureAdvice(const ServerReport& report) {
    // Comes before the kind of failure, so the reasons against a certificate are told whichever
    // kind was reported with them.
    if (!report.certificateReasons.isEmpty())
        return QStringLiteral(
                   "Velkin refuses the server's certificate (%1): it sends nothing to "
                   "this server until the certificate or the server field is right")
            .arg(report.certificateReasons);
    // Needs a report with a failure; recommendations calls this only after testing for one.
    switch (report.failure->failure()) {
        case MailFailure::Unreachable:
            // The alternative is not empty here, so tlsAdvice gives its "set the server to"
            // sentence, which completes the one begun with the semicolon.
            if (!report.secureAlternative.isEmpty())
                return QStringLiteral("nothing answers on %1; ").arg(report.endpoint) +
                       tlsAdvice(report);
            return QStringLiteral("nothing answers on %1: check the host name and the port")
                .arg(report.endpoint);
        case MailFailure::HostNotFound:
            return QStringLiteral("check the host name of the %1 server")
                .arg(protocolName(report.protocol));
        case MailFailure::TimedOut:
            return QStringLiteral(
                       "%1 does not answer in time: check the host name, the port and "
                       "any firewall between")
                .arg(report.endpoint);
        case MailFailure::TlsRefused:
        case MailFailure::NoSecureLogIn:
        case MailFailure::RecipientsRefused:  // the check sends nothing
        case MailFailure::SignInAgain:
        case MailFailure::Other:
            // These kinds get no advice of their own: the null string below leaves the list of
            // recommendations empty.
            break;
    }
    return {};
}

QString loginAdvice(const ServerReport& report) {
    const QString name = protocolName(report.protocol);
    switch (report.login.result) {
        case LoginResult::Refused:
            // Asked before the kind of log-in: a failure over the token itself calls for a new
            // sign-in, while a token that the server turned down may also point to the user name
            // or the scopes.
            if (report.login.tokenFailure)
                return QStringLiteral("sign in again: velkin auth login --%1").arg(name.toLower());
            if (!report.passwordLogIn)
                return QStringLiteral(
                           "the server refuses the access token of the %1 sign-in: check the "
                           "user name and the scopes, or sign in again")
                    .arg(name);
            return QStringLiteral("the server refuses the %1 user name or password of the settings")
                .arg(name);
        case LoginResult::Unavailable:
            return report.login.text + QStringLiteral(": Velkin would send without logging in");
        case LoginResult::Accepted:
        case LoginResult::NotTried:
            break;
    }
    return {};
}

}  // namespace

QStringList plannedSteps(const ServerReport& report) {
    if (report.failure) return {};
    QStringList steps{tlsStep(report)};
    if (const QString login = loginStep(report); !login.isEmpty()) steps << login;
    const bool pipelining = lists(report, "PIPELINING");
    if (isSmtp(report))
        steps << (pipelining ? QStringLiteral("send the envelope pipelined")
                             : QStringLiteral("send the envelope one command at a time"));
    else
        steps << (pipelining ? QStringLiteral("read the headers pipelined")
                             : QStringLiteral("read the headers one at a time"));
    return steps;
}

QStringList recommendations(const ServerReport& report) {
    // Without a server field the rest of the report is not looked at, so this is the only advice
    // given.
    if (report.field.isEmpty())
        return {
            QStringLiteral("set the %1 server in the settings").arg(protocolName(report.protocol))};
    QStringList advice;
    if (report.failure) {
        if (const QString text = failureAdvice(report); !text.isEmpty()) advice << text;
        return advice;
    }
    if (report.tlsStart == TlsStart::None) advice << tlsAdvice(report);
    if (!isSmtp(report)) {
        // Empty extensions are taken as no answer to CAPA. TOP is looked for only otherwise, or a
        // server without CAPA would also be blamed for not listing it.
        if (report.extensions.isEmpty())
            advice << QStringLiteral(
                "the server answers no CAPA: Velkin cannot learn of STLS or "
                "PIPELINING there");
        else if (!lists(report, "TOP"))
            advice << QStringLiteral(
                "the server does not list TOP, which Velkin needs to read "
                "the headers");
    }
    // Both can speak for one refusal: a password turned down with "basic authentication is
    // disabled" gives the line about the user name or password, then the one that leads to OAuth.
    if (const QString text = loginAdvice(report); !text.isEmpty()) advice << text;
    if (const QString text = oauthAdvice(report); !text.isEmpty()) advice << text;
    return advice;
}
