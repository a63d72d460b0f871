#include "receiving/VelkinRetrieval.h"

#include <QCoreApplication>
#include <QHash>
#include <QScopeGuard>
#include <QTimer>
#include <functional>
#include <mutex>
#include <utility>

#include "core/OffThread.h"
#include "mail/HeaderReading.h"
#include "mail/ServerAddress.h"
#include "receiving/ReceivedEntry.h"
#include "receiving/SeenIds.h"

namespace {

const QString kTestDomain = QStringLiteral("example.com");

// Hands a step's outcome to the user-interface thread; steps arrive there in order.
using PostToDesk = std::function<void(std::function<void()>)>;

// One message's outcome for the desk.
struct MessageStep {
    QString status;
    QString subject;
    QString entry;  // null when the message is no velkin
    HeaderFields fields;
};

// The messages read and not yet shown. The worker adds to it and the user-interface thread
// takes all of it at once, a moment after the first of them arrived: however fast the headers
// come, the desk is told at most once per moment and the list takes the entries of that moment
// in one insertion, and the worker is not slowed by waking the user-interface thread for each.
class PendingSteps {
public:
    // True when nothing was pending: only then is the desk to be told.
    bool add(MessageStep step) {
        std::lock_guard lock(mutex_);
        steps_.append(std::move(step));
        return steps_.size() == 1;
    }

    void showOn(RetrievalDesk& desk) {
        QList<MessageStep> steps;
        {
            std::lock_guard lock(mutex_);
            steps.swap(steps_);
        }
        if (steps.isEmpty()) return;
        QStringList entries;
        QList<HeaderFields> velkins;
        for (const MessageStep& step : steps) {
            if (step.entry.isNull()) continue;
            entries.append(step.entry);
            velkins.append(step.fields);
        }
        // The texts of the steps before the last would only flash by.
        desk.setStatus(steps.constLast().status);
        desk.setStepText(steps.constLast().subject);
        if (entries.isEmpty()) return;
        desk.addEntries(entries);
        desk.addVelkins(velkins);
    }

private:
    std::mutex mutex_;
    QList<MessageStep> steps_;
};

// The whole dialogue, on the worker thread: the session is used by that one thread only.
// `showSoon` has the desk take the pending steps a moment later.
QString talkToServer(Pop3Session& session, const RetrievalRequest& request, RetrievalDesk& desk,
                     PendingSteps& pending, const PostToDesk& post,
                     const std::function<void()>& showSoon) {
    if (session.connected()) session.disconnect();
    post([&desk] { desk.setStatus(QStringLiteral("POP3 connection")); });
    // A refused log-in closes the session; the next try opens a new one.
    logInSignedIn(request.tokens, request.signIn, request.settings.user,
                  [&](const QString& accessToken) {
                      Pop3Settings settings = request.settings;
                      settings.accessToken = accessToken;
                      session.connect(settings, request.trust);
                  });
    int total = session.messageCount();
    MessageNumbers toRead = MessageNumbers::upTo(total);
    std::optional<MailboxIds> ids;
    ReadingPlan plan;
    if (request.knownIds && total == 0) {
        // Nothing to list: every id met before is forgotten.
        ids = MailboxIds{};
    } else if (request.knownIds) {
        if (const auto listing = session.uniqueIds(total)) {
            ids = trustedIds(total, *listing);
            // The mailbox as listed: STAT's count may claim more than the server can show.
            total = ids->count;
            plan = planReading(*ids, request.knownIds->metBefore);
            toRead = plan.toRead;
        }
    }
    if (plan.idsChanged) post([&desk] { desk.leaveOutListedEntries(); });
    // The messages read whole and left on the server, whose ids are kept: one whose reading
    // failed is read again next time, lest a velkin be skipped for good.
    QList<int> met;
    int kept = 0;
    // Each message whose deletion is asked for, as the desk is to show it: its entry waits for
    // the server to accept the deletion, lest a refused one be listed now and again next time.
    QHash<int, MessageStep> deletions;
    MessageStep last;  // the status and subject the desk shows now
    const auto show = [&pending, &showSoon, &last](MessageStep step) {
        last = {step.status, step.subject, QString(), {}};
        if (pending.add(std::move(step))) showSoon();
    };
    // The messages whose deletion was accepted: gone once the session ends with QUIT, still
    // there (and so met) when it is cut short.
    QList<int> deleted;
    const auto listDeleted = [&](int n) {
        const MessageStep step = deletions.take(n);
        show({last.status, last.subject, step.entry, step.fields});
        deleted.append(n);
    };
    const auto keepIds = [&] {
        if (ids) request.knownIds->keep(idsToKeep(*ids, plan, request.knownIds->metBefore, met));
    };
    try {
        session.readHeaders(
            toRead,
            [&](int i, bool read, const QList<QByteArray>& lines) {
                // A failed reading is no error: whatever header lines did arrive are still
                // examined.
                const QString status =
                    read ? QStringLiteral("Reading message %1 sur %2").arg(i).arg(total)
                         : QStringLiteral("RetrieveHeader error");
                const HeaderFields fields =
                    deriveHeaderFields(lines, request.localUtcOffsetSeconds);
                QString entry;
                if (isVelkinSubject(fields.subject)) {
                    ++kept;
                    entry = makeReceivedEntry(fields.date, senderDisplayText(fields.from),
                                              fields.subject);
                }
                const bool toDelete = !entry.isNull() && request.deleteKept();
                if (toDelete) {
                    deletions.insert(i, {status, fields.subject, entry, fields});
                    show({status, fields.subject, QString(), {}});
                } else {
                    show({status, fields.subject, entry, fields});
                    if (read) met.append(i);
                }
                return toDelete;
            },
            listDeleted);
    } catch (const DeletionFailed& failure) {
        // Pipelined, later headers were read while the refusal was on its way: the desk ends
        // on the message whose deletion failed, as the user must see which one it was.
        const MessageStep refused = deletions.value(failure.message());
        show({refused.status, refused.subject, QString(), {}});
        met += deleted;
        keepIds();
        throw;
    } catch (const MailError&) {
        // The velkins whose deletion was not yet accepted stay on the server, unlisted: the
        // next retrieval lists them.
        met += deleted;
        keepIds();
        throw;
    }
    // QUIT makes the server apply the deletions.
    session.disconnect();
    keepIds();
    const QString status = retrievalStatus(kept, othersText(total, kept));
    return plan.idsChanged ? status + idsChangedText() : status;
}

}  // namespace

