#include "receiving/SeenIds.h"

#include <algorithm>

namespace {

// With fewer ids met before, a mailbox emptied and refilled by another program looks the same
// as a change of form, and saying so would mislead.
constexpr int kFewestIdsToJudgeChange = 3;

}  // namespace

MailboxIds trustedIds(int count, const UniqueIdListing& listing) {
    QHash<QByteArray, int> linesPerId;
    QHash<int, int> linesPerMessage;
    for (const UniqueIdLine& line : listing.usable) {
        ++linesPerId[line.id];
        ++linesPerMessage[line.message];
    }
    MailboxIds ids;
    ids.count = int(std::min<qsizetype>(listing.lines, std::max(count, 0)));
    for (const UniqueIdLine& line : listing.usable) {
        const bool inMailbox = line.message >= 1 && line.message <= ids.count;
        if (inMailbox && linesPerId.value(line.id) == 1 && linesPerMessage.value(line.message) == 1)
            ids.idOf.insert(line.message, line.id);
    }
    return ids;
}

ReadingPlan planReading(const MailboxIds& ids, const QSet<QByteArray>& metBefore) {
    ReadingPlan plan;
    QSet<QByteArray> onServer;
    for (int n = 1; n <= ids.count; ++n) {
        const auto id = ids.idOf.constFind(n);
        if (id == ids.idOf.constEnd()) {
            plan.toRead.append(n);
            continue;
        }
        onServer.insert(*id);
        if (!metBefore.contains(*id)) plan.toRead.append(n);
    }
    qsizetype vanished = 0;
    for (const QByteArray& id : metBefore) vanished += onServer.contains(id) ? 0 : 1;
    plan.idsChanged = metBefore.size() >= kFewestIdsToJudgeChange &&
                      vanished * 2 > metBefore.size() && ids.count >= metBefore.size();
    return plan;
}

QSet<QByteArray> idsToKeep(const MailboxIds& ids, const QSet<QByteArray>& metBefore,
                           const QList<int>& met) {
    QSet<QByteArray> kept;
    for (const int n : met) {
        const auto id = ids.idOf.constFind(n);
        if (id != ids.idOf.constEnd()) kept.insert(*id);
    }
    for (const QByteArray& id : std::as_const(ids.idOf))
        if (metBefore.contains(id)) kept.insert(id);
    return kept;
}
