#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <chrono>

#include "core/ProfileFile.h"
#include "core/RefreshTokenKeeper.h"
#include "core/SecretServiceKeyring.h"
#include "core/StoredSettings.h"
#include "mail/HttpClient.h"
#include "mail/OAuthClient.h"
#include "tests/cli/VelkinProcess.h"
#include "tests/support/AuthorizationServer.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/MailServers.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WindowSetFixture.h"

// `velkin auth` and the commands that use its sign-in, as child processes against the real
// Postfix and Dovecot, the test authorization server and the stand-in browser. Run inside
// with_keyring.sh: the refresh tokens go to a keyring of the test's own.

namespace {

const QString kAlice = QStringLiteral("alice@velkin.test");
const QString kBob = QStringLiteral("bob@velkin.test");
const QString kClientId = QStringLiteral("velkin-test");

// Both texts go into one arg() call on purpose: it fills %2 and %3 in a single pass. With chained
// calls, a "%3" printed by the program would itself be taken for a place to fill.
std::string text(const VelkinRun& run) {
    return QStringLiteral("exit %1\nout: %2\nerr: %3")
        .arg(run.exitCode)
        .arg(run.out, run.err)
        .toStdString();
}

}  // namespace

class SignInCommands : public DataFolderFixture {
protected:
    void SetUp() override {
        DataFolderFixture::SetUp();
        // ASSERT macros leave only the function they stand in, so a failure in the base class has
        // to be asked for here.
        if (HasFatalFailure()) return;
        // Checked before anything else: outside the script, the commands would read and write
        // whatever keyring the session has.
        ASSERT_EQ(qEnvironmentVariable("VELKIN_TEST_KEYRING"), QStringLiteral("unlocked"))
            << "run inside tests/keyring/with_keyring.sh";
        ASSERT_TRUE(servers.available()) << servers.whyUnavailable().toStdString();
        // The servers outlive a test, so mail left by an earlier one would spoil the message
        // counts, which are taken as starting from zero.
        for (const QString& box : {kAlice, kBob}) servers.clearMailbox(box);
    }

    QString settingsFile() const { return dataFile(QStringLiteral("velkin.ini")); }

    // Alice's account on the OAuth servers, logging in with passwords it does not have.
    void saveSettings(const SignInSettings& smtp = {}, const SignInSettings& pop3 = {},
                      SmtpAccess access = SmtpAccess::Free) {
        // With the default arguments neither server has a sign-in and SMTP is in free access,
        // which is where the log-in tests start. Calling it again within a test replaces the
        // sign-in settings but leaves the keyring alone.
        StoredSettings settings;
        settings.mail.senderAddress = kAlice;
        settings.mail.smtpServer = servers.smtpAddress();
        settings.mail.smtpAccess = int(access);
        settings.mail.smtpUser = kAlice;
        settings.mail.pop3Server = servers.pop3Address();
        settings.mail.pop3User = kAlice;
        settings.mail.smtpSignIn = smtp;
        settings.mail.pop3SignIn = pop3;
        ProfileFile file(settingsFile());
        writeSettings(file, settings);
    }

    VelkinRun run(const QString& command, const QStringList& arguments = {},
                  const QStringList& environment = {}) {
        // The caller's arguments come last, so a "--" among them cannot swallow --data-dir.
        return runVelkin(
            QStringList{command, QStringLiteral("--data-dir"), dataDir.path()} + arguments,
            environment);
    }

    // On a desktop (a display, where the stand-in browser stands for the desktop's) unless
    // `environment` says otherwise.
    VelkinRun logIn(const QStringList& more = {}, const QStringList& environment = {}) {
        // The caller's variables follow the default DISPLAY, which is how a row with an empty
        // "DISPLAY=" takes the display away.
        return run(QStringLiteral("auth"),
                   QStringList{QStringLiteral("login"), QStringLiteral("--issuer"), issuer(),
                               QStringLiteral("--client-id"), kClientId} +
                       more,
                   QStringList{QStringLiteral("DISPLAY=:velkin-test")} + environment);
    }

    // Success leaves one message in Bob's mailbox; tests of a refused sign-in use the count there
    // to show that nothing was sent.
    VelkinRun sendToBob() {
        return run(QStringLiteral("send"), {kBob, QStringLiteral("--"), QStringLiteral("hi")});
    }

    QString issuer() const { return authorization.issuer().toString(); }

