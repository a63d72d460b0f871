#pragma once

#include <QList>
#include <QObject>

#include "core/ArrivalNotice.h"

// Tells the desktop that velkins arrived while the user was not watching the reception desk.
class ArrivalNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Shows one notice for these velkins in place of the one shown before. Returns at once,
    // whether or not anything on the desktop shows notices.
    virtual void announce(const QList<ArrivedVelkin>& velkins) = 0;

signals:
    // The user chose the notice's action: the reception desk is wanted.
    void deskRequested();
};
