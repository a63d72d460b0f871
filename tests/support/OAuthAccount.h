#pragma once

#include <QDateTime>
#include <QStringList>
#include <memory>

#include "core/SignInSettings.h"
#include "mail/AccessTokens.h"
#include "mail/LineTransport.h"
#include "tests/support/MemoryKeyring.h"

class TestAuthorizationServer;

// The OAuth sign-ins of a run against the authorization server the OAuth mail servers ask
// (MailServers::sharedOAuth()), their refresh tokens in a keyring in memory, on a clock the test
// can move forward.
class OAuthAccount {
public:
    OAuthAccount();

    // The built-in sign-in at the test authorization server, client "velkin-test".
    SignInSettings signIn() const;
    // Signs `user` in through the stand-in browser; the failure's text, empty on success.
    QString signInAs(const QString& user);
    // The access token the run holds for `user` now, and the refresh token the keyring keeps.
    QString accessToken(const QString& user);
    QString refreshToken(const QString& user) const;
    // Asks the authorization server to forget a token, access or refresh.
    void revoke(const QString& token);
    // How many token requests of the grant type ("refresh_token", ...) the server had so far.
    int grants(const QString& grantType) const;
    void advanceClock(int seconds) { offsetSeconds_ += seconds; }

    TestAuthorizationServer& authorization;
    MemoryKeyring keyring;
    AccessTokens tokens;

private:
    qint64 offsetSeconds_ = 0;
};

// What a session wrote of its log-ins: each "AUTH <mechanism>" (never what follows it), and
// every line a password log-in starts with ("USER", "PASS", "AUTH LOGIN", ...).
struct LogInWatch {
    QStringList authCommands;
};

// A socket transport that notes the log-in commands. `hideOAuthBearer` takes OAUTHBEARER out of
// what the server offers, so the session falls back to XOAUTH2; `far` makes the peer read as one
// beyond loopback.
std::unique_ptr<LineTransport> makeLogInWatchingTransport(std::shared_ptr<LogInWatch> watch,
                                                          bool hideOAuthBearer = false,
                                                          bool far = false);
