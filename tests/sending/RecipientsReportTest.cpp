/*
 * Checks how the server's replies to the single recipients become the question, the heading and
 * the list entries to take out. No server is involved: accepted and refused build the replies by
 * hand, and the expected texts are compared word for word.
 */
#include <gtest/gtest.h>

#include "sending/RecipientsReport.h"
#include "tests/support/QtPrinters.h"

namespace {

RecipientReply accepted(const QString& address) {
    return {address, true, QStringLiteral("250 ok")};
}

// The reply line matters here, since the question quotes it after the address.
RecipientReply refused(const QString& address) {
    return {address, false, QStringLiteral("550 unknown")};
}

}  // namespace

// A long list of refusals must not push the box's buttons off the screen: the question names
// ten, then counts the rest.
TEST(RecipientsReport, TheQuestionNamesTenRefusalsAtMost) {
    // One accepted and twelve refused make the 13 recipients: r1 to r10 are named, 12 - 10 = 2 are
    // only counted, and 1 is left to send to.
    QList<RecipientReply> replies = {accepted(QStringLiteral("ann@x.test"))};
    QStringList lines;
    for (int i = 1; i <= 12; ++i) {
        const QString address = QStringLiteral("r%1@x.test").arg(i);
        replies << refused(address);
        if (i <= 10) lines << address + ": 550 unknown";
    }
    EXPECT_EQ(sendToOthersQuestion(replies), "The server refused 12 of the 13 recipients:\n" +
                                                 lines.join('\n') +
                                                 "\nand 2 more\n\nSend to the 1 other?");
    EXPECT_EQ(
        sentToSomeHeading(replies),
        QStringLiteral("The velkin was sent to 1 of the 13 recipients; the server refused 12"));
}

TEST(RecipientsReport, TheRefusedEntriesOfTheListAreFoundByTheirAddress) {
    struct Case {
        const char* name;
        QStringList entries;
        QList<RecipientReply> replies;
        QStringList taken;
    };
    const Case cases[] = {
        {"a named entry and blanks around it",
         {QStringLiteral(" Bob B <bob@x.test> "), QStringLiteral("carl@x.test")},
         {refused(QStringLiteral("bob@x.test")), accepted(QStringLiteral("carl@x.test"))},
         {QStringLiteral(" Bob B <bob@x.test> ")}},
        {"a repeated entry, each time",
         {QStringLiteral("bob@x.test"), QStringLiteral("bob@x.test")},
         {refused(QStringLiteral("bob@x.test")), refused(QStringLiteral("bob@x.test"))},
         {QStringLiteral("bob@x.test"), QStringLiteral("bob@x.test")}},
        {"an address also accepted stays",
         {QStringLiteral("bob@x.test"), QStringLiteral("Bob <bob@x.test>")},
         {refused(QStringLiteral("bob@x.test")), accepted(QStringLiteral("bob@x.test"))},
         {}},
        {"the sender's own address of a hidden list is not in the list",
         {QStringLiteral("carl@x.test")},
         {refused(QStringLiteral("me@x.test")), accepted(QStringLiteral("carl@x.test"))},
         {}},
    };
    // EXPECT lets the loop go on after a mismatch, so the name tells which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(refusedListEntries(c.entries, c.replies), c.taken) << c.name;
}
