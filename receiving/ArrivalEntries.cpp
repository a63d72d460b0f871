/*
 * Picks the unseen entries from a list and turns entries into sender and subject pairs.
 */
#include "receiving/ArrivalEntries.h"

#include "receiving/ReceivedEntry.h"

bool isUnseen(const QString& entry) {
    // An empty entry counts as not unseen, and front() needs a character to read.
    return !entry.isEmpty() && entry.front() != QLatin1Char('1');
}

QStringList newEntries(const QStringList& entries) {
    QStringList unseen;
    for (const QString& entry : entries)
        if (isUnseen(entry)) unseen << entry;
    return unseen;
}

QList<ArrivedVelkin> arrivedVelkins(const QStringList& entries) {
    QList<ArrivedVelkin> velkins;
    for (const QString& entry : entries)
        velkins.append({entryField(entry, 1), entryField(entry, 3)});
    return velkins;
}
