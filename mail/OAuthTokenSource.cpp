/*
 * Hands out an access token from memory and renews it with the refresh token in the keeper. A
 * renewal passes its answer through adopt, just as a sign-in does, so both store tokens the same
 * way. logInRenewingOnce adds a single retry for a token the mail server refuses before its
 * expiry.
 */
#include "mail/OAuthTokenSource.h"

#include "mail/OAuthSasl.h"

OAuthTokenSource::OAuthTokenSource(AuthorizationServer server, OAuthClientId client,
                                   QString keeperKey, RefreshTokenKeeper& keeper, HttpOptions http)
    : server_(std::move(server)),
      client_(std::move(client)),
      key_(std::move(keeperKey)),
      keeper_(keeper),
      http_(std::move(http)) {}

RefreshTokenKeeper::Kept OAuthTokenSource::adopt(const OAuthTokens& tokens) {
    tokens_ = tokens;
    // The refresh token is left to the keeper alone, so each renewal has to fetch it there.
    tokens_.refreshToken.clear();
    // A token answer may come without a refresh token; the kept one is then fetched and kept
    // again, so the result still says where it is.
    const std::optional<QString> refresh =
        tokens.refreshToken.isEmpty() ? keeper_.fetch(key_) : tokens.refreshToken;
    if (!refresh) return RefreshTokenKeeper::Kept::ForThisSession;
    return keeper_.keep(key_, *refresh);
}

QString OAuthTokenSource::accessToken(const QDateTime& now) {
    if (tokens_.needsRefresh(now)) return renewedAccessToken(now);
    return tokens_.accessToken;
}

QString OAuthTokenSource::renewedAccessToken(const QDateTime& now) {
    // Dropped before anything can throw, so a failed renewal leaves no old access token held.
    tokens_ = {};
    Keyring::Answer answer = Keyring::Answer::NotFound;
    const std::optional<QString> refresh = keeper_.fetch(key_, &answer);
    // An unreachable keyring may still hold the token, so this is told apart from having none,
    // which asks for a new sign-in.
    if (!refresh && answer == Keyring::Answer::Unavailable)
        throw OAuthError(OAuthError::Kind::NoKeyring,
                         QStringLiteral("The sign-in with %1 is kept in the desktop's keyring, "
                                        "which cannot be reached.")
                             .arg(server_.issuer.toDisplayString()));
    if (!refresh)
        throw OAuthError(OAuthError::Kind::SignInAgain,
                         QStringLiteral("There is no sign-in with %1 to use: sign in again.")
                             .arg(server_.issuer.toDisplayString()));
    try {
        adopt(refreshTokens(server_, client_, *refresh, now, http_));
    } catch (const OAuthError& failure) {
        // Only SignInAgain erases the kept token; after another OAuthError it stays for a later
        // try.
        if (failure.kind() == OAuthError::Kind::SignInAgain) keeper_.forget(key_);
        throw;
    }
    return tokens_.accessToken;
}

void logInRenewingOnce(OAuthTokenSource& source, const std::function<QDateTime()>& now,
                       const std::function<void(const QString& accessToken)>& logIn) {
    try {
        logIn(source.accessToken(now()));
    } catch (const TokenRefused&) {
        // A second TokenRefused thrown here is outside the try and reaches the caller, so there is
        // no loop.
        logIn(source.renewedAccessToken(now()));
    }
}
