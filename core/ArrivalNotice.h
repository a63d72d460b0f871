#pragma once

#include <QList>
#include <QString>

// A velkin just added to the received list, as the desktop is told of it.
struct ArrivedVelkin {
    QString sender;   // as the list shows it
    QString subject;  // the whole subject, "[T] " included
    bool operator==(const ArrivedVelkin&) const = default;
};

// The texts of a desktop notification about velkins the user has not seen arrive.
struct ArrivalNotice {
    QString summary;  // "1 new velkin", "4 new velkins"
    QString body;     // the first three as "sender: text", one a line
};

// Notification servers may read the body as markup, and these texts come from mail servers:
// &, < and > are written as entities so they always show as typed.
ArrivalNotice arrivalNotice(const QList<ArrivedVelkin>& velkins);
