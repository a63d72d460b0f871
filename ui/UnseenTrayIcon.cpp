/*
 * Shows the unseen count as the tray icon's tooltip and turns clicks on the icon into
 * deskRequested().
 */
#include "ui/UnseenTrayIcon.h"

#include <QGuiApplication>
#include <QIcon>

#include "core/AppInfo.h"

UnseenTrayIcon::UnseenTrayIcon(QObject* parent) : QSystemTrayIcon(parent) {
    // The installed icon, else the windows' own.
    setIcon(QIcon::fromTheme(appinfo::kDesktopId, QGuiApplication::windowIcon()));
    // This gives the icon a tooltip before the first count arrives.
    setUnseenCount(0);
    connect(this, &QSystemTrayIcon::activated, this, [this](ActivationReason reason) {
        // Other reasons, such as a middle click or the context menu, are ignored. A double click
        // may report Trigger first, so the signal can come twice.
        if (reason == Trigger || reason == DoubleClick) emit deskRequested();
    });
}

void UnseenTrayIcon::setUnseenCount(int count) {
    setToolTip(unseenTrayText(count));
}

QString unseenTrayText(int count) {
    switch (count) {
        case 0:
            return QStringLiteral("Velkin: no unseen velkin");
        case 1:
            return QStringLiteral("Velkin: 1 unseen velkin");
        default:
            return QStringLiteral("Velkin: %1 unseen velkins").arg(count);
    }
}
