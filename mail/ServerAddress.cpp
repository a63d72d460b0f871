#include "mail/ServerAddress.h"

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

}  // namespace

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
    const QString shown = host.contains(QLatin1Char(':')) ? '[' + host + ']' : host;
    return shown + ':' + QString::number(where.port);
}
