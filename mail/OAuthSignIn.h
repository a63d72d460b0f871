#pragma once

#include <QDateTime>
#include <QUrl>
#include <functional>

#include "mail/OAuthClient.h"

struct SignInRequest {
    OAuthClientId client;
    QString loginHint;  // the account's user name
};

// Where the user signs in: in a browser of this machine (the address is opened or shown), or on
// another device with a browser (RFC 8628: a code to enter there), which a server may offer
// besides or instead of the browser's sign-in.
enum class SignInDevice {
    ThisOne,              // another device only where the server offers nothing else
    AnotherWhereOffered,  // no browser here: another device where the server offers it
    Another,              // asked for: a server that does not offer it is an error
};

// What the sign-in needs from the side that runs it (the windows, the command line, a test).
struct SignInSide {
    // Shows the address of the browser's sign-in and opens it in the browser when one can be
    // opened; the wait for the redirect goes on either way, so the user may copy it.
    std::function<void(const QUrl&)> presentAddress;
    // Shows the code and address of a sign-in on another device.
    std::function<void(const DeviceAuthorization&)> presentDeviceCode;
    std::function<QDateTime()> now;
    // Sleeps between polls of the device flow; false to give up (the program is ending).
    std::function<bool(int seconds)> wait;
    int browserTimeoutMs = 5 * 60'000;
    SignInDevice device = SignInDevice::ThisOne;
};

// Signs in: the authorization code with PKCE through the browser and a loopback redirect, or
// the device flow where the side's device choice and the server's offer lead to it. Throws
// OAuthError or MailError.
OAuthTokens signIn(const AuthorizationServer& server, const SignInRequest& request,
                   const SignInSide& side, const HttpOptions& http = {});

// Opens the address with the desktop's opener, "xdg-open", detached; false when it cannot be
// started.
bool openWithDesktopOpener(const QUrl& address);
