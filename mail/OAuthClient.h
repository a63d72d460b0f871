#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "mail/HttpClient.h"
#include "mail/MailError.h"

// The OAuth 2.0 steps of a sign-in, window-free and blocking: run them off the UI thread.

// What an authorization server publishes of itself (RFC 8414, or OpenID discovery).
struct AuthorizationServer {
    QUrl issuer;
    QUrl authorizationEndpoint;        // the browser's sign-in
    QUrl tokenEndpoint;                // code exchange and refresh
    QUrl deviceAuthorizationEndpoint;  // RFC 8628; empty when not offered
    QUrl revocationEndpoint;           // RFC 7009; empty when not offered
    QStringList codeChallengeMethods;  // as listed; empty when the server says nothing

    bool offersDeviceFlow() const { return deviceAuthorizationEndpoint.isValid(); }
};

// The client as registered with the provider.
struct OAuthClientId {
    QString id;
    QString secret;  // empty for a public client
    QStringList scopes;
};

// What the token endpoint gave. The refresh token is a secret kept in the keyring only; the
// access token lives in memory only.
struct OAuthTokens {
    QString accessToken;
    QString refreshToken;  // empty when the server gave none
    QDateTime expiresAt;   // invalid when the server did not say

    // Whether the access token is missing or expires within `margin` of `now`, so it is
    // refreshed shortly before a session needs it rather than refused in mid-session.
    bool needsRefresh(const QDateTime& now, int marginSeconds = 60) const;
};

// A failure of a sign-in step. The kinds are what the user can act on.
class OAuthError : public MailError {
public:
    enum class Kind {
        SignInAgain,  // the refresh token or the grant is expired, revoked or refused
        Unreachable,  // the authorization server could not be reached or did not answer
        Refused,      // the server answered with an error; the text says which
        NoKeyring,    // the keyring that keeps the refresh token cannot be reached
    };
    OAuthError(Kind kind, const QString& text)
        : MailError(text, {}, failureOf(kind)), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    static MailFailure failureOf(Kind kind) {
        switch (kind) {
            case Kind::SignInAgain:
                return MailFailure::SignInAgain;
            case Kind::Unreachable:
            case Kind::NoKeyring:
                return MailFailure::Unreachable;
            case Kind::Refused:
                break;
        }
        return MailFailure::Other;
    }

    Kind kind_;
};

// Reads the issuer's metadata: "/.well-known/oauth-authorization-server" (RFC 8414), else
// "/.well-known/openid-configuration". The issuer it names must be the one asked for, and every
// endpoint must be https (or on loopback). Throws OAuthError.
AuthorizationServer discoverAuthorizationServer(const QUrl& issuer, const HttpOptions& http = {});

// The browser's address for an authorization code with PKCE S256 (RFC 7636), `state` against
// forged redirects and the user name as `login_hint` (left out when empty).
QUrl authorizationUrl(const AuthorizationServer& server, const OAuthClientId& client,
                      const QByteArray& codeChallenge, const QByteArray& state,
                      const QString& redirectUri, const QString& loginHint);

// The code from the browser's redirect, for tokens. `now` dates the expiry. Throws OAuthError.
OAuthTokens exchangeCode(const AuthorizationServer& server, const OAuthClientId& client,
                         const QString& code, const QByteArray& codeVerifier,
                         const QString& redirectUri, const QDateTime& now,
                         const HttpOptions& http = {});

// A new access token for the refresh token. A server that gives no new refresh token leaves the
// old one in force: it is kept in the result. A refused refresh token throws OAuthError of kind
// SignInAgain.
OAuthTokens refreshTokens(const AuthorizationServer& server, const OAuthClientId& client,
                          const QString& refreshToken, const QDateTime& now,
                          const HttpOptions& http = {});

// RFC 8628: what the user must do on another device, and what the client polls with.
struct DeviceAuthorization {
    QString deviceCode;  // a secret between client and server
    QString userCode;
    QUrl verificationUri;
    QUrl verificationUriComplete;  // with the user code in it; empty when not given
    int intervalSeconds = 5;
    int expiresInSeconds = 600;
};

DeviceAuthorization startDeviceAuthorization(const AuthorizationServer& server,
                                             const OAuthClientId& client,
                                             const HttpOptions& http = {});

// Polls the token endpoint until the user approved, refused or the code expired, waiting the
// interval between polls (longer after "slow_down"). `wait` sleeps for the given seconds and
// returns false to give up (the program is ending). `now` gives the current time.
OAuthTokens awaitDeviceApproval(const AuthorizationServer& server, const OAuthClientId& client,
                                const DeviceAuthorization& device,
                                const std::function<bool(int seconds)>& wait,
                                const std::function<QDateTime()>& now,
                                const HttpOptions& http = {});

// RFC 7009: asks the server to forget the token; a server without revocation is left alone.
// Throws OAuthError.
void revokeToken(const AuthorizationServer& server, const OAuthClientId& client,
                 const QString& token, const HttpOptions& http = {});