QString retrieveVelkins(Pop3Session& session, const RetrievalRequest& request,
                        RetrievalDesk& desk) {
    // The worker posts to this object; this thread's event loop runs the posts while it waits.
    QObject deskSide;
    PendingSteps pending;
    // Quicker than the eye, slower than the headers come.
    constexpr int kShowEveryMs = 15;
    QTimer showPending;
    showPending.setSingleShot(true);
    showPending.setInterval(kShowEveryMs);
    QObject::connect(&showPending, &QTimer::timeout, &deskSide,
                     [&pending, &desk] { pending.showOn(desk); });
    const PostToDesk post = [&deskSide](std::function<void()> step) {
        QMetaObject::invokeMethod(&deskSide, std::move(step), Qt::QueuedConnection);
    };
    QString status;
    std::exception_ptr failure;
    try {
        status = callOffUiThread([&] {
            // However the dialogue ends, its last post hands over what is still pending: a quit
            // delivers the posts of the ended workers, and waits for no timer, before the
            // windows save what they hold.
            const auto showTheRest = qScopeGuard(
                [&post, &pending, &desk] { post([&pending, &desk] { pending.showOn(desk); }); });
            return talkToServer(session, request, desk, pending, post, [&post, &showPending] {
                post([&showPending] { showPending.start(); });
            });
        });
    } catch (...) {
        failure = std::current_exception();
    }
    // Steps the worker posted just before it ended are shown before the end.
    QCoreApplication::sendPostedEvents(&deskSide, QEvent::MetaCall);
    showPending.stop();
    desk.hideProgress();
    desk.pump();
    if (failure) std::rethrow_exception(failure);
    return status;
}

RetrievalOutcome retrieveRememberingTls(Pop3Session& session, RetrievalRequest request,
                                        RetrievalDesk& desk, const TlsMemory& memory,
                                        const std::function<bool(const QString&)>& askToTrust) {
    const QString endpoint = serverEndpoint(request.settings.server, MailProtocol::Pop3);
    RetrievalOutcome outcome;
    outcome.notRemembered = runRememberingTls(memory, askToTrust, [&](QStringList& reached) {
        request.trust = memory.trustFor(endpoint);
        const auto noteTls = qScopeGuard([&] {
            if (session.reachedOverTls()) reached << endpoint;
        });
        outcome.status = retrieveVelkins(session, request, desk);
    });
    return outcome;
}

QString retrievalStatus(int kept, const QString& othersText) {
    return QString::number(kept) + QStringLiteral(" velkin(s) ") + othersText;
}

QString idsChangedText() {
    return QStringLiteral("(the server changed its message ids: every message was read again)");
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
