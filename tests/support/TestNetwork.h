#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>

#include "mail/LineTransport.h"

// A made-up network of host names and ports, each leading to a port on 127.0.0.1, for code that
// connects to servers by name: no name is looked up and nothing leaves the machine. A name the
// network does not know is not found; a port it does not route on a known name refuses the
// connection. Certificates are checked against 127.0.0.1, where the connection really goes.
class TestNetwork {
public:
    TestNetwork();

    void route(const QString& host, quint16 port, quint16 loopbackPort);
    // Transports for the code under test, with the time-out it asks for.
    std::function<std::unique_ptr<LineTransport>(int timeoutMs)> transports() const;
    // "host:port" of every connection asked for, in order.
    QStringList connections() const;

private:
    struct Routes {
        std::mutex mutex;
        QMap<QString, QMap<quint16, quint16>> ports;  // by lower-case host
        QStringList asked;
    };
    std::shared_ptr<Routes> routes_;
};
