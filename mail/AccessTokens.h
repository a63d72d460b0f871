#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "core/RefreshTokenKeeper.h"
#include "core/SignInSettings.h"
#include "mail/OAuthClient.h"
#include "mail/OAuthSignIn.h"
#include "mail/OAuthTokenSource.h"
#include "mail/TokenCommand.h"

// The OAuth access tokens of the account's servers for the mail sessions of one run: from the
// built-in sign-in (its refresh token in the keeper, the access token in memory until shortly
// before it expires) or from the user's token command (run for each log-in). One object serves
// every session of the run, on any thread; its calls block (network, keyring, the command), so
// make them off the UI thread.
class AccessTokens {
public:
    explicit AccessTokens(Keyring& keyring, HttpOptions http = {},
                          std::function<QDateTime()> now = &QDateTime::currentDateTimeUtc);

    // Runs `logIn` (a connect and log-in as `user`) with an access token by `signIn`, and once
    // more with a fresh token when the server refused it (TokenRefused): a renewed one for the
    // built-in sign-in, the command run again for a token command. A password log-in runs it
    // once with no token. Throws what `logIn` throws, OAuthError, or MailError from the command.
    void logIn(const SignInSettings& signIn, const QString& user,
               const std::function<void(const QString& accessToken)>& logIn);
    // The token logIn() uses: after a refusal (`renewed`), a fresh one. An OAuth sign-in only.
    QString accessToken(const SignInSettings& signIn, const QString& user, bool renewed);
    // How long a token command may take (tests wait less).
    void setTokenCommandTimeout(int milliseconds) { tokenCommandTimeoutMs_ = milliseconds; }

    // The built-in sign-in for `user`, through the browser or on another device, as the side
    // chooses and the server offers: the refresh token is kept, the access token held for the run.
    struct SignedIn {
        RefreshTokenKeeper::Kept kept;
        QDateTime expiresAt;  // of the access token; invalid when the server did not say
    };
    SignedIn signIn(const SignInSettings& signIn, const QString& user, const SignInSide& side);

    // Until when the built-in sign-in's access token holds, refreshed first when it is due, so a
    // revoked or expired sign-in shows here. Throws OAuthError.
    QDateTime validUntil(const SignInSettings& signIn, const QString& user);

    // Forgets the sign-in's tokens: the server is asked to revoke the refresh token when it
    // offers that and can be reached, then the keeper forgets it. False when the keyring could
    // not be asked to forget it.
    bool signOut(const SignInSettings& signIn, const QString& user);

private:
    OAuthClientId clientOf(const SignInSettings& signIn) const;
    // The issuer's metadata, read once per run. Called with the mutex held.
    const AuthorizationServer& serverOf(const SignInSettings& signIn);
    // The token source of the sign-in for the user, made when first needed. Mutex held.
    OAuthTokenSource& sourceFor(const SignInSettings& signIn, const QString& user);

    std::mutex mutex_;
    RefreshTokenKeeper keeper_;
    HttpOptions http_;
    std::function<QDateTime()> now_;
    int tokenCommandTimeoutMs_ = kTokenCommandTimeoutMs;
    std::map<QString, AuthorizationServer> servers_;  // by issuer
    // By issuer, client id and user: a changed client gets a source of its own.
    std::map<QString, std::unique_ptr<OAuthTokenSource>> sources_;
};

// AccessTokens::logIn through `tokens`, where a run may have none (a password log-in needs
// none; an OAuth one then fails with a text saying so).
void logInSignedIn(AccessTokens* tokens, const SignInSettings& signIn, const QString& user,
                   const std::function<void(const QString& accessToken)>& logIn);
