#pragma once

#include <QDateTime>
#include <functional>

#include "core/RefreshTokenKeeper.h"
#include "mail/OAuthClient.h"

// The access token of one account's OAuth sign-in, for its mail sessions. The access token lives
// in memory only and is refreshed, from the refresh token the keeper holds, shortly before it
// expires or after a server refused it.
class OAuthTokenSource {
public:
    OAuthTokenSource(AuthorizationServer server, OAuthClientId client, QString keeperKey,
                     RefreshTokenKeeper& keeper, HttpOptions http = {});

    // After a sign-in: holds the access token and keeps the refresh token (none: the old one
    // stays). Says where the refresh token went.
    RefreshTokenKeeper::Kept adopt(const OAuthTokens& tokens);
    // The token to log in with at `now`, refreshed when it expires within a minute. Throws
    // OAuthError: SignInAgain when no refresh token is kept, or when the server refused it (it
    // is then forgotten); NoKeyring when the keyring that would keep it does not answer.
    QString accessToken(const QDateTime& now);
    // A new token whatever the expiry said, after a server refused the one it had.
    QString renewedAccessToken(const QDateTime& now);
    // When the access token held now expires; invalid when none is held or the server gave
    // no lifetime.
    QDateTime expiresAt() const { return tokens_.expiresAt; }

private:
    AuthorizationServer server_;
    OAuthClientId client_;
    QString key_;
    RefreshTokenKeeper& keeper_;
    HttpOptions http_;
    OAuthTokens tokens_;  // the refresh token is the keeper's
};

// Runs `logIn` (a connect and log-in) with the source's token, and once more with a renewed one
// when the server refuses it (TokenRefused). A second refusal, and every other failure, go on.
void logInRenewingOnce(OAuthTokenSource& source, const std::function<QDateTime()>& now,
                       const std::function<void(const QString& accessToken)>& logIn);
