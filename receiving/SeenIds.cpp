#include "receiving/SeenIds.h"

#include <algorithm>

namespace {

// With fewer ids met before, a mailbox emptied and refilled by another program looks the same
// as a change of form, and saying so would mislead.
constexpr int kFewestIdsToJudgeChange = 3;

}  // namespace

MailboxIds trustedIds(int count, const UniqueIdListing& listing) {
    MailboxIds ids;
    ids.count = int(std::min<qsizetype>(listing.lines, std::max(count, 0)));
    // The numbers run from 1 to at most the lines listed, so counting by number costs no more
    // than the listing itself.
    QList<int> linesPerMessage(ids.count + 1, 0);
    QHash<QByteArray, int> linesPerId;
    linesPerId.reserve(listing.usable.size());
    const auto inMailbox = [&ids](int message) { return message >= 1 && message <= ids.count; };
    for (const UniqueIdLine& line : listing.usable) {
        ++linesPerId[line.id];
        if (inMailbox(line.message)) ++linesPerMessage[line.message];
    }
    ids.idOf.reserve(listing.usable.size());
    for (const UniqueIdLine& line : listing.usable) {
        if (inMailbox(line.message) && linesPerMessage[line.message] == 1 &&
            linesPerId.value(line.id) == 1)
            ids.idOf.insert(line.message, line.id);
    }
    return ids;
}

ReadingPlan planReading(const MailboxIds& ids, const QSet<QByteArray>& metBefore) {
    ReadingPlan plan;
    // Trusted ids are distinct, so each one found among those met before is one more of them
    // still on the server.
    qsizetype stillThere = 0;
    for (int n = 1; n <= ids.count; ++n) {
        const auto id = ids.idOf.constFind(n);
        if (id != ids.idOf.constEnd() && metBefore.contains(*id))
            ++stillThere;
        else
            plan.toRead.append(n);
    }
    const qsizetype vanished = metBefore.size() - stillThere;
    plan.idsChanged = metBefore.size() >= kFewestIdsToJudgeChange &&
                      vanished * 2 > metBefore.size() && ids.count >= metBefore.size();
    return plan;
}

QSet<QByteArray> idsToKeep(const MailboxIds& ids, const QSet<QByteArray>& metBefore,
                           const QList<int>& met) {
    QList<QByteArray> stillThere;
    stillThere.reserve(ids.idOf.size());
    for (const QByteArray& id : std::as_const(ids.idOf))
        if (metBefore.contains(id)) stillThere.append(id);
    QList<QByteArray> metNow;
    for (const int n : met) {
        const auto id = ids.idOf.constFind(n);
        if (id != ids.idOf.constEnd() && !metBefore.contains(*id)) metNow.append(*id);
    }
    // Nothing gone, as at most polls: the ids met before, shared rather than built again, with
    // those met anew; unchanged, the caller sees at once that nothing changed.
    if (stillThere.size() == metBefore.size()) {
        QSet<QByteArray> kept = metBefore;
        for (const QByteArray& id : std::as_const(metNow)) kept.insert(id);
        return kept;
    }
    QSet<QByteArray> kept;
    kept.reserve(stillThere.size() + metNow.size());
    for (const QByteArray& id : std::as_const(stillThere)) kept.insert(id);
    for (const QByteArray& id : std::as_const(metNow)) kept.insert(id);
    return kept;
}
