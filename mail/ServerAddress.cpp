/*
 * Reads and writes the server fields of SMTP and POP3 and brings hosts to one form for comparison.
 * Ports and TLS scheme come from one table, used for reading and writing alike, so that a port
 * left out by one is filled in by the other. Address literals go through getaddrinfo() with
 * lookups turned off, and their bytes give the canonical text. sameServer() joins both halves: it
 * parses two fields, then compares ports and canonical hosts.
 */
#include "mail/ServerAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <memory>

namespace {

struct ProtocolPorts {
    const char* tlsScheme;
    quint16 plainPort;
    quint16 tlsPort;
};

ProtocolPorts portsOf(MailProtocol protocol) {
    return protocol == MailProtocol::Smtp ? ProtocolPorts{"smtps://", 25, 465}
                                          : ProtocolPorts{"pop3s://", 110, 995};
}

// `bytes` is in network order, 4 long for IPv4 and 16 for IPv6; the scope is the IPv6 interface
// number, 0 when there is none.
struct NumericAddress {
    QByteArray bytes;
    uint32_t scope = 0;
};

// getaddrinfo() without a lookup is what the connection uses for literals; an empty result for
// anything else.
NumericAddress numericAddress(const QString& host) {
    const QByteArray name = host.toUtf8();
    if (name.isEmpty() || name.contains('\0')) return {};
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.constData(), nullptr, &hints, &found) != 0 || !found) return {};
    // Owns the whole result list, which is freed on each return below.
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, freeaddrinfo);
    if (found->ai_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        return {QByteArray(reinterpret_cast<const char*>(&v4->sin_addr), sizeof v4->sin_addr)};
    }
    if (found->ai_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(found->ai_addr);
        return {QByteArray(reinterpret_cast<const char*>(&v6->sin6_addr), sizeof v6->sin6_addr),
                v6->sin6_scope_id};
    }
    return {};
}

}  // namespace

QString protocolName(MailProtocol protocol) {
    return protocol == MailProtocol::Smtp ? QStringLiteral("SMTP") : QStringLiteral("POP3");
}

quint16 implicitTlsPort(MailProtocol protocol) {
    return portsOf(protocol).tlsPort;
}

QString serverField(MailProtocol protocol, const QString& host, quint16 port, bool tls) {
    const ProtocolPorts ports = portsOf(protocol);
    const QString field = tls ? QLatin1String(ports.tlsScheme) + host : host;
    if (port == (tls ? ports.tlsPort : ports.plainPort)) return field;
    return field + QLatin1Char(':') + QString::number(port);
}

ServerAddress parseServerAddress(const QString& field, MailProtocol protocol) {
    const ProtocolPorts ports = portsOf(protocol);
    const QLatin1String scheme(ports.tlsScheme);
    if (field.startsWith(scheme, Qt::CaseInsensitive))
        return {parseHostPort(field.mid(scheme.size()), ports.tlsPort), true};
    const HostPort where = parseHostPort(field, ports.plainPort);
    return {where, where.port == ports.tlsPort};
}

QString serverEndpoint(const QString& field, MailProtocol protocol) {
    return endpointText(parseServerAddress(field, protocol).where);
}

QString endpointText(const HostPort& where) {
    const QString host = where.host.toLower();
    // The brackets keep the colons of an IPv6 address apart from the one before the port.
    const QString shown = host.contains(QLatin1Char(':')) ? '[' + host + ']' : host;
    return shown + ':' + QString::number(where.port);
}

QByteArray literalAddressBytes(const QString& host) {
    return numericAddress(host).bytes;
}

QString canonicalHost(const QString& host) {
    const NumericAddress address = numericAddress(host);
    if (address.bytes.isEmpty()) {
        const QString name = host.toLower();
        return name.endsWith(QLatin1Char('.')) ? name.chopped(1) : name;
    }
    const int family = address.bytes.size() == 4 ? AF_INET : AF_INET6;
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(family, address.bytes.constData(), text, sizeof text);
    QString canonical = QString::fromLatin1(text);
    // inet_ntop() writes no scope. Without it the same link-local address on two interfaces would
    // compare equal.
    if (address.scope != 0) canonical += '%' + QString::number(address.scope);
    return canonical;
}

bool sameServer(const QString& a, const QString& b, MailProtocol protocol) {
    const HostPort first = parseServerAddress(a, protocol).where;
    const HostPort second = parseServerAddress(b, protocol).where;
    return first.port == second.port && !first.host.isEmpty() &&
           canonicalHost(first.host) == canonicalHost(second.host);
}
