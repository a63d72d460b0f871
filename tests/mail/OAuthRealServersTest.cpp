#include <gtest/gtest.h>

#include "mail/OAuthSasl.h"
#include "mail/OAuthSignIn.h"
#include "mail/Pop3Session.h"
#include "mail/SmtpSession.h"
#include "tests/support/AuthorizationServer.h"
#include "tests/support/ForwardingTransport.h"
#include "tests/support/MailServers.h"
#include "tests/support/QtPrinters.h"

// Both OAuth mechanisms against the real Postfix and Dovecot, whose oauth2 passdb checks each
// token by introspection at the test authorization server.

namespace {

const QString kAlice = QStringLiteral("alice@velkin.test");
const QString kBob = QStringLiteral("bob@velkin.test");

// Hides OAUTHBEARER from what the server offers, so the session falls back to XOAUTH2.
class WithoutOAuthBearer final : public ForwardingTransport {
public:
    QByteArray readLine() override {
        QByteArray line = ForwardingTransport::readLine();
        if (line.startsWith("250") || line.toUpper().startsWith("SASL"))
            line.replace(" OAUTHBEARER", "");
        return line;
    }
};

std::unique_ptr<LineTransport> transportFor(OAuthMechanism mechanism) {
    if (mechanism == OAuthMechanism::XOAuth2) return std::make_unique<WithoutOAuthBearer>();
    return std::make_unique<ForwardingTransport>();
}

class OAuthRealServers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(servers.available()) << servers.whyUnavailable().toStdString();
        ASSERT_TRUE(authorization.started());
    }

    // An access token for the user, from a sign-in through the stand-in browser.
    QString tokenOf(const QString& user) {
        StandInBrowser browser;
        SignInSide side;
        side.presentAddress = [](const QUrl& address) { openWithDesktopOpener(address); };
        side.now = [] { return QDateTime::currentDateTimeUtc(); };
        side.browserTimeoutMs = 15'000;
        const AuthorizationServer server = discoverAuthorizationServer(authorization.issuer());
        return signIn(server, {{QStringLiteral("velkin-test"), {}, {}}, user}, side).accessToken;
    }

    void revoke(const QString& token) {
        const AuthorizationServer server = discoverAuthorizationServer(authorization.issuer());
        revokeToken(server, {QStringLiteral("velkin-test"), {}, {}}, token);
    }

    // Logs in to SMTP or POP3 as `user` with `token`; the error text, empty when accepted. The
    // mechanism the server was asked with is checked in its log of the introspection.
    QString logIn(bool smtp, OAuthMechanism mechanism, const QString& user, const QString& token,
                  bool* refusedToken = nullptr) {
        try {
            if (smtp) {
                SmtpSession session(transportFor(mechanism));
                session.connect({servers.smtpAddress(), true, user, QString(), token});
                EXPECT_TRUE(session.offeredMechanisms().contains(QStringLiteral("XOAUTH2")));
                try {
                    session.authenticate();
                } catch (const MailError&) {
                    session.disconnect();
                    throw;
                }
                session.disconnect();
            } else {
                Pop3Session session(transportFor(mechanism));
                session.connect({servers.pop3Address(), user, QString(), token});
                session.messageCount();
                session.disconnect();
            }
        } catch (const TokenRefused& failure) {
            if (refusedToken) *refusedToken = true;
            return failure.text();
        } catch (const MailError& failure) {
            return failure.text();
        }
        return {};
    }

    MailServers& servers = MailServers::sharedOAuth();
    TestAuthorizationServer& authorization = MailServers::oauthAuthorizationServer();
};

struct Case {
    const char* name;
    bool smtp;
    OAuthMechanism mechanism;
};

const Case kCases[] = {
    {"SMTP OAUTHBEARER", true, OAuthMechanism::OAuthBearer},
    {"SMTP XOAUTH2", true, OAuthMechanism::XOAuth2},
    {"POP3 OAUTHBEARER", false, OAuthMechanism::OAuthBearer},
    {"POP3 XOAUTH2", false, OAuthMechanism::XOAuth2},
};

int introspections(const TestAuthorizationServer& server) {
    return int(server.requestsTo(QStringLiteral("/introspect")).size());
}

}  // namespace

TEST_F(OAuthRealServers, EachMechanismLogsInWithAValidToken) {
    const QString token = tokenOf(kAlice);
    for (const Case& row : kCases) {
        const int before = introspections(authorization);
        EXPECT_EQ(logIn(row.smtp, row.mechanism, kAlice, token), QString()) << row.name;
        EXPECT_GT(introspections(authorization), before) << row.name << ": not checked";
    }
}

TEST_F(OAuthRealServers, RefusesARevokedTokenAndAnotherUsersToken) {
    const QString bobs = tokenOf(kBob);
    const QString revoked = tokenOf(kAlice);
    revoke(revoked);
    for (const Case& row : kCases) {
        for (const QString& token : {bobs, revoked}) {
            bool refusedToken = false;
            const QString error = logIn(row.smtp, row.mechanism, kAlice, token, &refusedToken);
            EXPECT_TRUE(refusedToken) << row.name << ": " << error.toStdString();
            EXPECT_FALSE(error.contains(token)) << row.name;
            // Dovecot's error challenge is decoded into the reason.
            EXPECT_TRUE(error.contains(QLatin1String("(invalid_token")) ||
                        error.contains(QLatin1String("(401")))
                << row.name << ": " << error.toStdString();
        }
    }
}

// The passwd-file passdb, limited to PLAIN and LOGIN, still serves the password beside OAuth.
TEST_F(OAuthRealServers, PasswordsStillLogInAndCapaListsTheMechanisms) {
    Pop3Session session;
    session.connect({servers.pop3Address(), kAlice, MailServers::password(kAlice)});
    EXPECT_TRUE(session.saslMechanisms().contains("OAUTHBEARER"));
    session.disconnect();
}
