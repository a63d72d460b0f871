/*
 * Turns the fetched header fields into tab-separated lines or a JSON array. Both forms take the
 * date and the text through the same helpers, so they differ only in layout and in the blanks that
 * oneField() puts into the tab-separated fields.
 */
#include "cli/FetchedVelkins.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "mail/MessageText.h"

namespace {

const QString kMark = QStringLiteral("[T]");

// Keeps the clock reading and only attaches the offset, without converting: 14:30 with 3600
// becomes 14:30:00+01:00.
QString isoDate(const QDateTime& local, int localUtcOffsetSeconds) {
    return QDateTime(local.date(), local.time(), Qt::OffsetFromUTC, localUtcOffsetSeconds)
        .toString(Qt::ISODate);
}

QString oneField(QString text) {
    for (QChar& c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return text;
}

}  // namespace

// At most one blank goes with the mark: "[T] Hi" gives "Hi", and a second blank would stay. A
// subject without the mark comes back whole.
QString velkinTextOf(const QString& subject) {
    if (!subject.startsWith(kMark)) return subject;
    const QString text = subject.mid(kMark.size());
    return text.startsWith(QLatin1Char(' ')) ? text.mid(1) : text;
}

QString fetchedAsTsv(const QList<HeaderFields>& velkins, int localUtcOffsetSeconds) {
    QStringList lines;
    for (const HeaderFields& velkin : velkins)
        lines << QStringList{isoDate(velkin.date, localUtcOffsetSeconds),
                             oneField(senderDisplayText(velkin.from)),
                             oneField(velkin.from.address), oneField(velkinTextOf(velkin.subject))}
                     .join(QLatin1Char('\t'));
    return lines.join(QLatin1Char('\n'));
}

QString fetchedAsJson(const QList<HeaderFields>& velkins, int localUtcOffsetSeconds) {
    QJsonArray array;
    for (const HeaderFields& velkin : velkins)
        array.append(
            QJsonObject{{QStringLiteral("date"), isoDate(velkin.date, localUtcOffsetSeconds)},
                        {QStringLiteral("sender"), senderDisplayText(velkin.from)},
                        {QStringLiteral("address"), velkin.from.address},
                        {QStringLiteral("text"), velkinTextOf(velkin.subject)}});
    // toJson() ends with a line end, which is trimmed because printLine() adds one.
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)).trimmed();
}
