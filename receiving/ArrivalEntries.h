#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "core/ArrivalNotice.h"

// An entry no retrieval has marked seen yet: its state flag is not "1".
bool isUnseen(const QString& entry);
// The unseen ones among `entries`, in their order.
QStringList newEntries(const QStringList& entries);
// The sender and subject of each entry, for the desktop's notice.
QList<ArrivedVelkin> arrivedVelkins(const QStringList& entries);
