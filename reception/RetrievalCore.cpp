#include "reception/RetrievalCore.h"

#include "app/OffThread.h"
#include "mail/HeaderReading.h"
#include "reception/ReceivedEntry.h"

namespace {

const QString kTestDomain = QStringLiteral("example.com");

// The connection and the header loop; the caller hides the progress box on every path.
QString talkToServer(Pop3Session& session, const RetrievalRequest& request, RetrievalDesk& desk) {
    if (session.connected()) runOffUiThread([&] { session.disconnect(); });
    desk.setStatus(QStringLiteral("POP3 connection"));
    desk.pump();
    runOffUiThread([&] { session.connect(request.settings); });
    const int total = callOffUiThread([&] { return session.messageCount(); });
    int kept = 0;
    if (total > 0) desk.pump();
    for (int i = 1; i <= total; ++i) {
        desk.pump();
        QList<QByteArray> lines;
        if (callOffUiThread([&] { return session.readHeader(i, lines); })) {
            desk.pump();
            desk.setStatus(QStringLiteral("Reading message %1 sur %2").arg(i).arg(total));
        } else {
            // Whatever header lines did arrive are still examined.
            desk.setStatus(QStringLiteral("RetrieveHeader error"));
        }
        desk.pump();
        const HeaderFields fields = deriveHeaderFields(lines, request.localUtcOffsetSeconds);
        desk.setStepText(fields.subject);
        desk.pump();
        if (!isVelkinSubject(fields.subject)) continue;
        ++kept;
        if (request.deleteKept) runOffUiThread([&] { session.deleteMessage(i); });
        const QString sender = senderDisplayText(fields.from);
        desk.addEntry(makeReceivedEntry(fields.date, sender, fields.subject));
    }
    // QUIT makes the server apply the deletions.
    runOffUiThread([&] { session.disconnect(); });
    return retrievalStatus(kept, othersText(total, kept));
}

}  // namespace

QString retrieveVelkins(Pop3Session& session, const RetrievalRequest& request,
                        RetrievalDesk& desk) {
    QString status;
    try {
        status = talkToServer(session, request, desk);
    } catch (...) {
        desk.hideProgress();
        desk.pump();
        throw;
    }
    desk.hideProgress();
    desk.pump();
    return status;
}

QString retrievalStatus(int kept, const QString& othersText) {
    return QString::number(kept) + QStringLiteral(" velkin(s) ") + othersText;
}

QString othersText(int total, int kept) {
    if (total == 0) return QStringLiteral(" - (No message)");
    return QStringLiteral(", %1 other message(s) ").arg(total - kept);
}

bool isVelkinSubject(const QString& subject) {
    return subject.contains(QLatin1String("[T]"));
}

QStringList testModeEntries(const QDate& today) {
    // The sort part holds the name alone, the sender column the full address.
    const QString sortDate = today.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("0000");
    const QString shownDate =
        today.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" 00:00");
    QStringList entries;
    for (int i = 1; i <= 20; ++i) {
        const QString name = QStringLiteral("Monadr%1").arg(i);
        entries.append(QStringLiteral("0%1%2\t%2@%3\t%4\t[t] Message n° %5\t")
                           .arg(sortDate, name, kTestDomain, shownDate, QString::number(i)));
    }
    return entries;
}
