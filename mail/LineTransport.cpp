/*
 * Splits a typed server field into host and port, and ends a mail session with a "Quit". An
 * unusable port raises no error: the default port stands in.
 */
#include "mail/LineTransport.h"

#include <optional>

HostPort parseHostPort(const QString& field, quint16 defaultPort) {
    HostPort result{field, defaultPort};
    const auto portOf = [&](const QString& text) {
        bool ok = false;
        const uint port = text.toUInt(&ok);
        return ok && port > 0 && port <= 65535 ? std::optional<quint16>(quint16(port))
                                               : std::nullopt;
    };
    if (field.startsWith(QLatin1Char('['))) {
        // Without a closing bracket the whole field stays the host.
        const int close = field.indexOf(QLatin1Char(']'));
        if (close < 0) return result;
        result.host = field.mid(1, close - 1);
        const QString rest = field.mid(close + 1);
        if (rest.startsWith(QLatin1Char(':'))) {
            if (auto port = portOf(rest.mid(1))) result.port = *port;
        }
        return result;
    }
    // A single colon separates a port; several colons are a bare IPv6 address.
    if (field.count(QLatin1Char(':')) == 1) {
        const int colon = field.indexOf(QLatin1Char(':'));
        // "mail:993" is split, but "mail:0" or "mail:abc" stays whole as the host, with the
        // default port.
        if (auto port = portOf(field.mid(colon + 1))) {
            result.host = field.left(colon);
            result.port = *port;
        }
    }
    return result;
}

void quitAndClose(LineTransport& transport) {
    try {
        if (transport.isOpen()) transport.writeLine("Quit");
    } catch (...) {
        // Closing here as well keeps a failed write from leaving the connection open.
        transport.close();
        throw;
    }
    transport.close();
}