    // What logIn() should leave in the settings when no scope is asked for. Tests also save it
    // beforehand, to start from an account that already names the sign-in.
    SignInSettings builtIn() const {
        SignInSettings signIn;
        signIn.kind = SignInKind::OAuthBrowser;
        signIn.issuer = issuer();
        signIn.clientId = kClientId;
        return signIn;
    }

    // The refresh token the keyring keeps for alice; empty when none.
    QString keptRefreshToken() const {
        // Opened anew on each call, so it sees what a velkin process has just stored or removed.
        // The key is made of the issuer and the user, without the mail server, so SMTP and POP3
        // share one token.
        SecretServiceKeyring keyring(std::chrono::seconds(10));
        return keyring.read(refreshTokenKey(issuer(), kAlice)).secret;
    }

    // Both are references to objects shared by the tests; the authorization server still lists the
    // requests of tests that ran before.
    MailServers& servers = MailServers::sharedOAuth();
    TestAuthorizationServer& authorization = MailServers::oauthAuthorizationServer();
};

TEST_F(SignInCommands, SignInServesSendFetchAndCheckUntilSignedOut) {
    saveSettings();
    // Taken before the log-in, so that exactly one more request can be expected afterwards,
    // whatever earlier tests asked for.
    const int authorizations = int(authorization.requestsTo(QStringLiteral("/authorize")).size());
    {
        // The block ends the browser's life right after the log-in; the later commands have to
        // manage with the kept refresh token.
        StandInBrowser browser;
        const VelkinRun login = logIn({QStringLiteral("--scope"), QStringLiteral("mail")});
        ASSERT_EQ(login.exitCode, 0) << text(login);
        ASSERT_EQ(browser.opened().size(), 1) << "one sign-in serves both servers of one user";
        EXPECT_TRUE(
            login.out.contains(QStringLiteral("Sign in with the browser at this address:\n  ") +
                               browser.opened().constFirst()))
            << text(login);
    }
    const QList<QJsonObject> authorize = authorization.requestsTo(QStringLiteral("/authorize"));
    ASSERT_EQ(authorize.size(), authorizations + 1);
    const QJsonObject& request = authorize.constLast();
    // The hint tells the authorization server which user is meant. S256 shows that the request
    // uses PKCE, which ties the code to the program that asked for it.
    EXPECT_EQ(requestField(request, "query", "login_hint"), kAlice);
    EXPECT_EQ(requestField(request, "query", "scope"), QStringLiteral("mail"));
    EXPECT_EQ(requestField(request, "query", "code_challenge_method"), QStringLiteral("S256"));

    // The settings name the sign-in and make it the SMTP log-in; the refresh token is in the
    // keyring only.
    const QString refresh = keptRefreshToken();
    // Has to stop the test when the token is empty: an empty text is found in any file, so the
    // next check would fail and point at the wrong cause. The "rt-" prefix is also what the check
    // of the status output looks for.
    ASSERT_TRUE(refresh.startsWith(QLatin1String("rt-"))) << refresh.toStdString();
    const QByteArray file = readFile(settingsFile());
    EXPECT_FALSE(file.contains(refresh.toUtf8()));
    const MailSettings stored = readSettings(ProfileFile(settingsFile())).mail;
    EXPECT_EQ(stored.smtpAccess, int(SmtpAccess::Login));
    // Equal to the plain sign-in except for the scope given on the command line; both servers must
    // have received the same one.
    SignInSettings expected = builtIn();
    expected.scopes = QStringLiteral("mail");
    EXPECT_EQ(stored.smtpSignIn, expected);
    EXPECT_EQ(stored.pop3SignIn, expected);

    const VelkinRun status = run(QStringLiteral("auth"), {QStringLiteral("status")});
    EXPECT_EQ(status.exitCode, 0) << text(status);
    const QString signedIn =
        QStringLiteral("  log-in: OAuth, signed in at %1 (client id velkin-test)").arg(issuer());
    // Two, because the status lists the SMTP and the POP3 server separately, though one sign-in
    // serves both.
    EXPECT_EQ(status.out.count(signedIn), 2) << text(status);
    // The pattern fixes only the form of the date, as in "2031-05-07T", since the real time
    // changes with each run.
    EXPECT_EQ(status.out.count(QRegularExpression(
                  QStringLiteral("\n  access token: valid until \\d{4}-\\d\\d-\\d\\dT"))),
              2)
        << text(status);
    EXPECT_FALSE(status.out.contains(QLatin1String("rt-")) ||
                 status.out.contains(QLatin1String("at-")))
        << "no token shown";

    const VelkinRun send = sendToBob();
    EXPECT_EQ(send.exitCode, 0) << text(send);
    // Postfix delivers after it has accepted a message, so the exit status of send does not yet
    // mean that the mail is in the mailbox.
    ASSERT_TRUE(servers.waitForMessages(kBob, 1));
    servers.dropMessage(kAlice, MailServers::generatedMessage(1, true));
    const VelkinRun fetch = run(QStringLiteral("fetch"), {QStringLiteral("--all")});
    EXPECT_EQ(fetch.exitCode, 0) << text(fetch);
    // One line break for the one message just dropped into Alice's emptied mailbox.
    EXPECT_EQ(fetch.out.count(QLatin1Char('\n')), 1) << text(fetch);

    const VelkinRun check = run(QStringLiteral("check"), {}, {"VELKIN_CHECK_TLS_PORTS="});
    EXPECT_EQ(check.exitCode, 0) << text(check);
    EXPECT_EQ(check.out.count(QStringLiteral("  log-in: accepted (AUTH OAUTHBEARER)")), 2)
        << text(check);
    // Other mechanisms may stand before XOAUTH2, as in "SASL OAUTHBEARER XOAUTH2"; the pattern
    // allows capitals and spaces between.
    EXPECT_TRUE(check.out.contains(
        QRegularExpression(QStringLiteral("  CAPA: TOP, PIPELINING, UIDL, SASL [A-Z ]*XOAUTH2"))))
        << text(check);

    const VelkinRun logout = run(QStringLiteral("auth"), {QStringLiteral("logout")});
    EXPECT_EQ(logout.exitCode, 0) << text(logout);
    EXPECT_EQ(logout.out.trimmed(),
              QStringLiteral("The sign-in of %1 at %2 is forgotten.").arg(kAlice, issuer()));
    // Signing out works on both sides: the keyring entry is gone, and the last revocation request
    // carries the very token read earlier. That is why the token was saved in a variable before
    // the log-out.
    EXPECT_EQ(keptRefreshToken(), QString());
    const QList<QJsonObject> revocations = authorization.requestsTo(QStringLiteral("/revoke"));
    ASSERT_FALSE(revocations.isEmpty());
    EXPECT_EQ(requestField(revocations.constLast(), "form", "token"), refresh);

    // With the sign-in forgotten, send stops with 77 and asks for a new one.
    const VelkinRun afterwards = sendToBob();
    EXPECT_EQ(afterwards.exitCode, 77) << text(afterwards);
    EXPECT_TRUE(afterwards.err.contains(QLatin1String("sign in again"))) << text(afterwards);
}

