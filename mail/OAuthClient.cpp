/*
 * Carries out OAuth 2.0 sign-ins against an authorization server over HTTP and keeps no state
 * between calls. Discovery turns an issuer into checked endpoints, which the caller hands to the
 * later steps. One path builds a browser address and trades the returned code for tokens; the
 * other starts a device authorization and polls until it is settled. Form posts share a helper
 * that adds the client's credentials, and they and discovery send through one that turns network
 * failures into OAuthError. Token answers of all three grants end in the same parser, which
 * decides between tokens, a new sign-in and a refusal.
 */
#include "mail/OAuthClient.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include "mail/ServerReply.h"

namespace {

using Fields = QList<std::pair<QString, QString>>;

// The address as error texts show it: query, fragment and user info are dropped, so a code, state
// or password carried there does not end up in a message.
QString shown(const QUrl& url) {
    return url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

bool onLoopback(const QUrl& url) {
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    QHostAddress address;
    return address.setAddress(url.host()) && address.isLoopback();
}

// The rule for addresses that receive secrets: https anywhere, plain http on loopback only. An
// empty or malformed URL fails too, so callers can pass an endpoint the server left out without
// testing it first.
bool secureOrLocal(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("https") ||
            (scheme == QLatin1String("http") && onLoopback(url)));
}

// The request, its network failures told as the server being out of reach.
HttpResponse ask(const HttpRequest& request, const QUrl& server, const HttpOptions& http) {
    try {
        return sendHttpRequest(request, http);
    } catch (const OAuthError&) {
        // OAuthError is itself a MailError, so this handler has to come first; otherwise the next
        // one could wrap an error that already has its kind.
        throw;
    } catch (const MailError& failure) {
        // Other marks a failure not classed as a matter of reaching the server, so it passes on
        // unchanged instead of being reported as Unreachable.
        if (failure.failure() == MailFailure::Other) throw;
        throw OAuthError(OAuthError::Kind::Unreachable,
                         QStringLiteral("The authorization server %1 cannot be reached: %2")
                             .arg(shown(server), failure.text()));
    }
}

// A body that is not JSON, or whose top level is not an object, gives an empty object. Callers
// then find empty members and fail on those, with no separate parse error.
QJsonObject jsonOf(const HttpResponse& response) {
    return QJsonDocument::fromJson(response.body).object();
}

// Takes a number as well as a string, so an "error" of 400 reads as "400". A missing member or one
// of another type gives an empty string.
QString textMember(const QJsonObject& object, const char* name) {
    const QJsonValue value = object.value(QLatin1String(name));
    return value.isDouble() ? QString::number(value.toDouble()) : value.toString();
}

// Strict parsing leaves a malformed address invalid instead of repairing it, and secureOrLocal()
// then turns it down.
QUrl urlMember(const QJsonObject& object, const char* name) {
    const QString text = object.value(QLatin1String(name)).toString();
    return text.isEmpty() ? QUrl() : QUrl(text, QUrl::StrictMode);
}

// Accepts a number written as text: 3600 and "3600" both give 3600, while a missing member or
// "soon" gives the fallback.
int numberMember(const QJsonObject& object, const char* name, int fallback) {
    const QJsonValue value = object.value(QLatin1String(name));
    if (value.isDouble()) return value.toInt();
    bool ok = false;
    const int number = value.toString().toInt(&ok);
    return ok ? number : fallback;
}

// The server's error code and description, as safe text: "invalid_grant: token revoked".
QString errorOf(const QJsonObject& object, int status) {
    QString text = textMember(object, "error");
    // Without an "error" member, as with a proxy's HTML page, the status stands in: "HTTP status
    // 503".
    if (text.isEmpty()) text = QStringLiteral("HTTP status %1").arg(status);
    const QString description = textMember(object, "error_description");
    if (!description.isEmpty()) text += QStringLiteral(": ") + description;
    return textFromServer(text.toUtf8());
}

QUrl withoutTrailingSlash(QUrl url) {
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    url.setPath(path);
    return url;
}

// Copies what the server says without judging it; requireUsable() has to pass on the result before
// an endpoint is used. Members left out become empty URLs, and a missing method list an empty one.
AuthorizationServer metadataFrom(const QJsonObject& object) {
    AuthorizationServer server;
    server.issuer = urlMember(object, "issuer");
    server.authorizationEndpoint = urlMember(object, "authorization_endpoint");
    server.tokenEndpoint = urlMember(object, "token_endpoint");
    server.deviceAuthorizationEndpoint = urlMember(object, "device_authorization_endpoint");
    server.revocationEndpoint = urlMember(object, "revocation_endpoint");
    for (const QJsonValue& method :
         object.value(QLatin1String("code_challenge_methods_supported")).toArray())
        server.codeChallengeMethods.append(method.toString());
    return server;
}

// Throws Refused at the first rule the metadata breaks and returns quietly when it can be used.
void requireUsable(const AuthorizationServer& server, const QUrl& issuer) {
    const auto refuse = [&](const QString& why) {
        throw OAuthError(
            OAuthError::Kind::Refused,
            QStringLiteral("The metadata of %1 cannot be used: %2.").arg(shown(issuer), why));
    };
    // Without this check, metadata served at one issuer's address could speak for another and
    // direct codes and tokens to that issuer's endpoints. A trailing slash makes no difference.
    if (withoutTrailingSlash(server.issuer) != withoutTrailingSlash(issuer))
        refuse(QStringLiteral("it names another issuer, %1").arg(shown(server.issuer)));
    if (!secureOrLocal(server.tokenEndpoint)) refuse(QStringLiteral("no https token endpoint"));
    // One way to sign in is enough: a server with only a device endpoint passes, and the PKCE
    // check below is then skipped because no browser address is needed.
    const bool browser = secureOrLocal(server.authorizationEndpoint);
    if (!browser && !secureOrLocal(server.deviceAuthorizationEndpoint))
        refuse(QStringLiteral("no https authorization endpoint"));
    // An empty list means the server said nothing about PKCE and is accepted. A list without S256
    // is refused, since authorizationUrl() sends that method and has no other to fall back on.
    if (browser && !server.codeChallengeMethods.isEmpty() &&
        !server.codeChallengeMethods.contains(QLatin1String("S256")))
        refuse(QStringLiteral("it does not offer PKCE with S256"));
    // These two may be absent, but one that is given must meet the same rule, because postForm()
    // sends the client secret, and for revocation the token, to it.
    for (const QUrl& optional : {server.deviceAuthorizationEndpoint, server.revocationEndpoint})
        if (!optional.isEmpty() && !secureOrLocal(optional))
            refuse(QStringLiteral("an endpoint is not https: %1").arg(shown(optional)));
}

// RFC 8414 3: the well-known part goes between the host and the issuer's path; OpenID
// discovery appends it to the issuer.
QList<QUrl> metadataAddresses(const QUrl& issuer) {
    const QString path = withoutTrailingSlash(issuer).path();
    QUrl rfc8414 = issuer;
    rfc8414.setPath(QStringLiteral("/.well-known/oauth-authorization-server") + path);
    QUrl openId = issuer;
    openId.setPath(path + QStringLiteral("/.well-known/openid-configuration"));
    return {rfc8414, openId};
}

// Takes the fields by value, since it appends the client's own to them. The answer comes back
// whatever its status, and callers must check that themselves.
HttpResponse postForm(const QUrl& endpoint, const OAuthClientId& client, Fields fields,
                      const HttpOptions& http) {
    // The client authenticates in the body (client_secret_post): the form most providers take.
    fields.append({QStringLiteral("client_id"), client.id});
    // A public client has no secret; the member is then left out rather than sent empty.
    if (!client.secret.isEmpty()) fields.append({QStringLiteral("client_secret"), client.secret});
    HttpRequest request;
    request.method = "POST";
    request.url = endpoint;
    request.contentType = "application/x-www-form-urlencoded";
    request.body = formBody(fields);
    return ask(request, endpoint, http);
}

// The tokens of a successful answer; a refusal of the grant means signing in again.
OAuthTokens tokensFrom(const HttpResponse& response, const QUrl& endpoint, const QDateTime& now) {
    // Parsed before the status is looked at, because a refusal carries its error code in a JSON
    // body too.
    const QJsonObject object = jsonOf(response);
    if (response.status != 200) {
        // These codes mean the grant itself is spent, expired or denied, so only a new sign-in
        // helps. Others, such as "invalid_client", become Refused, as signing in again would not
        // cure them.
        const QString error = textMember(object, "error");
        if (error == QLatin1String("invalid_grant") || error == QLatin1String("expired_token") ||
            error == QLatin1String("access_denied"))
            throw OAuthError(OAuthError::Kind::SignInAgain,
                             QStringLiteral("The sign-in with %1 is no longer valid (%2): sign in "
                                            "again.")
                                 .arg(shown(endpoint.adjusted(QUrl::RemovePath)),
                                      errorOf(object, response.status)));
        throw OAuthError(OAuthError::Kind::Refused,
                         QStringLiteral("The authorization server %1 refused: %2")
                             .arg(shown(endpoint), errorOf(object, response.status)));
    }
    OAuthTokens tokens;
    tokens.accessToken = textMember(object, "access_token");
    tokens.refreshToken = textMember(object, "refresh_token");
    // The fallback -1 stands for "not said" and leaves expiresAt invalid, so needsRefresh() does
    // not report expiry. A lifetime of 0 is kept and counts as expired at once.
    const int lifetime = numberMember(object, "expires_in", -1);
    if (lifetime >= 0) tokens.expiresAt = now.addSecs(lifetime);
    // A 200 answer alone does not prove success: an empty or non-JSON body also ends here.
    if (tokens.accessToken.isEmpty())
        throw OAuthError(OAuthError::Kind::Refused,
                         QStringLiteral("The authorization server %1 gave no access token.")
                             .arg(shown(endpoint)));
    return tokens;
}

}  // namespace

