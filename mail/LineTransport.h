#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "mail/TlsDetails.h"

struct TlsTrust;

// How long connecting may take, and how long the answer to one command (every line of it, and
// the greeting after connecting) may take to arrive in full, before the session gives up.
inline constexpr int kDefaultNetworkTimeoutMs = 60'000;

// A server address as typed: "host", "host:port", "[v6]:port" or "[v6]".
struct HostPort {
    QString host;
    quint16 port = 0;
};
// Splits a server field; defaultPort applies when it names none.
HostPort parseHostPort(const QString& field, quint16 defaultPort);

// A line-oriented connection to a mail server. Every call blocks; failures throw MailError with
// the user's text ("Erreur de socket # %d\r\n%s", "La connexion s'est terminée proprement.").
class LineTransport {
public:
    virtual ~LineTransport() = default;
    virtual void open(const HostPort& where) = 0;
    // Sends the line followed by CR LF.
    virtual void writeLine(const QByteArray& line) = 0;
    // Sends several lines in one write (message data); each gets CR LF.
    virtual void writeLines(const QList<QByteArray>& lines) = 0;
    // Sends the bytes as they are, for data not made of lines (an HTTP request with its body).
    virtual void writeBytes(const QByteArray& bytes) = 0;
    // One line without its line end; throws when the peer closes or when the answer to what was
    // last sent (or the greeting) is not complete within the time-out.
    virtual QByteArray readLine() = 0;
    // Up to `most` bytes (those a line reading left unread first), waiting for some within the
    // time-out; empty when the peer closed the connection. For byte-counted data, as an HTTP body.
    virtual QByteArray readSome(qsizetype most) = 0;
    // Turns the open connection into a TLS one: the handshake, then the certificate checks
    // against the host that was opened. Whatever arrived in the clear and was not read yet is
    // dropped, so nothing sent before the handshake can pass for an answer after it. Throws
    // CertificateError or MailError, closing the connection.
    virtual void startTls(const TlsTrust& trust) = 0;
    virtual bool isSecure() const = 0;
    // Whether the open connection's peer address is on this machine's loopback (127.0.0.0/8,
    // ::1, or such an IPv4 address mapped into IPv6): nothing sent to it crosses a network.
    virtual bool peerOnLoopback() const = 0;
    // The version and certificate of the TLS connection; none while the connection is clear.
    virtual std::optional<TlsDetails> tlsDetails() const = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
};

// Sends "Quit" while open, without waiting for its reply, then closes; the close happens
// whatever befalls, and a failing "Quit" is rethrown after it.
void quitAndClose(LineTransport& transport);

// The real thing: a TCP socket with connect and read time-outs. Usable from any one thread.
std::unique_ptr<LineTransport> makeSocketTransport(int timeoutMs = kDefaultNetworkTimeoutMs);
