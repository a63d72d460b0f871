#include <gtest/gtest.h>

#include <QCoreApplication>

#include "mail/OAuthSasl.h"
#include "sending/VelkinTransmission.h"
#include "tests/support/AuthorizationServer.h"
#include "tests/support/MailServers.h"
#include "tests/support/OAuthAccount.h"
#include "tests/support/QtPrinters.h"

// A send whose SMTP log-in, or POP3 log-in before sending, is made with an OAuth access token,
// against the real Postfix and Dovecot, which check each token at the test authorization server.

namespace {

const QString kAlice = QStringLiteral("alice@velkin.test");
const QString kBob = QStringLiteral("bob@velkin.test");

class SignedInTransmission : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(servers.available()) << servers.whyUnavailable().toStdString();
        servers.clearMailbox(kBob);
    }

    // A velkin from alice to bob, alice signing in with OAuth to the SMTP server or (`pop3`) to
    // the POP3 server before sending.
    SendValues values(bool pop3) const {
        SendValues values;
        values.text = QStringLiteral("signed in");
        values.address = kBob;
        values.senderAddress = kAlice;
        values.smtpServer = servers.smtpAddress();
        values.pop3Server = servers.pop3Address();
        values.accessMode = int(pop3 ? SmtpAccess::Pop3First : SmtpAccess::Login);
        values.smtpUser = kAlice;
        values.pop3User = kAlice;
        (pop3 ? values.pop3SignIn : values.smtpSignIn) = account.signIn();
        return values;
    }

    TransmissionOutcome send(const SendValues& values, bool hideOAuthBearer = false,
                             bool far = false) {
        SendEnvironment environment;
        environment.transport = [=, this] {
            return makeLogInWatchingTransport(watch, hideOAuthBearer, far);
        };
        environment.tokens = &account.tokens;
        return transmitVelkin(SendKind::OneAddress, values, false, {}, environment);
    }

    static std::string failureText(const TransmissionOutcome& outcome) {
        return outcome.failure ? outcome.failure->text().toStdString() : "";
    }

    MailServers& servers = MailServers::sharedOAuth();
    OAuthAccount account;
    std::shared_ptr<LogInWatch> watch = std::make_shared<LogInWatch>();
};

}  // namespace

// OAUTHBEARER where the server offers it, else XOAUTH2, for the SMTP log-in and for the POP3
// log-in before sending; no password log-in is ever tried.
TEST_F(SignedInTransmission, EachMechanismLogsInToEachServer) {
    ASSERT_EQ(account.signInAs(kAlice), QString());
    const struct {
        const char* name;
        bool pop3;
        bool hideOAuthBearer;
        QString command;
    } rows[] = {
        {"SMTP OAUTHBEARER", false, false, "AUTH OAUTHBEARER"},
        {"SMTP XOAUTH2", false, true, "AUTH XOAUTH2"},
        {"POP3 OAUTHBEARER", true, false, "AUTH OAUTHBEARER"},
        {"POP3 XOAUTH2", true, true, "AUTH XOAUTH2"},
    };
    int delivered = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        watch->authCommands.clear();
        const TransmissionOutcome outcome = send(values(row.pop3), row.hideOAuthBearer);
        EXPECT_FALSE(outcome.failure) << failureText(outcome);
        EXPECT_EQ(watch->authCommands, QStringList{row.command});
        EXPECT_TRUE(servers.waitForMessages(kBob, ++delivered));
    }
    EXPECT_EQ(account.grants(QStringLiteral("refresh_token")), 0) << "the token was fresh";
}

// Shortly before the access token expires a new one is fetched, before the log-in.
TEST_F(SignedInTransmission, AnAccessTokenAboutToExpireIsRefreshedFirst) {
    ASSERT_EQ(account.signInAs(kAlice), QString());
    const int refreshes = account.grants(QStringLiteral("refresh_token"));
    account.advanceClock(3600 - 30);
    const TransmissionOutcome outcome = send(values(false));
    EXPECT_FALSE(outcome.failure) << failureText(outcome);
    EXPECT_EQ(account.grants(QStringLiteral("refresh_token")), refreshes + 1);
    EXPECT_EQ(watch->authCommands, QStringList{"AUTH OAUTHBEARER"}) << "one log-in";
    EXPECT_TRUE(servers.waitForMessages(kBob, 1));
}

