/*
 * Parses the auth command line, reads the settings, and then signs in, reports on or signs out the
 * OAuth accounts of the SMTP and POP3 servers. Each server becomes a Server value pointing at its
 * own sign-in member of MailSettings, so one loop can handle both. The tokens go through the
 * AccessTokens of the CommandOptions; logIn writes the sign-in's settings to the file only once
 * every sign-in has gone through. The arguments are checked before the settings are read, and each
 * action gives the exit status of the process.
 */
#include "cli/AuthCommand.h"

#include <sysexits.h>

#include <QThread>
#include <QUrl>

#include "cli/CommandOptions.h"
#include "cli/Console.h"
#include "cli/ExitCodes.h"
#include "cli/ProgramStart.h"
#include "core/Paths.h"
#include "core/ProfileFile.h"
#include "mail/AccessTokens.h"
#include "mail/OAuthSignIn.h"
#include "mail/ServerAddress.h"

namespace {

// One of the two servers of the settings, as the sign-in sees it.
struct Server {
    MailProtocol protocol;
    QString field;  // as typed in the settings
    QString user;
    // A pointer to the member, not a copy of its value: logIn assigns through it to the
    // MailSettings it later writes, and status and logOut read through it.
    SignInSettings MailSettings::*signIn;

    QString title() const {
        const QString name = protocolName(protocol);
        // An empty field is caught here, so serverEndpoint is asked only about a server that was
        // typed in.
        return field.isEmpty()
                   ? name + QStringLiteral(" server: not set")
                   : name + QStringLiteral(" server ") + serverEndpoint(field, protocol);
    }
};

Server smtpServer(const MailSettings& mail) {
    return {MailProtocol::Smtp, mail.smtpServer, mail.smtpUser, &MailSettings::smtpSignIn};
}

Server pop3Server(const MailSettings& mail) {
    return {MailProtocol::Pop3, mail.pop3Server, mail.pop3User, &MailSettings::pop3SignIn};
}

// The servers --smtp and --pop3 choose; neither: each one the settings name.
QList<Server> chosenServers(const QCommandLineParser& parser, const MailSettings& mail) {
    const bool smtp = parser.isSet(QStringLiteral("smtp"));
    const bool pop3 = parser.isSet(QStringLiteral("pop3"));
    QList<Server> servers;
    for (const Server& server : {smtpServer(mail), pop3Server(mail)}) {
        const bool asked = server.protocol == MailProtocol::Smtp ? smtp : pop3;
        // With --pop3 alone, SMTP is left out and POP3 is taken even if its field is empty. With
        // both options both are taken. With neither, an empty field drops the server, so the list
        // can be empty only in that case.
        if (asked || (!smtp && !pop3 && !server.field.isEmpty())) servers << server;
    }
    return servers;
}

// Where the program's user acts on the sign-in: the browser's address on standard output, opened
// with the desktop's opener when there is one, or the code to enter on another device.
// Without a display (a session over ssh), a browser here is unlikely and its redirect to this
// machine's loopback could not come back from another one: another device where offered.
SignInSide consoleSide(bool anotherDevice) {
    SignInSide side;
    // --device wins over the display; without it, a named display means the browser of this
    // machine.
    side.device = anotherDevice       ? SignInDevice::Another
                  : aDisplayIsNamed() ? SignInDevice::ThisOne
                                      : SignInDevice::AnotherWhereOffered;
    side.presentAddress = [](const QUrl& address) {
        printLine(QStringLiteral("Sign in with the browser at this address:\n  ") +
                  address.toString(QUrl::FullyEncoded));
        // The address is already printed at this point, so a failed opener costs only a message:
        // the user can still open it by hand and the sign-in goes on waiting.
        if (!openWithDesktopOpener(address))
            printError(
                QStringLiteral("No browser could be opened (xdg-open): open the address "
                               "above yourself. Waiting for the sign-in..."));
    };
    side.presentDeviceCode = [](const DeviceAuthorization& device) {
        printLine(QStringLiteral("On a device with a browser, open %1 and enter the code %2\n"
                                 "Waiting for the sign-in there...")
                      .arg(device.verificationUri.toString(), device.userCode));
    };
    side.now = &QDateTime::currentDateTimeUtc;
    // Blocks the calling thread for the whole time and gives true in every case, so nothing on
    // this side cuts the wait short.
    side.wait = [](int seconds) {
        QThread::sleep(seconds);
        return true;
    };
    return side;
}

QString keyringMissingText() {
    // True for an unset variable as well as an empty one. This tells the two reasons apart by the
    // environment alone; the bus itself is not asked.
    const QString why = qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
                            ? QStringLiteral("there is no session bus")
                            : QStringLiteral("it did not answer");
    return QStringLiteral(
               "No keyring keeps the sign-in (%1): it held for this run only, so send, fetch "
               "and check cannot use it. Start the desktop's keyring and sign in again.")
        .arg(why);
}

// A failure of the sign-in with its exit status: a refusal at the authorization server or in
// the browser is a refused log-in.
int statusOfSignInFailure(const MailError& failure) {
    // The cast of a pointer gives null for any other MailError instead of throwing, so those
    // failures, and OAuth errors of another kind than Refused, get their status from exitCodeOf.
    if (const auto* oauth = dynamic_cast<const OAuthError*>(&failure);
        oauth && oauth->kind() == OAuthError::Kind::Refused)
        return EX_NOPERM;
    return exitCodeOf(failure);
}

// Works in three stages: check the users, sign in, write the settings. `mail` is taken by value
// because the loop changes it before the write; the caller's settings stay as they were read.
int logIn(CommandOptions& options, const QList<Server>& servers, MailSettings mail,
          const SignInSettings& signIn, bool anotherDevice) {
    // Every user is checked before the first sign-in. In a single loop, a missing POP3 user would
    // be noticed only after the user had gone through the browser for SMTP.
    for (const Server& server : servers) {
        if (server.user.isEmpty()) {
            printError(QStringLiteral("The settings name no %1 user, whom the sign-in is for (%2).")
                           .arg(protocolName(server.protocol), paths::currentSettingsFile()));
            return EX_CONFIG;
        }
    }
    int status = EX_OK;
    QStringList signedIn;  // one sign-in serves every server of the same user
    for (const Server& server : servers) {
        // With alice as the user of both servers, the first pass signs in and the second skips to
        // the settings and the message, so one sign-in gives two lines of output. With two
        // different users there are two sign-ins. The user alone is enough as a key, since one run
        // has one issuer.
        if (!signedIn.contains(server.user)) {
            try {
                const AccessTokens::SignedIn done =
                    options.accessTokens().signIn(signIn, server.user, consoleSide(anotherDevice));
                // Not treated as a failure: the loop goes on and the settings are still written,
                // but the exit status tells a script that the sign-in was not kept.
                if (done.kept == RefreshTokenKeeper::Kept::ForThisSession) {
                    printError(keyringMissingText());
                    status = EX_UNAVAILABLE;
                }
            } catch (const MailError& failure) {
                printError(failure.text());
                // Returns ahead of writeSignIns, so when the second of two sign-ins fails, the
                // first one is not written to the settings either.
                return statusOfSignInFailure(failure);
            }
            signedIn << server.user;
        }
        mail.*server.signIn = signIn;
        // Only a sign-in for SMTP passes the access mode through smtpAccessWith; with --pop3 alone
        // it is written back as it was read.
        if (server.protocol == MailProtocol::Smtp)
            mail.smtpAccess = smtpAccessWith(signIn, mail.smtpAccess);
        printLine(QStringLiteral("%1 (%2): signed in with OAuth at %3")
                      .arg(server.title(), server.user, signIn.issuer));
    }
    // One write after the loop covers all the servers. If it fails, EX_CANTCREAT replaces an
    // EX_UNAVAILABLE left by the keyring.
    try {
        ProfileFile file(paths::currentSettingsFile());
        writeSignIns(file, mail);
    } catch (const ProfileWriteError& error) {
        printError(error.text());
        return EX_CANTCREAT;
    }
    return status;
}

QString signInText(const SignInSettings& signIn, MailProtocol protocol, int smtpAccess) {
    // The SMTP access mode is looked at before the kind of sign-in: with Free or Pop3First the
    // answer is "none", even if an OAuth sign-in is set for SMTP.
    if (protocol == MailProtocol::Smtp && SmtpAccess(smtpAccess) == SmtpAccess::Free)
        return QStringLiteral("none (the settings ask for no SMTP log-in)");
    if (protocol == MailProtocol::Smtp && SmtpAccess(smtpAccess) == SmtpAccess::Pop3First)
        return QStringLiteral("none (the POP3 log-in before sending stands for it)");
    switch (signIn.kind) {
        case SignInKind::OAuthBrowser:
            return QStringLiteral("OAuth, signed in at %1 (client id %2)")
                .arg(signIn.issuer, signIn.clientId);
        // Shows only the first word of the command, not its arguments; value(0) gives an empty
        // string when there are no words.
        case SignInKind::OAuthCommand:
            return QStringLiteral(
                       "OAuth, the access token from the command %1, run for each "
                       "log-in")
                .arg(signIn.tokenCommandWords().value(0));
        case SignInKind::Password:
            break;
    }
    return QStringLiteral("password");
}

// Goes through both servers whatever --smtp and --pop3 say, and lists one without a field as not
// set. A token that cannot be had becomes a line of the report, so the other server is still
// shown.
int status(CommandOptions& options, const MailSettings& mail) {
    int status = EX_OK;
    QStringList parts;
    for (const Server& server : {smtpServer(mail), pop3Server(mail)}) {
        const SignInSettings& signIn = mail.*server.signIn;
        QStringList lines{server.title()};
        if (!server.user.isEmpty()) lines << QStringLiteral("  user: ") + server.user;
        lines << QStringLiteral("  log-in: ") +
                     signInText(signIn, server.protocol, mail.smtpAccess);
        // An SMTP token matters only when SMTP logs in by itself. With Pop3First, an OAuth sign-in
        // of SMTP gets no token line and cannot affect the exit status.
        const bool used = server.protocol == MailProtocol::Pop3 ||
                          SmtpAccess(mail.smtpAccess) == SmtpAccess::Login;
        if (used && signIn.kind == SignInKind::OAuthBrowser && !server.user.isEmpty()) {
            try {
                const QDateTime until = options.accessTokens().validUntil(signIn, server.user);
                // An invalid date stands for a token without a known expiry, not for a missing
                // token; that one arrives as a MailError.
                lines << QStringLiteral("  access token: valid") +
                             (until.isValid()
                                  ? QStringLiteral(" until ") + until.toUTC().toString(Qt::ISODate)
                                  : QStringLiteral(" (the server gave no expiry)"));
            } catch (const MailError& failure) {
                lines << QStringLiteral("  access token: none: ") + failure.text();
                // The first failure decides the status. SMTP comes first, so if both tokens fail,
                // its code is returned and the POP3 failure is only printed.
                if (status == EX_OK) status = exitCodeOf(failure);
            }
        }
        parts << lines.join(QLatin1Char('\n'));
    }
    printLine(parts.join(QLatin1String("\n\n")));
    return status;
}

// Signs out each OAuth account of the chosen servers once. It goes on after a failure, so an
// unreachable keyring for one account does not keep the next from being tried.
int logOut(CommandOptions& options, const QList<Server>& servers, const MailSettings& mail) {
    int status = EX_OK;
    QStringList done;
    for (const Server& server : servers) {
        const SignInSettings& signIn = mail.*server.signIn;
        // Issuer and user together make the account, as the two servers may have the same user at
        // different issuers. If both agree, the second server is skipped and signOut runs once.
        const QString account = signIn.issuer + QLatin1Char(' ') + server.user;
        if (signIn.kind != SignInKind::OAuthBrowser || done.contains(account)) continue;
        done << account;
        if (options.accessTokens().signOut(signIn, server.user)) {
            printLine(QStringLiteral("The sign-in of %1 at %2 is forgotten.")
                          .arg(server.user, signIn.issuer));
        } else {
            printError(QStringLiteral("The keyring could not be reached: the sign-in of %1 at %2 "
                                      "may still be kept there.")
                           .arg(server.user, signIn.issuer));
            status = EX_UNAVAILABLE;
        }
    }
    // Also reached when the chosen servers log in with a password or a token command; that is no
    // error, and the status stays EX_OK.
    if (done.isEmpty())
        printLine(QStringLiteral("No server signs in with OAuth: nothing to forget."));
    return status;
}

}  // namespace

