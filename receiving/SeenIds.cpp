#include "receiving/SeenIds.h"

#include <algorithm>

namespace {

// With fewer ids met before, a mailbox emptied and refilled by another program looks the same
// as a change of form, and saying so would mislead.
constexpr int kFewestIdsToJudgeChange = 3;

}  // namespace

qsizetype MailboxIds::trustedCount() const {
    return std::count_if(lineOf.cbegin(), lineOf.cend(), [](int line) { return line >= 0; });
}

MailboxIds trustedIds(int count, const UniqueIdListing& listing) {
    MailboxIds ids;
    ids.count = int(std::min<qsizetype>(listing.lines, std::max(count, 0)));
    ids.lines = listing.usable;
    const auto inMailbox = [&ids](int message) { return message >= 1 && message <= ids.count; };
    // The numbers run from 1 to at most the lines listed, so what is kept by number costs no more
    // than the listing itself.
    QList<int> linesPerMessage(ids.count + 1, 0);
    for (const UniqueIdLine& line : listing.usable)
        if (inMailbox(line.message)) ++linesPerMessage[line.message];
    // Lines whose ids hash alike are neighbours once sorted; a lone one gives an id no other line
    // gives. Two ids that merely hash alike are not trusted either, which costs only a reading.
    QList<std::pair<size_t, int>> byHash;
    byHash.reserve(listing.usable.size());
    for (int i = 0; i < int(listing.usable.size()); ++i)
        byHash.append({qHash(listing.usable[i].id), i});
    std::sort(byHash.begin(), byHash.end());
    ids.lineOf.fill(-1, ids.count + 1);
    for (qsizetype i = 0; i < byHash.size(); ++i) {
        const bool alone = (i == 0 || byHash[i - 1].first != byHash[i].first) &&
                           (i + 1 == byHash.size() || byHash[i + 1].first != byHash[i].first);
        const int index = int(byHash[i].second);
        const int message = listing.usable[index].message;
        if (alone && inMailbox(message) && linesPerMessage[message] == 1)
            ids.lineOf[message] = index;
    }
    return ids;
}

ReadingPlan planReading(const MailboxIds& ids, const QSet<QByteArray>& metBefore) {
    ReadingPlan plan;
    for (int n = 1; n <= ids.count; ++n) {
        if (ids.hasId(n) && metBefore.contains(ids.idOf(n)))
            ++plan.stillListed;
        else
            plan.toRead.append(n);
    }
    // Trusted ids are distinct, so those found are as many of the ids met before still there.
    const qsizetype vanished = metBefore.size() - plan.stillListed;
    plan.idsChanged = metBefore.size() >= kFewestIdsToJudgeChange &&
                      vanished * 2 > metBefore.size() && ids.count >= metBefore.size();
    return plan;
}

QSet<QByteArray> idsToKeep(const MailboxIds& ids, const ReadingPlan& plan,
                           const QSet<QByteArray>& metBefore, const QList<int>& met) {
    // A message with a trusted id was met before exactly when the plan does not read it.
    const auto readNow = [&plan](int n) {
        return std::binary_search(plan.toRead.cbegin(), plan.toRead.cend(), n);
    };
    QList<QByteArray> metNow;
    for (const int n : met)
        if (ids.hasId(n) && readNow(n)) metNow.append(ids.idOf(n));
    // Nothing gone, as at most polls: the ids met before, shared rather than built again, with
    // those met anew.
    if (plan.stillListed == metBefore.size()) {
        QSet<QByteArray> kept = metBefore;
        for (const QByteArray& id : std::as_const(metNow)) kept.insert(id);
        return kept;
    }
    QSet<QByteArray> kept;
    kept.reserve(plan.stillListed + metNow.size());
    // Both ascending: the messages not read are the gaps between those read.
    qsizetype next = 0;
    for (int n = 1; n <= ids.count; ++n) {
        if (next < plan.toRead.size() && plan.toRead[next] == n)
            ++next;
        else if (ids.hasId(n))
            kept.insert(ids.idOf(n));
    }
    for (const QByteArray& id : std::as_const(metNow)) kept.insert(id);
    return kept;
}
