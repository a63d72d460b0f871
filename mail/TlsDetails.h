#pragma once

#include <QDateTime>
#include <QString>

// What a TLS connection runs on, for a user who wants to see it: the protocol version and the
// server certificate that was accepted.
struct TlsDetails {
    QString version;      // "TLSv1.3"
    QString subject;      // the certificate's subject, RFC 2253 form ("CN=mail.example.org,O=...")
    QString issuer;       // the same for its issuer
    QDateTime expires;    // the end of its validity, UTC
    QString fingerprint;  // SHA-256 of the certificate, "AB:CD:..."
};
