/*
 * Plays scripted POP3 dialogues against Pop3Session and checks how it asks for unique ids, which
 * listing lines it keeps and which headers it then reads. playRows starts one ScriptedServer per
 * row, and listAndRead runs a whole session against it. The script thus checks the order of the
 * commands, and the row checks what the session made of the answers. The last test feeds single
 * lines to uniqueIdLineOf without a server.
 */
#include <gtest/gtest.h>

#include <optional>

#include "mail/MailLimits.h"
#include "mail/MailTexts.h"
#include "mail/Pop3Answers.h"
#include "mail/Pop3Session.h"
#include "tests/mail/Pop3Scripts.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedServer.h"

namespace {

// A server whose CAPA answer lists `capabilities`; the log-in goes on in the clear.
QStringList logInListing(const QStringList& capabilities) {
    // The greeting, CAPA and its answer written here take the place of the first three entries of
    // kLogIn, which mid(3) drops; the rest of the log-in is the same as in the rows that use
    // kLogIn whole.
    QStringList script{"S: +OK POP3 ready", "C: CAPA", "S: +OK capability list follows"};
    for (const QString& name : capabilities) script << "S: " + name;
    return script << "S: ." << kLogIn.mid(3);
}

struct Outcome {
    QStringList listing;  // "<n> <id>" per line kept, or "none" when UIDL is not offered
    QStringList headers;  // as examinedHeader notes them
    QString error;
    bool connectedAfter = false;
};

// Lists the ids, then reads the headers of `chosen` and deletes the velkins among them.
Outcome listAndRead(const QString& address, const QList<int>& chosen) {
    Pop3Session session(makeSocketTransport(5'000));
    Outcome result;
    try {
        session.connect({address, QStringLiteral("bob@velkin.test"), QStringLiteral("pw-bob")});
        // An empty optional means that the server has no UIDL to give, which the rows see as
        // "none". A mailbox without messages gives a listing with no usable lines instead, so the
        // two cases stay apart.
        const std::optional<UniqueIdListing> ids = session.uniqueIds(session.messageCount());
        if (!ids) result.listing << QStringLiteral("none");
        for (const UniqueIdLine& line : ids.value_or(UniqueIdListing{}).usable)
            result.listing
                << QStringLiteral("%1 %2").arg(line.message).arg(QString::fromLatin1(line.id));
        session.readHeaders(chosen, [&](int n, bool read, const QList<QByteArray>& lines) {
            result.headers << examinedHeader(n, read, lines);
            // The entry just appended is this message's, so constLast judges the right header.
            // Returning true asks the session to delete the message, which the scripts see as a
            // DELE after its TOP.
            return result.headers.constLast().contains(QLatin1String("[T]"));
        });
        // Quit is sent only when nothing was thrown. After a MailError the session is left alone,
        // so connectedAfter then shows whether it closed the connection by itself.
        session.disconnect();
    } catch (const MailError& failure) {
        result.error = failure.text();
    }
    result.connectedAfter = session.connected();
    return result;
}

// Fields are filled by position, and the defaults let a row stop after its last telling value. No
// row sets connectedAfter, so each one demands a closed session, whether it ended by Quit or by an
// error.
struct Row {
    const char* name;
    QStringList script;
    QStringList listing;
    QList<int> chosen = {};
    QStringList headers = {};
    QString error = {};
    bool connectedAfter = false;
};

void playRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        ScriptedServer server(row.script);
        const Outcome result = listAndRead(server.address(), row.chosen);
        EXPECT_EQ(result.listing, row.listing) << row.name;
        EXPECT_EQ(result.headers, row.headers) << row.name;
        EXPECT_EQ(result.error, row.error) << row.name;
        EXPECT_EQ(result.connectedAfter, row.connectedAfter) << row.name;
        EXPECT_TRUE(server.waitFinished()) << row.name;
        EXPECT_EQ(server.failure(), QString()) << row.name;
    }
}

const QStringList kListing3 = {"C: UIDL",  "S: +OK 3 messages", "S: 1 aaa",
                               "S: 2 bbb", "S: 3 ccc",          "S: ."};

}  // namespace

