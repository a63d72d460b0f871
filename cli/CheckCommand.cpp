#include "cli/CheckCommand.h"

#include <sysexits.h>

#include "cli/CheckReport.h"
#include "cli/CommandOptions.h"
#include "cli/Console.h"
#include "cli/ExitCodes.h"
#include "cli/ServerCheck.h"
#include "core/Paths.h"
#include "mail/ServerAddress.h"
#include "mail/TlsMemory.h"
#include "sending/VelkinMessage.h"

namespace {

// The SMTP log-in a send would make with these settings.
CheckCredentials smtpCredentials(const MailSettings& mail) {
    switch (SmtpAccess(mail.smtpAccess)) {
        case SmtpAccess::Login:
            if (mail.smtpSignIn.usesOAuth() && !mail.smtpUser.isEmpty())
                return {true, {}, mail.smtpUser, {}, mail.smtpSignIn};
            if (const std::optional<SmtpLogin> login =
                    smtpLoginOf(mail.smtpAccess, mail.smtpUser, mail.smtpPassword))
                return {true, {}, login->user, login->password};
            if (mail.smtpUser.isEmpty())
                return {false, QStringLiteral("the settings name no SMTP user"), {}, {}};
            return {false, QStringLiteral("the settings name no SMTP password"), {}, {}};
        case SmtpAccess::Pop3First:
            return {
                false, QStringLiteral("the settings ask for a POP3 log-in before sending"), {}, {}};
        case SmtpAccess::Free:
            break;
    }
    return {false, QStringLiteral("the settings ask for no SMTP log-in"), {}, {}};
}

// The POP3 log-in as a retrieval makes it: the fields as typed.
CheckCredentials pop3Credentials(const MailSettings& mail) {
    if (mail.pop3User.isEmpty())
        return {false, QStringLiteral("the settings name no POP3 user"), {}, {}};
    return {true, {}, mail.pop3User, mail.pop3Password, mail.pop3SignIn};
}

// The stored password, or the access token, belongs to the server of the settings: a server
// named on the command line gets it only when it is that same host and port. Any other is
// checked without a log-in.
CheckCredentials forServer(const CheckCredentials& credentials, const QString& field,
                           const QString& settingsField, MailProtocol protocol) {
    if (!credentials.logIn || sameServer(field, settingsField, protocol)) return credentials;
    const QString owner =
        settingsField.isEmpty() ? QStringLiteral("none") : serverEndpoint(settingsField, protocol);
    const QString secret = credentials.signIn.usesOAuth() ? QStringLiteral("the access token")
                                                          : QStringLiteral("the stored password");
    return {false,
            QStringLiteral("%1 is not the %2 server of the settings (%3), and %4 goes to that "
                           "server only")
                .arg(serverEndpoint(field, protocol), protocolName(protocol), owner, secret),
            {},
            {}};
}

// The ports tried where a server gives no TLS: the usual ones, or the comma-separated list of
// VELKIN_CHECK_TLS_PORTS when it is set (empty: none), which lets tests keep the check off the
// machine's own mail services.
QList<quint16> tlsPortsToTry(MailProtocol protocol) {
    if (!qEnvironmentVariableIsSet("VELKIN_CHECK_TLS_PORTS")) return usualTlsPorts(protocol);
    QList<quint16> ports;
    for (const QString& text :
         qEnvironmentVariable("VELKIN_CHECK_TLS_PORTS").split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const quint16 port = text.trimmed().toUShort()) ports << port;
    return ports;
}

// Held to what the windows and the other commands learnt of the server's TLS, so the stored
// password never goes out in the clear to a server reached over TLS before. The check only
// reads that memory: it reports, and changes nothing.
CheckConnection connectionTo(const QString& field, MailProtocol protocol) {
    CheckConnection connection;
    connection.trust = settingsFileTlsMemory(paths::currentSettingsFile())
                           .trustFor(serverEndpoint(field, protocol));
    connection.alternatives = secureAlternatives(field, protocol, tlsPortsToTry(protocol));
    return connection;
}

// The first failure decides, in the order checked; then a refused log-in.
int exitStatusOf(const QList<ServerReport>& reports) {
    for (const ServerReport& report : reports)
        if (report.failure) return exitCodeOf(*report.failure);
    for (const ServerReport& report : reports)
        if (report.login.tokenFailure) return exitCodeOf(*report.login.tokenFailure);
    for (const ServerReport& report : reports)
        if (report.login.result == LoginResult::Refused) return EX_NOPERM;
    return EX_OK;
}

}  // namespace

