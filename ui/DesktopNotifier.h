#pragma once

#include <QString>

#include "core/ArrivalNotifier.h"

// The notices through the desktop's notification service (org.freedesktop.Notifications on the
// session bus). Every call is asynchronous: without a service, or without a bus, nothing shows
// and nothing waits.
class DesktopNotifier : public ArrivalNotifier {
    Q_OBJECT
public:
    explicit DesktopNotifier(QObject* parent = nullptr);

    void announce(const QList<ArrivedVelkin>& velkins) override;

    // The service's action keys: the click on the notice, and its button (some servers show
    // no default action).
    static const QString kDefaultAction;
    static const QString kOpenDeskAction;

private slots:
    void takeAction(uint id, const QString& action);

private:
    bool listening_ = false;
    uint shownId_ = 0;  // the service's id of the notice shown last; 0: none
};