// A capability list without UIDL is taken as a no, while a refused CAPA tells nothing, so the
// command is tried and an -ERR answer becomes "none". In the row that must not ask, the script
// expects TOP right after STAT, so a stray UIDL would be reported.
TEST(Pop3UniqueIds, AsksUidlOnlyWhenTheServerMayOfferIt) {
    playRows({
        {"CAPA lists UIDL: the listing read whole in one command",
         QStringList() << logInListing({"TOP", "UIDL"}) << "C: STAT"
                       << "S: +OK 3 300" << kListing3 << "C: Quit",
         {"1 aaa", "2 bbb", "3 ccc"}},
        {"CAPA refused: UIDL is asked and its answer tells",
         QStringList() << kLogIn << "C: STAT"
                       << "S: +OK 3 300" << kListing3 << "C: Quit",
         {"1 aaa", "2 bbb", "3 ccc"}},
        {"CAPA lists capabilities without UIDL: not asked, headers read as before",
         QStringList() << logInListing({"TOP", "USER"}) << "C: STAT"
                       << "S: +OK 1 100" << top(1, {"Subject: one", "", "."}) << "C: Quit",
         {"none"},
         {1},
         {"1 read one"}},
        {"UIDL refused: none, and the session goes on",
         QStringList() << kLogIn << "C: STAT"
                       << "S: +OK 1 100"
                       << "C: UIDL"
                       << "S: -ERR unknown command" << top(1, {"Subject: one", "", "."})
                       << "C: Quit",
         {"none"},
         {1},
         {"1 read one"}},
        {"STAT announcing billions: the listing as sent, nothing set aside for the count",
         QStringList() << kLogIn << "C: STAT"
                       << "S: +OK 2147483647 0" << kListing3 << "C: Quit",
         {"1 aaa", "2 bbb", "3 ccc"}},
        {"an empty mailbox lists nothing",
         QStringList() << kLogIn << "C: STAT"
                       << "S: +OK 0 0"
                       << "C: UIDL"
                       << "S: +OK"
                       << "S: ."
                       << "C: Quit",
         {}},
    });
}

TEST(Pop3UniqueIds, KeepsTheUsableLinesOfAListingInOrder) {
    // Each line the session cannot use leaves its message without an id; the lines around it
    // are still read, so the session stays in step.
    const QString longest(kMaxUniqueIdBytes, 'b');
    // Four of the fifteen lines survive. Blanks around the number and the id are dropped, so "  9
    // spaced  " gives "9 spaced", but a blank or tab within the id or one character over
    // kMaxUniqueIdBytes loses the line. A repeated number is kept: message 1 appears twice, and a
    // user of the listing must expect that.
    playRows({
        {"malformed lines dropped",
         QStringList() << kLogIn << "C: STAT"
                       << "S: +OK 9 900"
                       << "C: UIDL"
                       << "S: +OK"
                       << "S: 1 ok-1"
                       << "S: x bad"
                       << "S: 0 zero"
                       << "S: -1 negative"
                       << "S: 99999999999 too-big"
                       << "S: 2"
                       << "S: 3 has blank"
                       << "S: 4 " + QString(kMaxUniqueIdBytes + 1, 'a') << "S: 5 " + longest
                       << "S: 6 tab\tinside"
                       << "S: 7 del\x7f" << QStringLiteral("S: 8 caf\u00e9") << "S:   9   spaced  "
                       << "S: 1 repeated-number"
                       << "S: "
                       << "S: ."
                       << "C: Quit",
         {"1 ok-1", "5 " + longest, "9 spaced", "1 repeated-number"}},
    });
}

