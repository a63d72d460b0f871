/*
 * Checks the three steps that decide what a retrieval reads and remembers. A server's listing goes
 * through trustedIds, which keeps the ids that identify one message; planReading compares them
 * with the ids met before and names the messages to read; idsToKeep then gives the set that the
 * next retrieval starts from. The tables take the steps one after another, and the last test
 * chains them over five retrievals.
 */
#include <gtest/gtest.h>

#include "receiving/SeenIds.h"
#include "tests/support/QtPrinters.h"

namespace {

// A listing as the server sends it, "<n> <id>" lines.
UniqueIdListing listing(const QStringList& lines) {
    UniqueIdListing parsed;
    for (const QString& line : lines) parsed.add(line.toLatin1());
    return parsed;
}

// What a hostile server may announce with STAT.
constexpr int kBillions = 2147483647;

QSet<QByteArray> idSet(const QList<QByteArray>& ids) {
    return {ids.begin(), ids.end()};
}

// "<n> <id>" per trusted id, by message number.
QStringList shown(const MailboxIds& ids) {
    QStringList lines;
    // Message numbers start at 1. The loop relies on the count having been cut down by trustedIds:
    // with 2147483647 the increment would overflow.
    for (int n = 1; n <= ids.count; ++n)
        if (ids.hasId(n))
            lines << QStringLiteral("%1 %2").arg(n).arg(QString::fromLatin1(ids.idOf(n)));
    return lines;
}

QStringList sorted(const QSet<QByteArray>& ids) {
    QStringList lines;
    for (const QByteArray& id : ids) lines << QString::fromLatin1(id);
    lines.sort();
    return lines;
}

}  // namespace

TEST(TrustedIds, TrustsOnlyAnIdGivenToOneMessageListedOnce) {
    // An id is trusted when it was given to one message and that message was listed once. In "2 b"
    // listed twice, message 2 loses its id even though both lines agree. In "7 b" the number lies
    // past the mailbox, yet the line still makes b a repeated id, so message 2 loses it as well.
    const struct {
        const char* name;
        int count;
        QStringList listing;
        QStringList trusted;
        int mailbox;  // the messages the mailbox is taken to hold
    } cases[] = {
        {"distinct ids", 3, {"1 a", "2 b", "3 c"}, {"1 a", "2 b", "3 c"}, 3},
        {"an id given to two messages: neither", 3, {"1 a", "2 x", "3 x"}, {"1 a"}, 3},
        {"every message the same id: none", 3, {"1 x", "2 x", "3 x"}, {}, 3},
        {"a message listed with two ids", 2, {"1 a", "1 b", "2 c"}, {"2 c"}, 2},
        {"the same line twice", 2, {"1 a", "2 b", "2 b"}, {"1 a"}, 2},
        {"a message listed with an unusable id has none",
         3,
         {"1 a", "2 two words", "3 c"},
         {"1 a", "3 c"},
         3},
        {"a number past the mailbox is dropped", 2, {"1 a", "2 b", "7 c"}, {"1 a", "2 b"}, 2},
        {"an id also given past the mailbox is not trusted", 2, {"1 a", "2 b", "7 b"}, {"1 a"}, 2},
        {"an empty mailbox", 0, {}, {}, 0},
        {"STAT announcing billions: as many messages as lines listed",
         kBillions,
         {"1 a", "2 b", "3 c"},
         {"1 a", "2 b", "3 c"},
         3},
        {"a number past the lines listed is dropped",
         kBillions,
         {"1 a", "2147483647 z"},
         {"1 a"},
         2},
    };
    // The mailbox size is the smaller of the announced count and the number of lines listed:
    // 2147483647 announced with three lines gives 3, and with two lines gives 2, which then leaves
    // the number 2147483647 out of range.
    for (const auto& c : cases) {
        const MailboxIds ids = trustedIds(c.count, listing(c.listing));
        EXPECT_EQ(ids.count, c.mailbox) << c.name;
        EXPECT_EQ(shown(ids), c.trusted) << c.name;
    }
}

