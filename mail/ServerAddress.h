#pragma once

#include <QByteArray>
#include <QString>

#include "mail/LineTransport.h"

enum class MailProtocol { Smtp, Pop3 };
// "SMTP" or "POP3".
QString protocolName(MailProtocol protocol);

// A server field read for one protocol: where to connect, and whether TLS comes first.
struct ServerAddress {
    HostPort where;
    // TLS from the first byte: the field starts with "smtps://" (SMTP) or "pop3s://" (POP3), or
    // names the port kept for it, 465 (SMTP) or 995 (POP3).
    bool implicitTls = false;
};

// Reads "host", "host:port", "[v6]:port", each optionally behind the protocol's TLS scheme
// (any letter case). Without a port: 25 or 110, or 465 or 995 behind the scheme.
ServerAddress parseServerAddress(const QString& field, MailProtocol protocol);
// The port kept for TLS from the first byte: 465 (SMTP) or 995 (POP3).
quint16 implicitTlsPort(MailProtocol protocol);
// The server field that parseServerAddress reads back as `host` and `port`, behind the TLS
// scheme when `tls`; the port is left out where it goes without saying.
QString serverField(MailProtocol protocol, const QString& host, quint16 port, bool tls);

// The "host:port" the program remembers a server's TLS by and names it with in errors: the host
// in lower case, an IPv6 address in brackets.
QString endpointText(const HostPort& where);
// The endpoint a server field leads to for the protocol.
QString serverEndpoint(const QString& field, MailProtocol protocol);

// The binary address (4 or 16 bytes) an IP address literal names, read by the same rules as the
// connection reads it, so every form it accepts ("127.1", "2130706433", "0x7f.0.0.1",
// "::1%1") means the address actually reached. Empty for a host name.
QByteArray literalAddressBytes(const QString& host);
// The host as servers are compared: an address literal in its one usual form (a scope kept after
// "%"), a name in lower case without the root's trailing dot.
QString canonicalHost(const QString& host);
// Whether two server fields lead to the same host and port for the protocol.
bool sameServer(const QString& a, const QString& b, MailProtocol protocol);
