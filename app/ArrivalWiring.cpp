#include "app/Application.h"
#include "core/ArrivalNotifier.h"
#include "core/Platform.h"
#include "dialogs/SettingsDialog.h"
#include "reception/ReceptionDesk.h"
#include "ui/UnseenTrayIcon.h"

// Velkins that arrive unwatched go to the desktop's notice, when the settings allow it; the
// notice's action and the tray icon, where there is a tray, bring the reception desk.
void Application::wireArrivals() {
    ArrivalNotifier* notifier = &platform().arrivalNotifier();
    connect(desk_.get(), &ReceptionDesk::velkinsArrivedUnwatched, notifier,
            [this, notifier](const QList<ArrivedVelkin>& velkins) {
                if (settings_->values().announceArrivals) notifier->announce(velkins);
            });
    connect(notifier, &ArrivalNotifier::deskRequested, this, &Application::showReceptionDesk);

    // Never relied on: many desktops have no tray.
    if (!UnseenTrayIcon::isSystemTrayAvailable()) return;
    trayIcon_ = std::make_unique<UnseenTrayIcon>();
    trayIcon_->setUnseenCount(desk_->unseenCount());
    connect(desk_.get(), &ReceptionDesk::unseenCountChanged, trayIcon_.get(),
            &UnseenTrayIcon::setUnseenCount);
    connect(trayIcon_.get(), &UnseenTrayIcon::deskRequested, this, &Application::showReceptionDesk);
    trayIcon_->show();
}
