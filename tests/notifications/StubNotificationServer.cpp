/*
 * Plays the desktop's notification service on the session bus: it records each Notify call for the
 * test, gives out ids and sends the action signal on request. Calls can arrive only after start()
 * has succeeded.
 */
#include "tests/notifications/StubNotificationServer.h"

#include <QDBusMessage>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kConnectionName = QStringLiteral("stub-notification-server");

}  // namespace

// A named connection of its own, so the program's calls cross the bus as they would to another
// process.
StubNotificationServer::StubNotificationServer(bool silent)
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName)),
      silent_(silent) {}

StubNotificationServer::~StubNotificationServer() {
    bus_.unregisterService(kService);
    bus_.unregisterObject(kPath);
    // Closes the named connection; otherwise the next stub would be given this same one again.
    QDBusConnection::disconnectFromBus(kConnectionName);
}

bool StubNotificationServer::start() {
    // The object comes before the name, so whoever sees the service also finds its object.
    return bus_.isConnected() &&
           bus_.registerObject(kPath, this, QDBusConnection::ExportAllSlots) &&
           bus_.registerService(kService);
}

void StubNotificationServer::invokeAction(uint id, const QString& action) {
    QDBusMessage signal =
        QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
    signal << id << action;
    bus_.send(signal);
}

uint StubNotificationServer::Notify(const QString& appName, uint replacesId, const QString& icon,
                                    const QString& summary, const QString& body,
                                    const QStringList& actions, const QVariantMap& hints,
                                    int timeout) {
    // Recorded before the silent case returns, so tests can count unanswered calls too.
    calls.append({appName, replacesId, icon, summary, body, actions, hints, timeout});
    if (silent_) {
        setDelayedReply(true);  // and never answered
        return 0;
    }
    // A replacing notice keeps its id, so a call that replaces 1 is answered with 1.
    const uint id = replacesId != 0 ? replacesId : ++lastId_;
    givenIds << id;
    return id;
}

QStringList StubNotificationServer::GetCapabilities() {
    return {QStringLiteral("actions"), QStringLiteral("body")};
}