// The exit status and text a script can act on, for each way the sign-in can fail.
TEST_F(SignInCommands, FailuresOfTheSignInStopTheCommandsWithTheirStatus) {
    // A refresh token the authorization server revoked (as after a password change).
    saveSettings(builtIn(), builtIn(), SmtpAccess::Login);
    {
        StandInBrowser browser;
        const VelkinRun login = logIn();
        ASSERT_EQ(login.exitCode, 0) << text(login);
    }
    // The test revokes the token itself, behind the program's back, so the keyring still holds it
    // and fetch is the first to learn that the server refuses it.
    revokeToken(discoverAuthorizationServer(authorization.issuer()), {kClientId, {}, {}},
                keptRefreshToken());
    const VelkinRun revoked = run(QStringLiteral("fetch"));
    EXPECT_EQ(revoked.exitCode, 77) << text(revoked);
    EXPECT_TRUE(
        revoked.err.contains(QLatin1String("is no longer valid (invalid_grant: refresh "
                                           "token revoked): sign in again.")))
        << text(revoked);
    // The order of commands matters here: the failed fetch removes the token, so the status that
    // follows reports no sign-in instead of a revoked one.
    EXPECT_EQ(keptRefreshToken(), QString()) << "a dead refresh token is forgotten";
    const VelkinRun status = run(QStringLiteral("auth"), {QStringLiteral("status")});
    EXPECT_EQ(status.exitCode, 77) << text(status);
    EXPECT_TRUE(status.out.contains(QLatin1String("  access token: none: There is no sign-in")))
        << text(status);

    // An authorization server that does not answer.
    ClosedPort closed;
    SignInSettings away = builtIn();
    // The issuer is a loopback address at a closed port, so the connection is refused and the
    // command fails before it has any token.
    away.issuer = QStringLiteral("http://127.0.0.1:%1").arg(closed.port());
    saveSettings(away, away, SmtpAccess::Login);
    const VelkinRun unreachable = sendToBob();
    EXPECT_EQ(unreachable.exitCode, 69) << text(unreachable);
    // Only the start of the message is compared; the reason that follows is left open.
    EXPECT_TRUE(unreachable.err.startsWith(
        QStringLiteral("The authorization server http://127.0.0.1:%1 cannot be reached")
            .arg(closed.port())))
        << text(unreachable);

    // A sign-in that names no client.
    SignInSettings incomplete = builtIn();
    incomplete.clientId.clear();
    // Only SMTP gets the incomplete sign-in, which is enough for send. The missing client id is a
    // fault of the settings and has a status of its own, 78, unlike the 69 of a server that is
    // away.
    saveSettings(incomplete, {}, SmtpAccess::Login);
    const VelkinRun unset = sendToBob();
    EXPECT_EQ(unset.exitCode, 78) << text(unset);
    EXPECT_TRUE(unset.err.startsWith(
        QLatin1String("The SMTP server logs in with OAuth, but no client id is set")))
        << text(unset);
    // Covers both sends above: neither got as far as delivering a message.
    EXPECT_EQ(servers.messageCount(kBob), 0);
}

