/*
 * Turns a batch of arrived velkins into a counted summary and a body of escaped lines; showing
 * them is left to the caller.
 */
#include "core/ArrivalNotice.h"

#include <QStringList>

namespace {

// Enough to tell who wrote and what without the notice growing past a glance.
constexpr int kShownVelkins = 3;

const QString kVelkinPrefix = QStringLiteral("[T] ");

QString escaped(QString text) {
    // The ampersand goes first: replaced last, it would turn the "&lt;" made from "<" into
    // "&amp;lt;".
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return text;
}

QString velkinText(const QString& subject) {
    return subject.startsWith(kVelkinPrefix) ? subject.mid(kVelkinPrefix.size()) : subject;
}

}  // namespace

ArrivalNotice arrivalNotice(const QList<ArrivedVelkin>& velkins) {
    const auto count = velkins.size();
    ArrivalNotice notice;
    notice.summary =
        count == 1 ? QStringLiteral("1 new velkin") : QStringLiteral("%1 new velkins").arg(count);
    QStringList lines;
    // mid() takes a shorter list as it is; five velkins give three lines under "5 new velkins".
    for (const ArrivedVelkin& velkin : velkins.mid(0, kShownVelkins))
        lines << escaped(velkin.sender + QStringLiteral(": ") + velkinText(velkin.subject));
    notice.body = lines.join(QLatin1Char('\n'));
    return notice;
}