int runCheck(const QStringList& arguments) {
    CommandOptions options(
        QStringLiteral("check"),
        QStringLiteral("velkin check: connects to the SMTP and the POP3 server of the settings "
                       "and reports what each offers (extensions, TLS and its certificate), "
                       "whether the stored log-in works, and what to change. Nothing is sent; "
                       "the log-ins end with Quit."));
    QCommandLineParser& parser = options.parser();
    const QCommandLineOption smtp(QStringLiteral("smtp"),
                                  QStringLiteral("Check this SMTP server instead of the settings' "
                                                 "(smtps:// or port 465 for TLS from the start); "
                                                 "the stored log-in is tried only on the "
                                                 "settings' own host and port."),
                                  QStringLiteral("HOST[:PORT]"));
    const QCommandLineOption pop3(QStringLiteral("pop3"),
                                  QStringLiteral("Check this POP3 server instead of the settings' "
                                                 "(pop3s:// or port 995 for TLS from the start); "
                                                 "the stored log-in is tried only on the "
                                                 "settings' own host and port."),
                                  QStringLiteral("HOST[:PORT]"));
    parser.addOptions({smtp, pop3});
    options.offerFormat(QStringLiteral("text"));
    if (const std::optional<int> ended = options.parse(arguments)) return *ended;
    if (!parser.positionalArguments().isEmpty()) {
        printError(QStringLiteral("check takes no argument; see velkin check --help."));
        return EX_USAGE;
    }

    const MailSettings mail = options.readStoredSettings().mail;
    const QString settingsSmtp = trimControls(mail.smtpServer);
    const QString smtpField = parser.isSet(smtp) ? parser.value(smtp) : settingsSmtp;
    const QString pop3Field = parser.isSet(pop3) ? parser.value(pop3) : mail.pop3Server;
    if (smtpField.isEmpty() && pop3Field.isEmpty()) {
        printError(QStringLiteral("The settings name no SMTP and no POP3 server (%1).")
                       .arg(paths::currentSettingsFile()));
        return EX_CONFIG;
    }

    QList<ServerReport> reports;
    for (const auto& [field, protocol] :
         {std::pair{smtpField, MailProtocol::Smtp}, std::pair{pop3Field, MailProtocol::Pop3}}) {
        if (field.isEmpty()) {
            ServerReport unset;
            unset.protocol = protocol;
            reports << unset;
            continue;
        }
        if (options.verbose())
            printError(QStringLiteral("Checking the %1 server %2")
                           .arg(protocolName(protocol), serverEndpoint(field, protocol)));
        const CheckConnection connection = connectionTo(field, protocol);
        const bool smtp = protocol == MailProtocol::Smtp;
        CheckCredentials credentials =
            smtp ? forServer(smtpCredentials(mail), field, settingsSmtp, protocol)
                 : forServer(pop3Credentials(mail), field, mail.pop3Server, protocol);
        if (credentials.logIn && credentials.signIn.usesOAuth())
            credentials.tokens = &options.accessTokens();
        reports << (smtp ? checkSmtpServer(field, credentials, connection)
                         : checkPop3Server(field, credentials, connection));
    }
    printLine(options.json() ? checkReportJson(reports) : checkReportText(reports));
    return exitStatusOf(reports);
}
