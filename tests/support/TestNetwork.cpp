/*
 * Turns connections that code under test asks for by name into loopback ones. transports() gives
 * out a factory, each transport it makes looks up its target in the table that route() fills, and
 * connections() reads back what was asked. They share one Routes object behind its mutex, so a
 * test may add routes or read the list while sessions connect on other threads.
 */
#include "tests/support/TestNetwork.h"

#include <cerrno>

#include "mail/MailError.h"
#include "mail/MailTexts.h"
#include "tests/support/ForwardingTransport.h"

namespace {

// A template because Routes is private to TestNetwork and cannot be named here; transports(), a
// member, passes it in.
template <class Routes>
class RoutedTransport : public ForwardingTransport {
public:
    RoutedTransport(int timeoutMs, std::shared_ptr<Routes> routes)
        : ForwardingTransport(timeoutMs), routes_(std::move(routes)) {}

    void open(const HostPort& where) override {
        const QString host = where.host.toLower();
        std::optional<quint16> loopbackPort;
        bool knownHost = false;
        {
            const std::lock_guard lock(routes_->mutex);
            // Recorded before the outcome is known, so failed attempts are listed too.
            routes_->asked << host + ':' + QString::number(where.port);
            knownHost = routes_->ports.contains(host);
            // Looked up with contains() first, since [] on a QMap that lacks the key would insert
            // it.
            if (knownHost && routes_->ports[host].contains(where.port))
                loopbackPort = routes_->ports[host][where.port];
        }
        if (!knownHost)
            throw MailError(hostNotFoundText(where.host), {}, MailFailure::HostNotFound);
        if (!loopbackPort)
            throw MailError(socketErrorText(ECONNREFUSED), {}, MailFailure::Unreachable);
        ForwardingTransport::open({QStringLiteral("127.0.0.1"), *loopbackPort});
    }

private:
    std::shared_ptr<Routes> routes_;
};

}  // namespace

TestNetwork::TestNetwork() : routes_(std::make_shared<Routes>()) {}

void TestNetwork::route(const QString& host, quint16 port, quint16 loopbackPort) {
    const std::lock_guard lock(routes_->mutex);
    routes_->ports[host.toLower()][port] = loopbackPort;
}

std::function<std::unique_ptr<LineTransport>(int)> TestNetwork::transports() const {
    // The copied pointer keeps the routes alive even if the factory outlives the TestNetwork.
    return [routes = routes_](int timeoutMs) -> std::unique_ptr<LineTransport> {
        return std::make_unique<RoutedTransport<Routes>>(timeoutMs, routes);
    };
}

QStringList TestNetwork::connections() const {
    const std::lock_guard lock(routes_->mutex);
    return routes_->asked;
}