// Asked for, or with no display where a browser could open, the sign-in gives a code to enter on
// another device; the server offers both ways.
TEST_F(SignInCommands, SignsInOnAnotherDeviceWhenAskedOrWithoutADisplay) {
    // The first field labels the row in failure messages, the second adds arguments to the log-in,
    // the third adds variables to its environment.
    struct Row {
        const char* why;
        QStringList more;
        QStringList environment;
    };
    const QList<Row> rows = {
        {"asked for on a desktop", {QStringLiteral("--device")}, {}},
        {"no display", {}, {QStringLiteral("DISPLAY="), QStringLiteral("WAYLAND_DISPLAY=")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // Wipes the sign-in stored by the row before, so that the one read at the end of the loop
        // must come from this row.
        saveSettings();
        // Present although it must stay unused: its empty list of opened addresses shows that the
        // device way was taken.
        StandInBrowser browser;
        // The user approves on the other device as soon as the code is shown.
        HttpRequest approval;
        approval.url = QUrl(issuer() + QStringLiteral("/device/approve-next"));
        ASSERT_EQ(sendHttpRequest(approval).status, 200);
        // Counted just before the log-in. As the approval is already given, the first poll
        // succeeds and exactly one token request is added.
        const int polls = int(authorization.requestsTo(QStringLiteral("/token")).size());
        // The second row starts with the first row's token still in the keyring under the same
        // key, so only a token that differs from this one proves a new sign-in.
        const QString refreshBefore = keptRefreshToken();
        const VelkinRun login =
            logIn(QStringList{QStringLiteral("--pop3")} + row.more, row.environment);
        ASSERT_EQ(login.exitCode, 0) << text(login);
        EXPECT_TRUE(login.out.contains(
            QStringLiteral("On a device with a browser, open %1/device and enter the code "
                           "WDJB-MJHT")
                .arg(issuer())))
            << text(login);
        EXPECT_EQ(browser.opened(), QStringList());
        const QList<QJsonObject> token = authorization.requestsTo(QStringLiteral("/token"));
        ASSERT_EQ(token.size(), polls + 1);
        EXPECT_EQ(requestField(token.constLast(), "form", "grant_type"),
                  QStringLiteral("urn:ietf:params:oauth:grant-type:device_code"));
        const QString refresh = keptRefreshToken();
        EXPECT_TRUE(refresh.startsWith(QLatin1String("rt-")) && refresh != refreshBefore)
            << refresh.toStdString();
        EXPECT_EQ(readSettings(ProfileFile(settingsFile())).mail.pop3SignIn, builtIn());
    }
}

// Without a keyring the sign-in cannot outlive its run, and a command needing it says why.
TEST_F(SignInCommands, WithoutAKeyringTheSignInIsNotKept) {
    saveSettings();
    // The address leads to a socket that does not exist, so the child finds no session bus and no
    // keyring on it. Only the child gets this variable; the test process keeps its own bus.
    const QStringList noBus = {
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/velkin-test-bus")};
    {
        StandInBrowser browser;
        const VelkinRun login = logIn({QStringLiteral("--pop3")}, noBus);
        // The sign-in itself went through, but the status is still 69, because nothing could be
        // kept for the next command.
        EXPECT_EQ(login.exitCode, 69) << text(login);
        EXPECT_TRUE(login.err.contains(
            QLatin1String("No keyring keeps the sign-in (it did not answer): it held for this "
                          "run only, so send, fetch and check cannot use it.")))
            << text(login);
    }
    // The settings are written all the same, so the fetch below knows which sign-in it needs and
    // can name the keyring as the obstacle, instead of asking for a new sign-in.
    EXPECT_EQ(readSettings(ProfileFile(settingsFile())).mail.pop3SignIn, builtIn());
    const VelkinRun fetch = run(QStringLiteral("fetch"), {}, noBus);
    EXPECT_EQ(fetch.exitCode, 69) << text(fetch);
    EXPECT_TRUE(
        fetch.err.contains(QLatin1String("is kept in the desktop's keyring, which cannot "
                                         "be reached")))
        << text(fetch);
}

// A token command that hangs is stopped at its time-out and ends the command with the status of
// a temporary failure.
TEST_F(SignInCommands, AHangingTokenCommandIsStoppedAtItsTimeOut) {
    // An argument of its own, to find the command's process afterwards.
    const QString hanging = QStringLiteral("sleep 617");
    // Only the kind and the command are filled in; a token command needs no issuer or client id.
    const SignInSettings command = {SignInKind::OAuthCommand, {}, {}, {}, {}, hanging};
    saveSettings({}, command);
    QElapsedTimer clock;
    // Started before the command, so the check below covers the whole run: 30 s for the time-out
    // and up to 10 s for everything else, far less than the 617 s the command would sleep.
    clock.start();
    const VelkinRun fetch = run(QStringLiteral("fetch"));
    EXPECT_EQ(fetch.exitCode, 75) << text(fetch);
    EXPECT_TRUE(
        fetch.err.contains(QLatin1String("The token command sleep did not finish within 30 s.")))
        << text(fetch);
    EXPECT_LT(clock.elapsed(), 40'000);
    // Linux ends each argument in /proc/<pid>/cmdline with a zero byte, so "sleep 617" reads there
    // as "sleep", zero, "617", zero.
    const QByteArray commandLine = hanging.toLatin1().replace(' ', '\0') + '\0';
    for (const QString& process : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(process));
        // The listing also holds folders that are no processes, and a process may end before its
        // file is opened; both are passed over.
        if (file.open(QIODevice::ReadOnly)) {
            EXPECT_NE(file.readAll(), commandLine) << "still runs";
        }
    }
}

// A server that seems beyond loopback and offers no TLS never gets the access token; the
// command stops before the log-in with the clear-text status.
TEST_F(SignInCommands, NoAccessTokenGoesInTheClearBeyondLoopback) {
    // The command just prints a fixed text as the access token, so this test needs neither the
    // authorization server nor the keyring.
    const SignInSettings command = {
        SignInKind::OAuthCommand, {}, {}, {}, {}, QStringLiteral("echo at-not-for-the-clear")};
    // SMTP has to be set to log in; in free access, send would have no use for a token.
    saveSettings(command, command, SmtpAccess::Login);
    const QString sanitizerOptions = qEnvironmentVariable("ASAN_OPTIONS");
    // The preloaded library affects the child only. The sanitizer option keeps an instrumented
    // build from stopping because that library is loaded first.
    const QStringList far = {QStringLiteral("LD_PRELOAD=" VELKIN_FAR_PEERS_LIBRARY),
                             QStringLiteral("ASAN_OPTIONS=") + sanitizerOptions +
                                 QStringLiteral(":verify_asan_link_order=0")};
    // Each command is paired with the server it talks to, because the error message must name that
    // server's address.
    for (const auto& [name, endpoint] :
         {std::pair{QStringLiteral("send"), servers.smtpAddress()},
          std::pair{QStringLiteral("fetch"), servers.pop3Address()}}) {
        SCOPED_TRACE(name.toStdString());
        const VelkinRun result =
            name == QLatin1String("send")
                ? runVelkin({name, QStringLiteral("--data-dir"), dataDir.path(), kBob,
                             QStringLiteral("--"), QStringLiteral("hi")},
                            far)
                : runVelkin({name, QStringLiteral("--data-dir"), dataDir.path()}, far);
        // Both commands had a token in hand and still end with 69: the missing TLS stops them, not
        // the sign-in.
        EXPECT_EQ(result.exitCode, 69) << text(result);
        EXPECT_TRUE(
            result.err.contains(endpoint + QStringLiteral(" offers no secure connection (TLS): the "
                                                          "access token was not sent")))
            << text(result);
    }
    EXPECT_EQ(servers.messageCount(kBob), 0);
}
