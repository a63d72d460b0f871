/*
 * Plays whole POP3 conversations between a Pop3Session and a scripted server, then tests the
 * parsers for STAT and TOP answers alone. For each row playRows() starts a server, lets retrieve()
 * log in, count, read the headers and quit, and compares both what the client noted and whether
 * the server's script was followed. In a script, C: lines are what the client must send and S:
 * lines what the server replies, so their order is part of the expectation.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "mail/HeaderReading.h"
#include "mail/MailLimits.h"
#include "mail/MailTexts.h"
#include "mail/Pop3Answers.h"
#include "mail/Pop3Session.h"
#include "tests/mail/DialogueScript.h"
#include "tests/mail/Pop3Scripts.h"
#include "tests/support/QtPrinters.h"

namespace {

struct Retrieval {
    QStringList headers;  // "<n> read|failed <subject>" per message
    QString error = {};
    // Taken once the retrieval has ended, by Quit or by an error; true means that the session
    // outlived the failure.
    bool connectedAfter = false;
};

// A retrieval as the reception desk runs it: every header read, velkins deleted, then Quit.
Retrieval retrieve(const QString& address, int timeoutMs) {
    Pop3Session session(makeSocketTransport(timeoutMs));
    Retrieval result;
    try {
        session.connect({address, QStringLiteral("bob@velkin.test"), QStringLiteral("pw-bob")});
        const int count = session.messageCount();
        session.readHeaders(count, [&](int n, bool read, const QList<QByteArray>& lines) {
            result.headers << examinedHeader(n, read, lines);
            // The returned value asks for the deletion. It depends on the noted line and not on
            // read, so a failed header with the subject "[T] kept" still gets its message deleted.
            return result.headers.constLast().contains(QLatin1String("[T]"));
        });
        // Skipped when a call above throws: the Quit after a failed log-in is therefore sent by
        // connect() itself, and a refused STAT leaves the session open.
        session.disconnect();
    } catch (const MailError& failure) {
        result.error = failure.text();
    }
    result.connectedAfter = session.connected();
    return result;
}

struct Pop3Row {
    const char* name;
    QStringList script;
    QStringList headers = {};
    // A row that leaves out this field and the next expects no error and a closed session.
    QString error = {};
    bool connectedAfter = false;
};

void playRows(const std::vector<Pop3Row>& rows, int timeoutMs = 5'000) {
    for (const Pop3Row& row : rows) {
        ScriptedServer server(row.script);
        const Retrieval result = retrieve(server.address(), timeoutMs);
        EXPECT_EQ(result.headers, row.headers) << row.name;
        EXPECT_EQ(result.error, row.error) << row.name;
        EXPECT_EQ(result.connectedAfter, row.connectedAfter) << row.name;
        // A command left out or sent out of turn may not show in the client's result, so the
        // server's view is checked too, once it has finished.
        EXPECT_TRUE(server.waitFinished()) << row.name;
        EXPECT_EQ(server.failure(), QString()) << row.name;
    }
}

}  // namespace

// kLogIn refuses CAPA, so each answer is read before the next command goes out: DELE 1 stands
// between the answer to TOP 1 and TOP 2. The empty line after a header may be missing or repeated
// without failing the reading. The NUL, 0x7F and 0x01 in the last subject each turn into a space.
TEST(Pop3Dialogue, ReadsHeadersAndDeletesVelkins) {
    playRows({
        {"two messages, the velkin deleted",
         QStringList() << kLogIn << "C: STAT"
                       << "S: +OK 2 320" << top(1, {"Subject: [T] hi", "From: a@x.test", "", "."})
                       << "C: DELE 1"
                       << "S: +OK" << top(2, {"Subject: other", "", "."}) << "C: Quit",
         {"1 read [T] hi", "2 read other"}},
        {"empty mailbox: no TOP",
         QStringList() << kLogIn << "C: STAT"
                       << "S: +OK 0 0"
                       << "C: Quit",
         {}},
        {"a header without its empty line ends at the final dot",
         QStringList() << kLogIn << "C: STAT"
                       << "S: +OK 1 20" << top(1, {"Subject: x", "."}) << "C: Quit",
         {"1 read x"}},
        {"a dot-stuffed header line and blank lines before the final dot",
         QStringList() << kLogIn << "C: STAT"
                       << "S: +OK 1 20" << top(1, {"..X: y", "Subject: z", "", "", "", "."})
                       << "C: Quit",
         {"1 read z"}},
        {"binary bytes and NULs in a header do no harm",
         QStringList() << kLogIn << "C: STAT"
                       << "S: +OK 1 20"
                       << top(1, {"Subject: a" + QString(QChar(0)) + "b\x7f\x01",
                                  QString::fromLatin1("X: \xff\xfe"), "", "."})
                       << "C: Quit",
         {"1 read a b  "}},
    });
}

// A failed header still reaches the callback with the lines that arrived; after a refused TOP
// there are none, so the note ends after "failed " with an empty subject. The answer must be
// consumed up to its dot even then, or "stray line" would be taken for the answer to DELE 1. After
// a lost connection message 2 is not tried.
TEST(Pop3Dialogue, HeaderFailuresKeepEarlierValuesAndTheRetrievalGoesOn) {
    playRows({
        {"an extra line before the final dot: failed, values kept, next message in step",
         QStringList() << kLogIn << "C: STAT"
                       << "S: +OK 2 40" << top(1, {"Subject: [T] kept", "", "stray line", "."})
                       << "C: DELE 1"
                       << "S: +OK" << top(2, {"Subject: next", "", "."}) << "C: Quit",
         {"1 failed [T] kept", "2 read next"}},
        {"TOP refused",
         QStringList() << kLogIn << "C: STAT"
                       << "S: +OK 2 40"
                       << "C: TOP 1 0"
                       << "S: -ERR no such message" << top(2, {"Subject: second", "", "."})
                       << "C: Quit",
         {"1 failed ", "2 read second"}},
        {"server closes in the middle of a header: what arrived is examined, then the reading "
         "stops with the lost connection, whatever STAT said",
         QStringList() << kLogIn << "C: STAT"
                       << "S: +OK 2 40" << top(1, {"Subject: partial", "From: a@x.test"})
                       << "CLOSE",
         {"1 failed partial"},
         connectionClosedText()},
    });
}

// The three TOP commands stand before the first answer, so a client that waited for each answer
// would stall. mid(3) drops the greeting, CAPA and its refusal from kLogIn, because this script
// has its own positive CAPA answer.
TEST(Pop3Dialogue, PipelinesTheHeaderReadingWhenOffered) {
    // The CAPA answer before the log-in serves the header reading too.
    const QStringList stat3 = QStringList() << "S: +OK POP3 ready"
                                            << "C: CAPA"
                                            << "S: +OK capability list follows"
                                            << "S: TOP"
                                            << "S: PIPELINING"
                                            << "S: SASL PLAIN"
                                            << "S: ." << kLogIn.mid(3) << "C: STAT"
                                            << "S: +OK 3 900"
                                            << "C: TOP 1 0"
                                            << "C: TOP 2 0"
                                            << "C: TOP 3 0";
    const QStringList velkin1 = answer({"Subject: [T] one", "", "."});
    const QStringList other2 = answer({"Subject: two", "", "."});
    const QStringList velkin2 = answer({"Subject: [T] two", "", "."});
    const QStringList other3 = answer({"Subject: three", "", "."});
    // Answers carry no message number; only their order ties them to the commands. A refusal or an
    // extra line costs just its own message, as the end of that answer is still found. In the last
    // row DELE 1 gets "-ERR locked" while DELE 2 is already under way, so its +OK must be read
    // before the error is raised; left unread, it would be taken for the answer to the next
    // command. The session stays connected, hence the final true.
    playRows({
        {"all TOP commands ahead, the answers in one burst, DELE joining the window",
         QStringList() << stat3 << velkin1 << other2 << answer({"Subject: [T] three", "", "."})
                       << "C: DELE 1"
                       << "C: DELE 3"
                       << "S: +OK"
                       << "S: +OK"
                       << "C: Quit",
         {"1 read [T] one", "2 read two", "3 read [T] three"}},
        {"answers split in the middle of lines",
         QStringList() << stat3 << "P: +O"
                       << "WAIT 50"
                       << "S: K"
                       << "P: Subject: [T] o"
                       << "WAIT 50"
                       << "S: ne"
                       << "S: "
                       << "P: ."
                       << "WAIT 50"
                       << "S: " << other2 << other3 << "C: DELE 1"
                       << "S: +OK"
                       << "C: Quit",
         {"1 read [T] one", "2 read two", "3 read three"}},
        {"a refusal in the middle of the batch fails only its own message",
         QStringList() << stat3 << velkin1 << "S: -ERR no such message" << other3 << "C: DELE 1"
                       << "S: +OK"
                       << "C: Quit",
         {"1 read [T] one", "2 failed ", "3 read three"}},
        {"an answer with an extra line fails only its own message",
         QStringList() << stat3 << answer({"Subject: one", "", "stray", "."}) << other2 << other3
                       << "C: Quit",
         {"1 failed one", "2 read two", "3 read three"}},
        {"the server closes in the middle of the batch",
         QStringList() << stat3 << answer({"Subject: one", "", "."}) << "S: +OK"
                       << "S: Subject: partial"
                       << "CLOSE",
         {"1 read one", "2 failed partial"},
         connectionClosedText()},
        {"the server closes while a deletion is owed: the reading stops with the lost connection",
         QStringList() << stat3 << velkin1 << "S: +OK"
                       << "S: Subject: partial"
                       << "C: DELE 1"
                       << "CLOSE",
         {"1 read [T] one", "2 failed partial"},
         connectionClosedText()},
        {"a refused DELE ends the reading once the answers owed are read",
         QStringList() << stat3 << velkin1 << velkin2 << other3 << "C: DELE 1"
                       << "C: DELE 2"
                       << "S: -ERR locked"
                       << "S: +OK",
         {"1 read [T] one", "2 read [T] two", "3 read three"},
         "-ERR locked",
         true},
    });
}

TEST(Pop3Dialogue, BoundsWhatAServerCanMakeTheClientRead) {
    QStringList endless;
    for (int i = 0; i < 100'000; ++i) endless << QStringLiteral("X-Line: %1").arg(i);
    // None of these scripts sends a final dot, so a bound in the client has to end each one: the
    // time-out of 1,000 ms within a wait of 3,000, the line length against 2 << 20 = 2,097,152
    // characters, and the number of lines. What came before is examined as a failed header, and
    // the session ends up closed with the rest of the answer unread.
    playRows(
        {
            {"silent in the middle of a header",
             QStringList() << kLogIn << "C: STAT"
                           << "S: +OK 1 40" << top(1, {"Subject: partial"}) << "WAIT 3000",
             {"1 failed partial"},
             socketErrorText(ETIMEDOUT)},
            {"a header line of two megabytes",
             QStringList() << kLogIn << "C: STAT"
                           << "S: +OK 1 40"
                           << top(1, {"Subject: before", "X: " + QString(2 << 20, 'x')}),
             {"1 failed before"},
             lineTooLongText()},
            {"a header of 100,000 lines",
             QStringList() << kLogIn << "C: STAT"
                           << "S: +OK 1 40" << top(1, QStringList{"Subject: huge"} + endless),
             {"1 failed huge"},
             headerTooLongText()},
        },
        // The time-out bounds each whole answer: long enough for the 10,000 lines of the last
        // row on a loaded machine under the sanitizers, short enough to keep the silent row quick.
        1'000);
}

// The rows cut kLogIn at the step that fails: mid(0, 4) ends with USER and mid(0, 6) with PASS. A
// refusal up to there leads to Quit and a closed session, while a refused or unreadable STAT
// leaves the session connected, so those rows expect true and no Quit.
TEST(Pop3Dialogue, LogInAndCountFailures) {
    playRows({
        {"greeting refused: Quit and close", {"S: -ERR busy", "C: Quit"}, {}, "-ERR busy"},
        {"user refused",
         QStringList() << kLogIn.mid(0, 4) << "S: -ERR who?"
                       << "C: Quit",
         {},
         "-ERR who?"},
        {"password refused",
         QStringList() << kLogIn.mid(0, 6) << "S: -ERR [AUTH] Authentication failed."
                       << "C: Quit",
         {},
         "-ERR [AUTH] Authentication failed."},
        {"STAT refused: the session stays",
         QStringList() << kLogIn << "C: STAT"
                       << "S: -ERR locked",
         {},
         "-ERR locked",
         true},
        {"STAT without a size",
         QStringList() << kLogIn << "C: STAT"
                       << "S: +OK 2",
         {},
         "'' n'est pas une valeur entière correcte",
         true},
        {"STAT without a number",
         QStringList() << kLogIn << "C: STAT"
                       << "S: +OK many 12",
         {},
         "'many' n'est pas une valeur entière correcte",
         true},
        {"closed before the greeting", {"CLOSE"}, {}, "La connexion s'est terminée proprement."},
    });
}

// A line break would end the USER or PASS line early and make the rest a command of its own, here
// DELE 1 or QUIT. No server is started: the expected text names the credential and not a socket
// error, which shows that the check comes first.
TEST(Pop3Dialogue, RefusesLineBreaksInCredentialsBeforeConnecting) {
    const Pop3Settings cases[] = {
        {"127.0.0.1:1", "bob\r\nDELE 1", "pw"},
        {"127.0.0.1:1", "bob", "pw\nQUIT"},
        {"127.0.0.1:1", "bob", QStringLiteral("pw") + QChar(0)},
    };
    const QString userError =
        QStringLiteral("The user name must not contain a line break or a NUL character.");
    const QString passwordError =
        QStringLiteral("The password must not contain a line break or a NUL character.");
    for (const Pop3Settings& settings : cases) {
        Pop3Session session(makeSocketTransport(300));
        try {
            session.connect(settings);
            ADD_FAILURE() << "accepted " << settings.user.toStdString();
        } catch (const MailError& error) {
            // When the user name is plain "bob", the password is the bad part of the case.
            EXPECT_EQ(error.text(), settings.user == "bob" ? passwordError : userError);
        }
        EXPECT_FALSE(session.connected());
        QList<QByteArray> lines;
        // Outside the try block: without a connection readHeader() must return false, and an
        // exception would fail the test.
        EXPECT_FALSE(session.readHeader(1, lines));
    }
}

TEST(MessageCountFromStat, ReadsTheNumberBeforeTheSize) {
    struct Case {
        QByteArray line;
        int count;
        QString error;
    };
    // The count is the text between the first and the second space. "+OK 7" has no second space
    // and a doubled space leaves nothing in between, so both report an empty value; 99999999999 is
    // beyond the range of an int.
    const Case cases[] = {
        {"+OK 0 0", 0, {}},
        {"+OK 12 34567", 12, {}},
        {"+ok 3 1 extra", 3, {}},
        {"+OK", 0, "'' n'est pas une valeur entière correcte"},
        {"+OK 7", 0, "'' n'est pas une valeur entière correcte"},
        {"+OK -1 0", 0, "'-1' n'est pas une valeur entière correcte"},
        {"+OK 99999999999 1", 0, "'99999999999' n'est pas une valeur entière correcte"},
        {"+OK  2 1", 0, "'' n'est pas une valeur entière correcte"},
    };
    for (const Case& c : cases) {
        try {
            EXPECT_EQ(messageCountFromStat(c.line), c.count) << c.line.constData();
            // Reached only when nothing was thrown, so a row that expects an error cannot pass
            // just because its count is 0.
            EXPECT_TRUE(c.error.isEmpty()) << c.line.constData();
        } catch (const MailError& error) {
            EXPECT_EQ(error.text(), c.error) << c.line.constData();
        }
    }
}

// The reader is fed the lines after the status line. It keeps neither the empty line nor the final
// dot, and it strips one dot from a stuffed line: "..." is kept as "..", and ".." does not end the
// answer.
TEST(TopAnswerReader, FollowsTheAnswerLineByLine) {
    using P = TopAnswerReader::Progress;
    struct Case {
        const char* name;
        QList<QByteArray> answer;
        P end;
        QList<QByteArray> kept;
    };
    const Case cases[] = {
        {"header, empty line, dot", {"A: 1", "B: 2", "", "."}, P::Succeeded, {"A: 1", "B: 2"}},
        {"two leading dots lose one", {"..A", "...", "", "."}, P::Succeeded, {".A", ".."}},
        {"ends at the dot without an empty line", {"A: 1", "."}, P::Succeeded, {"A: 1"}},
        {"lines after the header fail the reading",
         {"A: 1", "", "body", "more", "."},
         P::Failed,
         {"A: 1"}},
        {"a dot-stuffed line after the header still fails",
         {"A: 1", "", "..", "."},
         P::Failed,
         {"A: 1"}},
    };
    for (const Case& c : cases) {
        QList<QByteArray> kept;
        // The reader fills the caller's list, so the list is declared first and outlives it.
        TopAnswerReader reader(kept);
        P progress = P::NeedMore;
        for (const QByteArray& line : c.answer) {
            // The result must come with the last line, not before. "body" already settles the
            // failure, but Failed is reported only at the dot, so that a caller reads the whole
            // answer and stays in step with the server.
            ASSERT_EQ(progress, P::NeedMore) << c.name;
            progress = reader.feed(line);
        }
        EXPECT_EQ(progress, c.end) << c.name;
        EXPECT_EQ(kept, c.kept) << c.name;
    }
}

TEST(TopAnswerReader, StopsAtTheHeaderLimits) {
    QList<QByteArray> kept;
    TopAnswerReader byLines(kept);
    int fed = 0;
    while (byLines.feed("X: 1") == TopAnswerReader::Progress::NeedMore) ++fed;
    // The loop ends at line kMaxHeaderLines + 1, which is refused and not kept, hence the same
    // number for both checks.
    EXPECT_EQ(fed, kMaxHeaderLines);
    EXPECT_EQ(kept.size(), kMaxHeaderLines);

    QList<QByteArray> big;
    TopAnswerReader byBytes(big);
    const QByteArray line(kMaxLineBytes - 1, 'x');
    // The condition does the feeding, and only the reader's own limit ends the loop.
    while (byBytes.feed(line) == TopAnswerReader::Progress::NeedMore) {
    }
    // An upper bound rather than an equality, since the limit need not be a multiple of the line
    // length.
    EXPECT_LE(big.size() * line.size(), kMaxHeaderBytes);
}
