#include "reception/RetrievalCore.h"

#include <QCoreApplication>
#include <functional>

#include "app/OffThread.h"
#include "mail/HeaderReading.h"
#include "reception/ReceivedEntry.h"

namespace {

const QString kTestDomain = QStringLiteral("example.com");

// Hands a step's outcome to the user-interface thread; steps arrive there in order.
using PostToDesk = std::function<void(std::function<void()>)>;

// The whole dialogue, on the worker thread: the session is used by that one thread only.
QString talkToServer(Pop3Session& session, const RetrievalRequest& request, RetrievalDesk& desk,
                     const PostToDesk& post) {
    if (session.connected()) session.disconnect();
    post([&desk] { desk.setStatus(QStringLiteral("POP3 connection")); });
    session.connect(request.settings);
    const int total = session.messageCount();
    int kept = 0;
    // The entry is handed to the desk before the message's deletion is asked for.
    session.readHeaders(total, [&](int i, bool read, const QList<QByteArray>& lines) {
        // A failed reading is no error: whatever header lines did arrive are still examined.
        const QString status = read ? QStringLiteral("Reading message %1 sur %2").arg(i).arg(total)
                                    : QStringLiteral("RetrieveHeader error");
        const HeaderFields fields = deriveHeaderFields(lines, request.localUtcOffsetSeconds);
        QString entry;
        if (isVelkinSubject(fields.subject)) {
            ++kept;
            entry = makeReceivedEntry(fields.date, senderDisplayText(fields.from), fields.subject);
        }
        post([&desk, status, subject = fields.subject, entry] {
            desk.setStatus(status);
            desk.setStepText(subject);
            if (!entry.isNull()) desk.addEntry(entry);
        });
        return !entry.isNull() && request.deleteKept;
    });
    // QUIT makes the server apply the deletions.
    session.disconnect();
    return retrievalStatus(kept, othersText(total, kept));
}

}  // namespace

QString retrieveVelkins(Pop3Session& session, const RetrievalRequest& request,
                        RetrievalDesk& desk) {
    // The worker posts to this object; this thread's event loop runs the posts while it waits.
    QObject deskSide;
    const PostToDesk post = [&deskSide](std::function<void()> step) {
        QMetaObject::invokeMethod(&deskSide, std::move(step), Qt::QueuedConnection);
    };
    QString status;
    std::exception_ptr failure;
    try {
        status = callOffUiThread([&] { return talkToServer(session, request, desk, post); });
    } catch (...) {
        failure = std::current_exception();
    }
    // Steps the worker posted just before it ended are shown before the end.
    QCoreApplication::sendPostedEvents(&deskSide, QEvent::MetaCall);
    desk.hideProgress();
    desk.pump();
    if (failure) std::rethrow_exception(failure);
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