// The server refuses a token the program still holds for good (revoked meanwhile): a fresh one
// is fetched and the log-in made once more, on each server.
TEST_F(SignedInTransmission, ARefusedTokenIsRenewedAndTheLogInMadeOnceMore) {
    ASSERT_EQ(account.signInAs(kAlice), QString());
    int delivered = 0;
    for (const bool pop3 : {false, true}) {
        SCOPED_TRACE(pop3 ? "POP3" : "SMTP");
        account.revoke(account.accessToken(kAlice));
        const int refreshes = account.grants(QStringLiteral("refresh_token"));
        watch->authCommands.clear();
        const TransmissionOutcome outcome = send(values(pop3));
        EXPECT_FALSE(outcome.failure) << failureText(outcome);
        EXPECT_EQ(watch->authCommands, QStringList({"AUTH OAUTHBEARER", "AUTH OAUTHBEARER"}));
        EXPECT_EQ(account.grants(QStringLiteral("refresh_token")), refreshes + 1);
        EXPECT_TRUE(servers.waitForMessages(kBob, ++delivered));
    }
}

// A sign-in the server no longer honours ends the send with a text that says what to do, and
// the dead refresh token is forgotten.
TEST_F(SignedInTransmission, ARevokedSignInAsksToSignInAgain) {
    ASSERT_EQ(account.signInAs(kAlice), QString());
    account.revoke(account.refreshToken(kAlice));
    account.revoke(account.accessToken(kAlice));
    const TransmissionOutcome outcome = send(values(false));
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->failure(), MailFailure::SignInAgain);
    EXPECT_TRUE(outcome.failure->text().contains(QLatin1String("sign in again")))
        << failureText(outcome);
    EXPECT_EQ(account.refreshToken(kAlice), QString());
    EXPECT_EQ(servers.messageCount(kBob), 0);
}

// Bob's token, printed by a token command for alice's log-in, is refused twice (the command
// runs again for the second try), with the server's decoded reason; the token is never shown.
TEST_F(SignedInTransmission, AnotherUsersTokenIsRefusedWithTheServersReason) {
    ASSERT_EQ(account.signInAs(kBob), QString());
    const QString bobs = account.accessToken(kBob);
    SendValues wrong = values(false);
    wrong.smtpSignIn = {SignInKind::OAuthCommand, {}, {}, {}, {}, "echo " + bobs};
    const TransmissionOutcome outcome = send(wrong);
    ASSERT_TRUE(outcome.failure);
    EXPECT_TRUE(outcome.failure->serverLine().startsWith(QLatin1String("535")))
        << failureText(outcome);
    EXPECT_TRUE(outcome.failure->text().startsWith(
        QLatin1String("The server refused the access token: 535")))
        << failureText(outcome);
    EXPECT_TRUE(outcome.failure->text().contains(QLatin1String("(invalid_token")))
        << failureText(outcome);
    EXPECT_FALSE(outcome.failure->text().contains(bobs));
    EXPECT_EQ(watch->authCommands, QStringList({"AUTH OAUTHBEARER", "AUTH OAUTHBEARER"}));
}

TEST_F(SignedInTransmission, ATokenCommandThatHangsEndsInATimeOut) {
    SendValues hanging = values(true);
    hanging.pop3SignIn = {SignInKind::OAuthCommand, {}, {}, {}, {}, "sleep 30"};
    account.tokens.setTokenCommandTimeout(500);
    const TransmissionOutcome outcome = send(hanging);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->failure(), MailFailure::TimedOut);
    EXPECT_EQ(outcome.failure->text(),
              QStringLiteral("The token command sleep did not finish within 0.5 s."));
    EXPECT_EQ(watch->authCommands, QStringList()) << "no log-in without a token";
}

// A server beyond loopback without TLS never gets the token, whatever the user allowed for
// passwords; the send stops before anything else is sent.
TEST_F(SignedInTransmission, NoTokenGoesInTheClearBeyondLoopback) {
    for (const bool pop3 : {false, true}) {
        SCOPED_TRACE(pop3 ? "POP3" : "SMTP");
        SendValues far = values(pop3);
        (pop3 ? far.pop3SignIn : far.smtpSignIn) = {SignInKind::OAuthCommand,   {}, {}, {}, {},
                                                    "echo at-not-for-the-clear"};
        watch->authCommands.clear();
        const TransmissionOutcome outcome = send(far, false, true);
        ASSERT_TRUE(outcome.failure);
        EXPECT_EQ(outcome.failure->failure(), MailFailure::NoSecureLogIn);
        const QString endpoint = pop3 ? servers.pop3Address() : servers.smtpAddress();
        EXPECT_EQ(outcome.failure->text(),
                  endpoint + QStringLiteral(" offers no secure connection (TLS): the access "
                                            "token was not sent, since it would cross the "
                                            "network readable."));
        EXPECT_EQ(watch->authCommands, QStringList());
    }
    EXPECT_EQ(servers.messageCount(kBob), 0);
}
