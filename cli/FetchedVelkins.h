#pragma once

#include <QList>
#include <QString>

#include "mail/HeaderReading.h"

// A velkin's subject without the mark it starts with.
QString velkinTextOf(const QString& subject);

// One line per velkin: date (ISO 8601 with the offset), sender display text, sender address,
// text; tabs and line ends inside a field become blanks so that every line has four fields.
QString fetchedAsTsv(const QList<HeaderFields>& velkins, int localUtcOffsetSeconds);
// A JSON array of objects with the keys "date", "sender", "address" and "text".
QString fetchedAsJson(const QList<HeaderFields>& velkins, int localUtcOffsetSeconds);
