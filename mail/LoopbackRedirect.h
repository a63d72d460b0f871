#pragma once

#include <QByteArray>
#include <QString>

// The browser's way back to the program after a sign-in (RFC 8252 7.3): a listener on
// 127.0.0.1, at a port the system chooses, for the redirect of one authorization request. It
// answers the browser with a short page and never writes the code anywhere but to its caller.
class LoopbackRedirect {
public:
    // Listens at once, so the address can go into the authorization request. Throws MailError.
    LoopbackRedirect();
    ~LoopbackRedirect();
    LoopbackRedirect(const LoopbackRedirect&) = delete;
    LoopbackRedirect& operator=(const LoopbackRedirect&) = delete;

    QString redirectUri() const;  // "http://127.0.0.1:<port>/"

    // Waits up to timeoutMs for the redirect to the expected path carrying `state`, and gives
    // its code. Any other request (another path, another or no state) is answered "not found"
    // and the wait goes on. A redirect with an error (the user refused) throws OAuthError;
    // the time-out, or the program ending, throws OAuthError of kind SignInAgain.
    QString awaitCode(const QByteArray& state, int timeoutMs);

private:
    int listener_ = -1;
    quint16 port_ = 0;
};