TEST(Pop3UniqueIds, ListingFailures) {
    QStringList endless;
    // One line more than kMaxReplyLines, and no closing dot. Every line carries the number 1,
    // which a listing may repeat, so the length alone ends the reading.
    for (int i = 0; i < 1 + kMaxReplyLines; ++i) endless << QStringLiteral("S: 1 id-%1").arg(i);
    playRows({
        {"the connection closes within the listing",
         QStringList() << kLogIn << "C: STAT"
                       << "S: +OK 3 300"
                       << "C: UIDL"
                       << "S: +OK"
                       << "S: 1 aaa"
                       << "CLOSE",
         {},
         {},
         {},
         connectionClosedText()},
        {"a listing longer than the mailbox allows: the connection is closed",
         QStringList() << kLogIn << "C: STAT"
                       << "S: +OK 1 100"
                       << "C: UIDL"
                       << "S: +OK" << endless,
         {},
         {},
         {},
         replyTooLongText()},
    });
}

TEST(Pop3UniqueIds, ReadsTheHeadersOfTheChosenMessagesOnly) {
    const QStringList listing5 = {"C: UIDL", "S: +OK", "S: 1 a", "S: 2 b",
                                  "S: 3 c",  "S: 4 d", "S: 5 e", "S: ."};
    // With PIPELINING listed, TOP 2 and TOP 5 leave before the first answer comes, and DELE 2
    // waits until both answers are read. After kLogIn, where CAPA was refused, TOP 3, DELE 3 and
    // TOP 4 each wait for the answer to the one before.
    playRows({
        {"pipelined: the chosen TOP commands go out together after the listing",
         QStringList() << logInListing({"UIDL", "PIPELINING"}) << "C: STAT"
                       << "S: +OK 5 500" << listing5 << "C: TOP 2 0"
                       << "C: TOP 5 0" << answer({"Subject: [T] two", "", "."})
                       << answer({"Subject: five", "", "."}) << "C: DELE 2"
                       << "S: +OK"
                       << "C: Quit",
         {"1 a", "2 b", "3 c", "4 d", "5 e"},
         {2, 5},
         {"2 read [T] two", "5 read five"}},
        {"one at a time: each TOP, and DELE after a velkin, in turn",
         QStringList() << kLogIn << "C: STAT"
                       << "S: +OK 5 500" << listing5 << top(3, {"Subject: [T] three", "", "."})
                       << "C: DELE 3"
                       << "S: +OK" << top(4, {"Subject: four", "", "."}) << "C: Quit",
         {"1 a", "2 b", "3 c", "4 d", "5 e"},
         {3, 4},
         {"3 read [T] three", "4 read four"}},
        {"nothing chosen: no TOP at all",
         QStringList() << logInListing({"UIDL", "PIPELINING"}) << "C: STAT"
                       << "S: +OK 5 500" << listing5 << "C: Quit",
         {"1 a", "2 b", "3 c", "4 d", "5 e"}},
    });
}

TEST(UniqueIdLineOf, ReadsNumberAndId) {
    struct Case {
        QByteArray line;
        std::optional<UniqueIdLine> expected;
    };
    // The number must fit a positive int: 2147483647 passes and 2147483648 does not. The longest
    // id is expected as 70 characters written out, so a changed kMaxUniqueIdBytes fails here. The
    // explicit size 5 keeps the bytes after the NUL; without it the array would stop at "1 a", a
    // usable line.
    const Case cases[] = {
        {"1 abc", UniqueIdLine{1, "abc"}},
        {"12 !~", UniqueIdLine{12, "!~"}},
        {"3  two-blanks \r", UniqueIdLine{3, "two-blanks"}},
        {"2147483647 max", UniqueIdLine{2147483647, "max"}},
        {"2147483648 over", std::nullopt},
        {"1", std::nullopt},
        {"1 ", std::nullopt},
        {" 1", std::nullopt},
        {"+1 plus", std::nullopt},
        {"1a b", std::nullopt},
        {"1 a b", std::nullopt},
        {"1 " + QByteArray(kMaxUniqueIdBytes, 'x'), UniqueIdLine{1, QByteArray(70, 'x')}},
        {"1 " + QByteArray(kMaxUniqueIdBytes + 1, 'x'), std::nullopt},
        {"1 a\x80", std::nullopt},
        {QByteArray("1 a\0b", 5), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(uniqueIdLineOf(c.line), c.expected) << c.line.data();
}
