/*
 * Supplies access tokens to mail log-ins and makes, renews and revokes the OAuth sign-ins behind
 * them. A request finds its OAuthTokenSource in sources_, made on first use from the discovered
 * server, the client data and the shared keeper_ of refresh tokens. mutex_ guards these maps and
 * sources, so serverOf and sourceFor are to be called with it held.
 */
#include "mail/AccessTokens.h"

#include <QUrl>

#include "mail/OAuthSasl.h"

namespace {

QString keeperKey(const SignInSettings& signIn, const QString& user) {
    return refreshTokenKey(signIn.issuer, user);
}

// A sign-in that names too little to start is the settings' fault, told before any network.
void requireComplete(const SignInSettings& signIn) {
    if (const QString missing = signIn.missing(); !missing.isEmpty())
        throw MailError(QStringLiteral("The OAuth log-in cannot be made: %1.").arg(missing));
}

}  // namespace

AccessTokens::AccessTokens(Keyring& keyring, HttpOptions http, std::function<QDateTime()> now)
    : keeper_(keyring), http_(std::move(http)), now_(std::move(now)) {}

OAuthClientId AccessTokens::clientOf(const SignInSettings& signIn) const {
    return {signIn.clientId.trimmed(), signIn.clientSecret, signIn.scopeList()};
}

// Discovery is made once per issuer; if it throws, nothing is stored and the next call tries
// again.
const AuthorizationServer& AccessTokens::serverOf(const SignInSettings& signIn) {
    const QString issuer = signIn.issuer.trimmed();
    auto known = servers_.find(issuer);
    if (known == servers_.end())
        known = servers_.emplace(issuer, discoverAuthorizationServer(QUrl(issuer), http_)).first;
    return known->second;
}

OAuthTokenSource& AccessTokens::sourceFor(const SignInSettings& signIn, const QString& user) {
    // The client id is part of the key, so a changed id gets a source of its own under the same
    // keeper key.
    const QString key = keeperKey(signIn, user) + QLatin1Char('\n') + signIn.clientId;
    auto& source = sources_[key];
    if (!source)
        source = std::make_unique<OAuthTokenSource>(serverOf(signIn), clientOf(signIn),
                                                    keeperKey(signIn, user), keeper_, http_);
    return *source;
}

QString AccessTokens::accessToken(const SignInSettings& signIn, const QString& user, bool renewed) {
    requireComplete(signIn);
    // The command runs before the lock is taken, so a slow program holds up no other caller; it
    // runs anew on each call, renewed or not.
    if (signIn.kind == SignInKind::OAuthCommand)
        return runTokenCommand(signIn.tokenCommandWords(), tokenCommandTimeoutMs_);
    std::lock_guard lock(mutex_);
    OAuthTokenSource& source = sourceFor(signIn, user);
    return renewed ? source.renewedAccessToken(now_()) : source.accessToken(now_());
}

void AccessTokens::logIn(const SignInSettings& signIn, const QString& user,
                         const std::function<void(const QString& accessToken)>& logIn) {
    if (!signIn.usesOAuth()) {
        logIn(QString());
        return;
    }
    // The callback may be called twice: a refused token is renewed once, and a second refusal goes
    // to the caller.
    try {
        logIn(accessToken(signIn, user, false));
    } catch (const TokenRefused&) {
        logIn(accessToken(signIn, user, true));
    }
}

AccessTokens::SignedIn AccessTokens::signIn(const SignInSettings& signIn, const QString& user,
                                            const SignInSide& side) {
    requireComplete(signIn);
    // A copy, because the lock is released before the sign-in uses it.
    AuthorizationServer server;
    {
        std::lock_guard lock(mutex_);
        server = serverOf(signIn);
    }
    // The wait for the browser holds nothing the mail sessions need.
    const OAuthTokens tokens = ::signIn(server, {clientOf(signIn), user}, side, http_);
    std::lock_guard lock(mutex_);
    OAuthTokenSource& source = sourceFor(signIn, user);
    // Braces evaluate left to right, so adopt has taken in the new tokens before expiresAt is
    // read.
    return {source.adopt(tokens), source.expiresAt()};
}

QDateTime AccessTokens::validUntil(const SignInSettings& signIn, const QString& user) {
    requireComplete(signIn);
    std::lock_guard lock(mutex_);
    OAuthTokenSource& source = sourceFor(signIn, user);
    // Asked for its effect: the expiry read next then belongs to a current token.
    source.accessToken(now_());
    return source.expiresAt();
}

bool AccessTokens::signOut(const SignInSettings& signIn, const QString& user) {
    std::lock_guard lock(mutex_);
    const QString key = keeperKey(signIn, user);
    if (const std::optional<QString> refresh = keeper_.fetch(key)) {
        try {
            revokeToken(serverOf(signIn), clientOf(signIn), *refresh, http_);
        } catch (const MailError&) {
            // Forgotten here all the same; the server lets it expire.
        }
    }
    // The newline closes the prefix, so the sources of every client id under this key are dropped,
    // but not those of a longer key that merely begins alike.
    std::erase_if(sources_, [&](const auto& entry) {
        return entry.first.startsWith(key + QLatin1Char('\n'));
    });
    return keeper_.forget(key);
}

void logInSignedIn(AccessTokens* tokens, const SignInSettings& signIn, const QString& user,
                   const std::function<void(const QString& accessToken)>& logIn) {
    // Without tokens a password log-in still goes through, as it needs none.
    if (tokens) {
        tokens->logIn(signIn, user, logIn);
        return;
    }
    if (signIn.usesOAuth())
        throw MailError(QStringLiteral("The OAuth log-in cannot be made here."));
    logIn(QString());
}
