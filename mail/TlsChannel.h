#pragma once

#include <sys/types.h>

#include <QString>
#include <memory>

#include "mail/LineTransport.h"
#include "mail/TlsDetails.h"
#include "mail/TlsTrust.h"

// The client side of TLS over a connected socket, through OpenSSL. The socket stays the
// caller's; reads and writes block or not as the socket does, so the caller's waits and
// time-outs hold over TLS too.
class TlsChannel {
public:
    // Runs the handshake within timeoutMs whatever the socket's own time-outs, then checks the
    // server's certificate against `peer` (its host name or IP address) and `trust`. Throws
    // CertificateError when the certificate is refused, MailError for any other failure.
    TlsChannel(int fd, const HostPort& peer, const TlsTrust& trust, int timeoutMs);
    ~TlsChannel();

    // Like recv() and send(): a count of bytes, 0 when the peer closed (reading), or -1 with
    // errno set (EAGAIN when the socket has nothing yet). A TLS failure throws MailError.
    ssize_t read(char* into, size_t size);
    ssize_t write(const char* from, size_t size);
    // Whether bytes already received wait in the library, so a read needs no wait on the socket.
    bool hasBuffered() const;

    // The negotiated version and the certificate the checks accepted.
    TlsDetails details() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