// With the default margin of 60, a token expiring at 13:00:00 needs a refresh from 12:59:00 on. A
// token of unknown expiry is used until the server refuses it.
bool OAuthTokens::needsRefresh(const QDateTime& now, int marginSeconds) const {
    if (accessToken.isEmpty()) return true;
    return expiresAt.isValid() && now.addSecs(marginSeconds) >= expiresAt;
}

AuthorizationServer discoverAuthorizationServer(const QUrl& issuer, const HttpOptions& http) {
    // The well-known addresses are made by changing the issuer's path, so a query or fragment
    // would be carried along into them.
    if (!secureOrLocal(issuer) || issuer.hasQuery() || issuer.hasFragment())
        throw OAuthError(OAuthError::Kind::Refused,
                         QStringLiteral("The issuer must be an https address without query: %1")
                             .arg(shown(issuer)));
    QString lastFailure;
    for (const QUrl& address : metadataAddresses(issuer)) {
        HttpRequest request;
        request.url = address;
        // A network failure throws out of the loop: the second address is on the same host and is
        // not tried.
        const HttpResponse response = ask(request, issuer, http);
        // Only a status other than 200 leads to the next address. Metadata that arrives but fails
        // requireUsable() ends discovery with that error.
        if (response.status != 200) {
            lastFailure = QStringLiteral("HTTP status %1").arg(response.status);
            continue;
        }
        AuthorizationServer server = metadataFrom(jsonOf(response));
        requireUsable(server, issuer);
        return server;
    }
    throw OAuthError(OAuthError::Kind::Refused,
                     QStringLiteral("%1 publishes no authorization server metadata (%2).")
                         .arg(shown(issuer), lastFailure));
}