TEST(PlanReading, ReadsWhatIsNewOrDoubtfulAndNoticesChangedIds) {
    const struct {
        const char* name;
        int count;
        QStringList listing;
        // An id met before excuses a message from being read only while it is trusted: x was met,
        // but two messages carry it now, so both are read.
        QList<QByteArray> metBefore;
        QList<int> toRead;
        // Set when more than half of the ids met before are gone although the mailbox did not
        // shrink. With a, b, c met and b, c gone, two of three are missing and it is set; with two
        // of four missing it is not. One message left where four were met points to deletions, and
        // two ids met are too few to judge.
        bool idsChanged = false;
    } cases[] = {
        {"first retrieval: everything", 3, {"1 a", "2 b", "3 c"}, {}, {1, 2, 3}},
        {"nothing new: nothing", 3, {"1 a", "2 b", "3 c"}, {"a", "b", "c"}, {}},
        {"new messages only", 4, {"1 a", "2 n1", "3 c", "4 n2"}, {"a", "c"}, {2, 4}},
        {"a repeated id met before hides no message",
         4,
         {"1 a", "2 x", "3 x", "4 b"},
         {"a", "b", "x"},
         {2, 3}},
        {"a message without a usable id is read", 3, {"1 a", "2 ", "3 c"}, {"a", "c"}, {2}},
        {"STAT announcing billions: only the listed are read",
         kBillions,
         {"1 a", "2 b", "3 x", "4 x"},
         {"a"},
         {2, 3, 4}},
        {"ids met before and gone cost nothing", 2, {"1 c", "2 d"}, {"a", "b", "c", "d"}, {}},
        {"every id changed, the mailbox the same size",
         4,
         {"1 A", "2 B", "3 C", "4 D"},
         {"a", "b", "c", "d"},
         {1, 2, 3, 4},
         true},
        {"most ids changed, the mailbox grew",
         4,
         {"1 a", "2 X", "3 Y", "4 Z"},
         {"a", "b", "c"},
         {2, 3, 4},
         true},
        {"ids all repeated now, where they were distinct",
         3,
         {"1 x", "2 x", "3 x"},
         {"a", "b", "c"},
         {1, 2, 3},
         true},
        {"half the ids gone is no change of form",
         4,
         {"1 a", "2 b", "3 e", "4 f"},
         {"a", "b", "c", "d"},
         {3, 4}},
        {"the mailbox shrank: messages were deleted", 1, {"1 e"}, {"a", "b", "c", "d"}, {1}},
        {"too few ids met to judge", 2, {"1 c", "2 d"}, {"a", "b"}, {1, 2}},
    };
    for (const auto& c : cases) {
        const ReadingPlan plan =
            planReading(trustedIds(c.count, listing(c.listing)), idSet(c.metBefore));
        EXPECT_EQ(plan.toRead, c.toRead) << c.name;
        EXPECT_EQ(plan.idsChanged, c.idsChanged) << c.name;
    }
}

TEST(IdsToKeep, KeepsTheIdsOnTheServerMetNowOrBefore) {
    const struct {
        const char* name;
        int count;
        QStringList listing;
        QList<QByteArray> metBefore;
        // Numbers of the messages that the retrieval really dealt with; one that was planned but
        // not reached must be absent, so that its id is not kept and the next retrieval reads it.
        QList<int> met;
        QStringList kept;
    } cases[] = {
        {"first retrieval: what was met", 3, {"1 a", "2 b", "3 c"}, {}, {1, 2, 3}, {"a", "b", "c"}},
        {"a message not met (cut short) is not kept", 3, {"1 a", "2 b", "3 c"}, {}, {1}, {"a"}},
        {"met before and still there, plus the new",
         3,
         {"1 a", "2 b", "3 n"},
         {"a", "b"},
         {3},
         {"a", "b", "n"}},
        {"ids no longer on the server are forgotten",
         2,
         {"1 c", "2 n"},
         {"a", "b", "c"},
         {2},
         {"c", "n"}},
        {"messages without a trusted id leave nothing",
         3,
         {"1 x", "2 x", "3 c"},
         {"x"},
         {1, 2, 3},
         {"c"}},
        {"an empty mailbox forgets everything", 0, {}, {"a", "b"}, {}, {}},
    };
    for (const auto& c : cases) {
        const MailboxIds ids = trustedIds(c.count, listing(c.listing));
        const QSet<QByteArray> before = idSet(c.metBefore);
        // An id is kept when it is trusted now and was either met before or belongs to a message
        // in met. With a, b, c met before and c, n listed, a and b drop out, which keeps the set
        // from growing beyond the mailbox.
        const QSet<QByteArray> kept = idsToKeep(ids, planReading(ids, before), before, c.met);
        EXPECT_EQ(sorted(kept), c.kept) << c.name;
    }
}

TEST(SeenIds, SuccessiveRetrievalsReadEachMessageOnce) {
    // Each step: the mailbox's listing, then which messages the retrieval must read; all of
    // them are met, none deleted.
    const struct {
        QStringList listing;
        QList<int> toRead;
    } steps[] = {
        {{"1 a", "2 b"}, {1, 2}},
        {{"1 a", "2 b", "3 c"}, {3}},
        {{"1 a", "2 b", "3 c"}, {}},
        // b deleted by another program; d arrives in its place.
        {{"1 a", "2 c", "3 d"}, {3}},
        // b was forgotten, so a message given its id again is new.
        {{"1 a", "2 c", "3 d", "4 b"}, {4}},
    };
    QSet<QByteArray> met;
    int step = 0;
    for (const auto& s : steps) {
        ++step;
        const MailboxIds ids = trustedIds(int(s.listing.size()), listing(s.listing));
        const ReadingPlan plan = planReading(ids, met);
        EXPECT_EQ(plan.toRead, s.toRead) << "step " << step;
        EXPECT_FALSE(plan.idsChanged) << "step " << step;
        // The result feeds the next step. After step 4 the set is a, c, d, because b was no longer
        // listed, and so b counts as new in step 5.
        met = idsToKeep(ids, plan, met, plan.toRead);
    }
}
