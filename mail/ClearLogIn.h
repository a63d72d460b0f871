#pragma once

#include <QString>

#include "mail/MailError.h"

class LineTransport;
struct TlsTrust;

// A log-in stopped before anything secret went out: the connection is not TLS, the server is not
// on this machine's loopback, and the user did not allow a log-in in the clear to it. The window
// side may ask the user and, on yes, remember the consent for that server.
class ClearLogInRefused : public MailError {
public:
    explicit ClearLogInRefused(const QString& endpoint);
    const QString& endpoint() const { return endpoint_; }  // "host:port"

private:
    QString endpoint_;
};

// Throws ClearLogInRefused unless the user name and password may go to the connected server:
// over TLS, to a peer on loopback (the connected address, whatever name led there), or with the
// user's consent for `endpoint` recorded in `trust`.
void requireSafeLogIn(const LineTransport& transport, const TlsTrust& trust,
                      const QString& endpoint);