int runAuth(const QStringList& arguments) {
    CommandOptions options(
        QStringLiteral("auth"),
        QStringLiteral(
            "velkin auth login|status|logout: the OAuth sign-in of the SMTP and POP3 servers.\n"
            "  login   signs in with the browser (the address is printed, and opened with "
            "xdg-open when there is one) or, with --device or without a display, with a code "
            "to enter on another device where the server offers that; it keeps the refresh token "
            "in the desktop's keyring and the rest in the settings; --issuer and --client-id "
            "are needed.\n"
            "  status  says how each server logs in and until when its access token holds.\n"
            "  logout  forgets the tokens (the server is asked to revoke them).\n"
            "Without --smtp or --pop3: each server the settings name."));
    QCommandLineParser& parser = options.parser();
    const QCommandLineOption smtp(QStringLiteral("smtp"), QStringLiteral("The SMTP server only."));
    const QCommandLineOption pop3(QStringLiteral("pop3"), QStringLiteral("The POP3 server only."));
    const QCommandLineOption issuer(
        QStringLiteral("issuer"),
        QStringLiteral("The authorization server, as its metadata names it (https)."),
        QStringLiteral("URL"));
    const QCommandLineOption clientId(QStringLiteral("client-id"),
                                      QStringLiteral("The client id registered with it."),
                                      QStringLiteral("ID"));
    const QCommandLineOption clientSecret(
        QStringLiteral("client-secret"),
        QStringLiteral("The client secret, for a provider that gives one to installed programs."),
        QStringLiteral("S"));
    const QCommandLineOption scope(QStringLiteral("scope"),
                                   QStringLiteral("A scope to ask for (blank-separated, or the "
                                                  "option repeated)."),
                                   QStringLiteral("S"));
    const QCommandLineOption device(
        QStringLiteral("device"),
        QStringLiteral("Sign in on another device with a browser, with a code to enter there."));
    parser.addOptions({smtp, pop3, issuer, clientId, clientSecret, scope, device});
    parser.addPositionalArgument(QStringLiteral("login|status|logout"), QString());
    // A value means that parsing has already settled the outcome, and it becomes the exit status.
    if (const std::optional<int> ended = options.parse(arguments)) return *ended;
    const QStringList actions = parser.positionalArguments();
    const QString action = actions.value(0);
    // The count refuses both a missing action and a second one, such as "login status"; value(0)
    // gives an empty string if there is none.
    if (actions.size() != 1 || !QStringList{"login", "status", "logout"}.contains(action)) {
        printError(
            QStringLiteral("auth takes one of login, status or logout; see velkin auth "
                           "--help."));
        return EX_USAGE;
    }
    // Only login needs these two options; status and logout take the issuer and client id from the
    // settings.
    if (action == QLatin1String("login") &&
        (parser.value(issuer).isEmpty() || parser.value(clientId).isEmpty())) {
        printError(QStringLiteral("auth login needs --issuer and --client-id."));
        return EX_USAGE;
    }

    // The file's own values, without the passwords of the keyring: the sign-in's writes go on
    // top of them.
    paths::setCurrentSettingsFile(paths::settingsFilePath());
    const MailSettings mail = readSettings(ProfileFile(paths::currentSettingsFile())).mail;
    // Placed ahead of the choice of servers, so that status still answers when the settings name
    // none instead of ending with EX_CONFIG.
    if (action == QLatin1String("status")) return status(options, mail);
    const QList<Server> servers = chosenServers(parser, mail);
    if (servers.isEmpty()) {
        printError(QStringLiteral("The settings name no SMTP and no POP3 server (%1).")
                       .arg(paths::currentSettingsFile()));
        return EX_CONFIG;
    }
    if (action == QLatin1String("logout")) return logOut(options, servers, mail);
    SignInSettings signIn;
    signIn.kind = SignInKind::OAuthBrowser;
    signIn.issuer = parser.value(issuer);
    signIn.clientId = parser.value(clientId);
    signIn.clientSecret = parser.value(clientSecret);
    // Repeated options and blank-separated values end up alike: --scope a --scope "b c" gives "a b
    // c". Without the option the scopes are an empty string.
    signIn.scopes = parser.values(scope).join(QLatin1Char(' '));
    return logIn(options, servers, mail, signIn, parser.isSet(device));
}
