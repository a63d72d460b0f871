#include "ui/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "core/AppInfo.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

const QString kAppName = QStringLiteral("Velkin");
const QString kOpenDeskLabel = QStringLiteral("Open Reception Desk");
// The notification category the desktop standard names for a mail message that arrived.
const QString kCategory = QStringLiteral("email.arrived");
constexpr int kServerDefaultTimeout = -1;

}  // namespace

const QString DesktopNotifier::kDefaultAction = QStringLiteral("default");
const QString DesktopNotifier::kOpenDeskAction = QStringLiteral("open-desk");

DesktopNotifier::DesktopNotifier(QObject* parent) : ArrivalNotifier(parent) {}

void DesktopNotifier::announce(const QList<ArrivedVelkin>& velkins) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    if (!listening_) {
        // From any sender: naming the service would make Qt look up its owner, a call that
        // waits. The id tells our notice from others.
        listening_ = bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"),
                                 this, SLOT(takeAction(uint, QString)));
    }
    const ArrivalNotice notice = arrivalNotice(velkins);
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), appinfo::kDesktopId},
                            {QStringLiteral("category"), kCategory}};
    call << kAppName << shownId_ << appinfo::kDesktopId << notice.summary << notice.body
         << QStringList{kDefaultAction, kOpenDeskLabel, kOpenDeskAction, kOpenDeskLabel} << hints
         << kServerDefaultTimeout;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<uint> reply = *finished;
                // The next notice replaces this one instead of stacking under it.
                if (reply.isValid()) shownId_ = reply.value();
                finished->deleteLater();
            });
}

void DesktopNotifier::takeAction(uint id, const QString& action) {
    if (id == 0 || id != shownId_) return;
    if (action == kDefaultAction || action == kOpenDeskAction) emit deskRequested();
}
