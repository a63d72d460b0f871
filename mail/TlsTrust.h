#pragma once

#include <QString>

#include "mail/MailError.h"

// What the program knows about one server's secure connections when a session to it starts.
// The window side keeps it between runs; the session only reads it and never asks anyone.
struct TlsTrust {
    // The server was reached over TLS before: a session that cannot have TLS again stops
    // before anything private is sent, instead of going on in the clear.
    bool requireTls = false;
    // The SHA-256 fingerprint of a certificate the user chose to trust for this server although
    // the usual checks refuse it; that certificate, and no other, is then accepted. Empty: none.
    QString trustedFingerprint;
    // The user allowed the user name and password to go to this server in the clear, as it
    // offers no TLS; without it they go only over TLS or to a server on loopback.
    bool clearLogInAllowed = false;
    // A file of trusted authorities (PEM) added to the system's; empty for the system's alone.
    QString authoritiesFile;
};

// A server certificate the checks refused. The text names the reasons and the fingerprint; the
// window side may offer to trust exactly this certificate for this server.
class CertificateError : public MailError {
public:
    CertificateError(const QString& endpoint, const QString& reasons, const QString& fingerprint);

    const QString& endpoint() const { return endpoint_; }        // "host:port"
    const QString& reasons() const { return reasons_; }          // e.g. "expired"
    const QString& fingerprint() const { return fingerprint_; }  // "AB:CD:..." (SHA-256)

private:
    QString endpoint_;
    QString reasons_;
    QString fingerprint_;
};

// Whether two fingerprints name the same certificate, whatever their letter case and separators.
bool sameFingerprint(const QString& a, const QString& b);