QUrl authorizationUrl(const AuthorizationServer& server, const OAuthClientId& client,
                      const QByteArray& codeChallenge, const QByteArray& state,
                      const QString& redirectUri, const QString& loginHint) {
    // Starts from the endpoint's own query, so parameters the server put in its address are kept.
    QUrl url = server.authorizationEndpoint;
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("client_id"), client.id);
    query.addQueryItem(QStringLiteral("redirect_uri"), redirectUri);
    if (!client.scopes.isEmpty())
        query.addQueryItem(QStringLiteral("scope"), client.scopes.join(QLatin1Char(' ')));
    query.addQueryItem(QStringLiteral("state"), QString::fromLatin1(state));
    query.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(codeChallenge));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    if (!loginHint.isEmpty()) query.addQueryItem(QStringLiteral("login_hint"), loginHint);
    // Every reserved character encoded, so "+" in a value cannot turn into a blank.
    QUrlQuery encoded;
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded))
        encoded.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(name)),
                             QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(encoded);
    return url;
}

// The redirect address must be the one given to authorizationUrl(), and the verifier the one its
// challenge was made from, or the server refuses the code.
OAuthTokens exchangeCode(const AuthorizationServer& server, const OAuthClientId& client,
                         const QString& code, const QByteArray& codeVerifier,
                         const QString& redirectUri, const QDateTime& now,
                         const HttpOptions& http) {
    const HttpResponse response =
        postForm(server.tokenEndpoint, client,
                 {{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                  {QStringLiteral("code"), code},
                  {QStringLiteral("redirect_uri"), redirectUri},
                  {QStringLiteral("code_verifier"), QString::fromLatin1(codeVerifier)}},
                 http);
    return tokensFrom(response, server.tokenEndpoint, now);
}

OAuthTokens refreshTokens(const AuthorizationServer& server, const OAuthClientId& client,
                          const QString& refreshToken, const QDateTime& now,
                          const HttpOptions& http) {
    Fields fields = {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                     {QStringLiteral("refresh_token"), refreshToken}};
    if (!client.scopes.isEmpty())
        fields.append({QStringLiteral("scope"), client.scopes.join(QLatin1Char(' '))});
    OAuthTokens tokens =
        tokensFrom(postForm(server.tokenEndpoint, client, fields, http), server.tokenEndpoint, now);
    // Callers can store the result as it is; without this line, a server that does not rotate
    // refresh tokens would have them overwrite a good one with nothing.
    if (tokens.refreshToken.isEmpty()) tokens.refreshToken = refreshToken;
    return tokens;
}

DeviceAuthorization startDeviceAuthorization(const AuthorizationServer& server,
                                             const OAuthClientId& client, const HttpOptions& http) {
    if (!server.offersDeviceFlow())
        throw OAuthError(
            OAuthError::Kind::Refused,
            QStringLiteral("%1 offers no sign-in from another device.").arg(shown(server.issuer)));
    Fields fields;
    if (!client.scopes.isEmpty())
        fields.append({QStringLiteral("scope"), client.scopes.join(QLatin1Char(' '))});
    const HttpResponse response =
        postForm(server.deviceAuthorizationEndpoint, client, fields, http);
    const QJsonObject object = jsonOf(response);
    if (response.status != 200)
        throw OAuthError(
            OAuthError::Kind::Refused,
            QStringLiteral("The authorization server %1 refused: %2")
                .arg(shown(server.deviceAuthorizationEndpoint), errorOf(object, response.status)));
    DeviceAuthorization device;
    device.deviceCode = textMember(object, "device_code");
    // The user code is meant for display and is cleaned for that; the device code goes back to the
    // server and is left as received.
    device.userCode = textFromServer(textMember(object, "user_code").toUtf8());
    device.verificationUri = urlMember(object, "verification_uri");
    device.verificationUriComplete = urlMember(object, "verification_uri_complete");
    // Asks for at least one second, so an interval of 0 cannot make awaitDeviceApproval() poll
    // without a pause. A missing interval counts as 5.
    device.intervalSeconds = std::max(1, numberMember(object, "interval", 5));
    device.expiresInSeconds = numberMember(object, "expires_in", 600);
    if (device.deviceCode.isEmpty() || device.userCode.isEmpty() ||
        !secureOrLocal(device.verificationUri))
        throw OAuthError(OAuthError::Kind::Refused,
                         QStringLiteral("The authorization server %1 gave no usable device code.")
                             .arg(shown(server.deviceAuthorizationEndpoint)));
    return device;
}

OAuthTokens awaitDeviceApproval(const AuthorizationServer& server, const OAuthClientId& client,
                                const DeviceAuthorization& device,
                                const std::function<bool(int seconds)>& wait,
                                const std::function<QDateTime()>& now, const HttpOptions& http) {
    // Counted from this call, not from when the codes were issued, so polling should begin right
    // after startDeviceAuthorization().
    const QDateTime deadline = now().addSecs(device.expiresInSeconds);
    int interval = device.intervalSeconds;
    // The deadline is checked before each wait, so the last poll can fall just after it. The
    // server's answer, usually "expired_token", then decides.
    while (now() < deadline) {
        // Giving up leaves by the same exception as running out of time.
        if (!wait(interval)) break;
        const HttpResponse response =
            postForm(server.tokenEndpoint, client,
                     {{QStringLiteral("grant_type"),
                       QStringLiteral("urn:ietf:params:oauth:grant-type:device_code")},
                      {QStringLiteral("device_code"), device.deviceCode}},
                     http);
        // Only the two "not yet" errors keep the loop going. Approval, denial, expiry and other
        // errors go to tokensFrom(), which returns or throws.
        const QString error = textMember(jsonOf(response), "error");
        if (response.status != 200 && error == QLatin1String("authorization_pending")) continue;
        if (response.status != 200 && error == QLatin1String("slow_down")) {
            // The longer interval stays for the remaining polls: 5 becomes 10, and a second
            // "slow_down" makes it 15.
            interval += 5;  // RFC 8628 3.5
            continue;
        }
        return tokensFrom(response, server.tokenEndpoint, now());
    }
    throw OAuthError(OAuthError::Kind::SignInAgain,
                     QStringLiteral("The code %1 was not approved in time: sign in again.")
                         .arg(device.userCode));
}

void revokeToken(const AuthorizationServer& server, const OAuthClientId& client,
                 const QString& token, const HttpOptions& http) {
    // Returning quietly means the caller cannot tell a revoked token from a server that offers no
    // revocation.
    if (server.revocationEndpoint.isEmpty()) return;
    const HttpResponse response =
        postForm(server.revocationEndpoint, client, {{QStringLiteral("token"), token}}, http);
    if (response.status != 200)
        throw OAuthError(
            OAuthError::Kind::Refused,
            QStringLiteral("The authorization server %1 refused: %2")
                .arg(shown(server.revocationEndpoint), errorOf(jsonOf(response), response.status)));
}
