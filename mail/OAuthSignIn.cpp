/*
 * Gets OAuth tokens by one of two routes, a browser redirect caught on this machine or a code
 * approved on another device, showing the address or the code through the callbacks in SignInSide.
 */
#include "mail/OAuthSignIn.h"

#include <QProcess>

#include "mail/LoopbackRedirect.h"
#include "mail/Pkce.h"

namespace {

OAuthTokens signInWithBrowser(const AuthorizationServer& server, const SignInRequest& request,
                              const SignInSide& side, const HttpOptions& http) {
    const Pkce pkce = makePkce();
    const QByteArray state = randomState();
    // Must exist before the address is built: its redirect URI goes into the address and again,
    // unchanged, into the code exchange.
    LoopbackRedirect redirect;
    side.presentAddress(authorizationUrl(server, request.client, pkce.challenge, state,
                                         redirect.redirectUri(), request.loginHint));
    const QString code = redirect.awaitCode(state, side.browserTimeoutMs);
    // The verifier goes out only now; the address carried just its challenge. The clock is read
    // after the wait, so the time passed on is that of the exchange, not of the start.
    return exchangeCode(server, request.client, code, pkce.verifier, redirect.redirectUri(),
                        side.now(), http);
}

OAuthTokens signInOnAnotherDevice(const AuthorizationServer& server, const SignInRequest& request,
                                  const SignInSide& side, const HttpOptions& http) {
    const DeviceAuthorization device = startDeviceAuthorization(server, request.client, http);
    side.presentDeviceCode(device);
    return awaitDeviceApproval(server, request.client, device, side.wait, side.now, http);
}

}  // namespace

OAuthTokens signIn(const AuthorizationServer& server, const SignInRequest& request,
                   const SignInSide& side, const HttpOptions& http) {
    const bool offered = server.offersDeviceFlow();
    const bool browserOffered = server.authorizationEndpoint.isValid();
    // Another takes the device route whatever the server offers. With both on offer, ThisOne gives
    // the browser and AnotherWhereOffered the device; without a browser endpoint, ThisOne too goes
    // to an offered device flow.
    const bool anotherDevice =
        side.device == SignInDevice::Another ||
        (offered && (!browserOffered || side.device == SignInDevice::AnotherWhereOffered));
    if (anotherDevice) return signInOnAnotherDevice(server, request, side, http);
    return signInWithBrowser(server, request, side, http);
}

bool openWithDesktopOpener(const QUrl& address) {
    // The address is a single argument with no shell between, so an "&" in it needs no quoting.
    // True means only that the opener started.
    return QProcess::startDetached(QStringLiteral("xdg-open"),
                                   {address.toString(QUrl::FullyEncoded)});
}
