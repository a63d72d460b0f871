/*
 * Sends and reads mail through SmtpSession and Pop3Session on servers shared by the tests, then
 * looks into the mailboxes to see what was really delivered or deleted. Watched transports record
 * what goes out in each write and can hide the pipelining offer, so the same work is run both ways
 * and compared. SetUp empties the mailboxes before each test. Delivery goes on after a send
 * returns, so a test waits for a message before it counts or reads mail.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QThread>
#include <functional>

#include "mail/HeaderReading.h"
#include "mail/MailError.h"
#include "mail/Pop3Session.h"
#include "mail/SmtpSession.h"
#include "tests/support/MailServers.h"
#include "tests/support/WatchedTransport.h"

// The sessions against a real Postfix and Dovecot on loopback: what real servers add to a
// message and how they word their refusals, which scripted dialogues cannot show.
namespace {

const QString kAlice = QStringLiteral("alice@velkin.test");
const QString kBob = QStringLiteral("bob@velkin.test");
const QString kCarol = QStringLiteral("carol@velkin.test");
// The tests run with TZ=Europe/Paris; in March Paris is one hour east of UTC.
constexpr int kParisWinterOffset = 3600;

// servers refers to one shared instance, so mail left by a test would be counted by the next if
// SetUp did not clear the three mailboxes. A mailbox added for a new test needs to be cleared
// there too.
class RealServers : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp keeps the test body from running, so missing servers show as a
        // failure, not as a skipped test.
        ASSERT_TRUE(servers.available()) << servers.whyUnavailable().toStdString();
        for (const QString& address : {kAlice, kBob, kCarol}) servers.clearMailbox(address);
    }

    SmtpSettings smtpAs(const QString& user, const QString& password) const {
        // The second value asks for authentication and follows from the user name: smtpAs({}, {})
        // gives a session without a log-in.
        return {servers.smtpAddress(), !user.isEmpty(), user, password};
    }
    Pop3Settings pop3As(const QString& user) const {
        return {servers.pop3Address(), user, MailServers::password(user)};
    }

    MailServers& servers = MailServers::shared();
};

OutgoingMessage velkin(const QString& to, const QString& subject) {
    OutgoingMessage message;
    message.sender = {QStringLiteral("Zoé Martin"), kAlice};
    message.charsetName = QStringLiteral("ISO-8859-1");
    message.to = {{QString(), to}};
    message.subject = subject;
    message.body = {QStringLiteral("Sent with Velkin."), QStringLiteral("A second line.")};
    return message;
}

// A fixed local time of 14:07:09, one hour ahead of UTC. Reading with the same offset must give
// back the same hour, so a date shifted in either direction shows up.
const SendingTime kSentAt{QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)), kParisWinterOffset};

// Connect, send, disconnect, as the composer does; the disconnect runs after a failed send too.
void sendThrough(const SmtpSettings& settings, const OutgoingMessage& message,
                 QStringList* offered = nullptr) {
    SmtpSession session;
    // connect stands outside the try, so a failure here reaches the caller without a disconnect;
    // only a failed send passes through the handler below.
    session.connect(settings);
    if (offered) *offered = session.offeredMechanisms();
    try {
        session.send(message, kSentAt, HeaderLanguage::Other);
    } catch (...) {
        session.disconnect();
        throw;
    }
    session.disconnect();
}

// The exact text of the error a call throws, or empty when it completes.
std::string errorOf(const std::function<void()>& call) {
    // Other exception types pass through and fail the test, since only a MailError carries the
    // text to compare.
    try {
        call();
    } catch (const MailError& error) {
        return error.text().toStdString();
    }
    return {};
}

// Every header of the mailbox as "<n> read|failed <subject> | <sender> | <date>", deleting the
// velkins when asked, then Quit.
QStringList readMailbox(const Pop3Settings& settings, bool deleteVelkins,
                        std::unique_ptr<LineTransport> transport) {
    Pop3Session session(std::move(transport));
    session.connect(settings);
    QStringList headers;
    session.readHeaders(
        session.messageCount(), [&](int n, bool read, const QList<QByteArray>& lines) {
            const HeaderFields fields = deriveHeaderFields(lines, kParisWinterOffset);
            // The four strings go into one arg call, which fills their markers in a single pass; a
            // subject that itself holds "%4" is then not mistaken for a marker.
            headers << QStringLiteral("%1 %2 %3 | %4 | %5")
                           .arg(n)
                           .arg(read ? "read" : "failed", fields.subject,
                                senderDisplayText(fields.from), fields.date.toString(Qt::ISODate));
            return deleteVelkins && fields.subject.contains(QLatin1String("[T]"));
        });
    // Without this Quit the server would drop the deletions that the callback asked for.
    session.disconnect();
    return headers;
}

}  // namespace

TEST_F(RealServers, PipelinedHeaderReadingMatchesTheOneByOneReading) {
    constexpr int kCount = 150;
    // The first reading deletes nothing, so the pipelined one meets the same 150 messages and can
    // be compared entry by entry. It must come first, because the second deletes the velkins.
    const qsizetype velkins = servers.fillMailbox(kBob, kCount, 0.2).size();
    auto oneByOne = std::make_shared<TransportWatch>();
    const QStringList expected =
        readMailbox(pop3As(kBob), false, makeWatchedTransport(oneByOne, true));
    ASSERT_EQ(expected.size(), kCount);
    // The server did offer pipelining in this run too; the single TOP per write thus comes from
    // hiding the offer and not from a server that lacks it.
    EXPECT_TRUE(oneByOne->pipeliningOffered);
    EXPECT_EQ(oneByOne->mostInOneWrite("TOP "), 1);

    auto pipelined = std::make_shared<TransportWatch>();
    EXPECT_EQ(readMailbox(pop3As(kBob), true, makeWatchedTransport(pipelined, false)), expected);
    EXPECT_GT(pipelined->mostInOneWrite("TOP "), 1);
    EXPECT_GT(pipelined->mostInOneWrite("DELE "), 0);
    ASSERT_TRUE(servers.waitForMessageCount(kBob, int(kCount - velkins)));
    for (const QString& header : readMailbox(pop3As(kBob), false, makeSocketTransport()))
        EXPECT_FALSE(header.contains("[T]")) << header.toStdString();
}

TEST_F(RealServers, PipelinedListSendDeliversAndRefusesLikeTheOneByOneSend) {
    // Enough recipients for several batches; Postfix delivers once per mailbox.
    OutgoingMessage toList = velkin(kAlice, QStringLiteral("[T] to the list"));
    // With Alice at index 0, odd indexes give Bob 150 times and even ones Carol 149 times, 300
    // recipients in three mailboxes. Index 150, one of Carol's, becomes the stranger below.
    for (int i = 1; i < 300; ++i) toList.to.append({QString(), i % 2 ? kBob : kCarol});
    OutgoingMessage withStranger = toList;
    withStranger.to[150].address = QStringLiteral("nobody@velkin.test");
    const std::string refusal =
        "The server refused 1 of the 300 recipients; nothing was sent:\n"
        "nobody@velkin.test: 550 5.1.1 <nobody@velkin.test>: Recipient address rejected: User "
        "unknown in virtual mailbox table";

    for (const bool hidePipelining : {true, false}) {
        SCOPED_TRACE(hidePipelining ? "one by one" : "pipelined");
        // Each call uses a new session and a new watch, so the counts of one send do not mix with
        // the other's. The error is empty when the send went through.
        const auto sendWatched = [&](const OutgoingMessage& message) {
            auto watch = std::make_shared<TransportWatch>();
            SmtpSession session(makeWatchedTransport(watch, hidePipelining));
            session.connect(smtpAs({}, {}));
            const std::string error =
                errorOf([&] { session.send(message, kSentAt, HeaderLanguage::Other); });
            session.disconnect();
            EXPECT_TRUE(watch->pipeliningOffered);
            // One comparison covers both rounds: more than one RCPT in a write exactly when the
            // offer is visible.
            EXPECT_EQ(watch->mostInOneWrite("RCPT ") > 1, !hidePipelining);
            return std::make_pair(error, watch);
        };
        // Cleared once per round, before both sends. The count of 1 at the end therefore also
        // shows that the send with the stranger delivered nothing, and that the first round left
        // nothing over.
        for (const QString& address : {kAlice, kBob, kCarol}) servers.clearMailbox(address);
        const auto [strangerError, strangerWatch] = sendWatched(withStranger);
        EXPECT_EQ(strangerError, refusal);
        for (const QList<QByteArray>& lines : strangerWatch->writes)
            EXPECT_FALSE(lines.contains("Data")) << "Data after a refused recipient";

        EXPECT_EQ(sendWatched(toList).first, "");
        for (const QString& address : {kAlice, kBob, kCarol}) {
            ASSERT_TRUE(servers.waitForMessages(address, 1)) << servers.smtpLog().toStdString();
            EXPECT_EQ(servers.messageCount(address), 1);
            EXPECT_TRUE(servers.messages(address).first().contains("Subject: [T] to the list"));
        }
    }
}

TEST_F(RealServers, VelkinSentWithAuthLoginIsReadBackWithTopAndDeletedOnlyAtQuit) {
    QStringList offered;
    sendThrough(smtpAs(kAlice, MailServers::password(kAlice)),
                velkin(kBob, QStringLiteral("[T] Café crème à midi")), &offered);
    EXPECT_TRUE(offered.contains("LOGIN")) << offered.join(' ').toStdString();
    ASSERT_TRUE(servers.waitForMessages(kBob, 1)) << servers.smtpLog().toStdString();
    // Postfix marks a message received over an authenticated session with "ESMTPA".
    EXPECT_TRUE(servers.messages(kBob).first().contains("with ESMTPA"));

    Pop3Session session;
    session.connect(pop3As(kBob));
    ASSERT_EQ(session.messageCount(), 1);
    QList<QByteArray> lines;
    ASSERT_TRUE(session.readHeader(1, lines));
    const HeaderFields fields = deriveHeaderFields(lines, kParisWinterOffset);
    // The message names ISO-8859-1 as its charset; the accents must come back as the same text in
    // subject and sender name.
    EXPECT_EQ(fields.subject.toStdString(), "[T] Café crème à midi");
    EXPECT_EQ(fields.from.name.toStdString(), "Zoé Martin");
    EXPECT_EQ(fields.from.address, kAlice);
    EXPECT_EQ(fields.date.date(), QDate(2024, 3, 5));
    EXPECT_EQ(fields.date.time(), QTime(14, 7, 9));

    // DELE only marks the message in this session. A second session opened before Quit still
    // counts it, and so does the mailbox itself; POP3 removes marked messages when the session
    // ends with Quit.
    session.deleteMessage(1);
    Pop3Session onlooker;
    onlooker.connect(pop3As(kBob));
    EXPECT_EQ(onlooker.messageCount(), 1) << "deleted before Quit";
    onlooker.disconnect();
    EXPECT_EQ(servers.messageCount(kBob), 1);

    session.disconnect();
    EXPECT_FALSE(session.connected());
    ASSERT_TRUE(servers.waitForMessageCount(kBob, 0)) << "still there after Quit";
    Pop3Session after;
    after.connect(pop3As(kBob));
    EXPECT_EQ(after.messageCount(), 0);
    after.disconnect();
}

TEST_F(RealServers, SessionDroppedWithoutQuitDeletesNothing) {
    servers.dropMessage(kBob, MailServers::generatedMessage(1, true));
    {
        // The session is destroyed at the end of the block with no call to disconnect, so the
        // deletion mark must be lost with it.
        Pop3Session session;
        session.connect(pop3As(kBob));
        ASSERT_EQ(session.messageCount(), 1);
        session.deleteMessage(1);
    }
    Pop3Session later;
    later.connect(pop3As(kBob));
    EXPECT_EQ(later.messageCount(), 1);
    later.disconnect();
    EXPECT_EQ(servers.messageCount(kBob), 1);
}

TEST_F(RealServers, SendsWithoutAuthenticationOrFailsWithThePostfixLine) {
    struct Case {
        const char* name;
        QString user;
        QString password;
        QString recipient;
        std::string error;  // empty: delivered to the recipient
    };
    const Case cases[] = {
        {"free access to a local mailbox", {}, {}, kCarol, {}},
        {"wrong password", kAlice, "not-the-password", kCarol,
         "535 5.7.8 Error: authentication failed: (reason unavailable)"},
        {"unknown local user", kAlice, MailServers::password(kAlice), "nobody@velkin.test",
         "550 5.1.1 <nobody@velkin.test>: Recipient address rejected: User unknown in virtual "
         "mailbox table"},
        {"foreign domain, even authenticated", kAlice, MailServers::password(kAlice),
         "someone@example.com", "554 5.7.1 <someone@example.com>: Relay access denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        servers.clearMailbox(kCarol);
        EXPECT_EQ(errorOf([&] {
                      sendThrough(smtpAs(c.user, c.password),
                                  velkin(c.recipient, QStringLiteral("[T] hello")));
                  }),
                  c.error);
        // Delivery is looked for in Carol's mailbox only, so a row with an empty error must name
        // kCarol as its recipient. In the other rows the exact server line is the whole check.
        if (c.error.empty()) {
            ASSERT_TRUE(servers.waitForMessages(kCarol, 1)) << servers.smtpLog().toStdString();
            EXPECT_TRUE(servers.messages(kCarol).first().contains("Subject: [T] hello"));
        }
    }
}

TEST_F(RealServers, WrongPop3PasswordFailsWithDovecotsLineAndCloses) {
    Pop3Session session;
    // Only the password is wrong here: the address and user stay Bob's. connect must throw and
    // also leave the connection closed, as the test never calls disconnect.
    Pop3Settings settings = pop3As(kBob);
    settings.password = QStringLiteral("pw-alice");
    EXPECT_EQ(errorOf([&] { session.connect(settings); }), "-ERR [AUTH] Authentication failed.");
    EXPECT_FALSE(session.connected());
}

// Postfix refuses the users it does not know; the accepted ones get the message once, and the
// send that stopped on the refusals delivered nothing.
TEST_F(RealServers, UnknownUsersAreRefusedAndTheAcceptedOnesReceiveTheMessageOnce) {
    const QString nobody = QStringLiteral("nobody@velkin.test");
    const QString ghost = QStringLiteral("ghost@velkin.test");
    OutgoingMessage toList = velkin(kBob, QStringLiteral("[T] to those who exist"));
    toList.to = {{QString(), kBob}, {QString(), nobody}, {QString(), kCarol}, {QString(), ghost}};
    const auto unknown = [](const QString& address) {
        return "550 5.1.1 <" + address +
               ">: Recipient address rejected: User unknown in virtual mailbox table";
    };
    // One verdict per entry of toList.to, in the same order; the two lists must change together.
    const QList<bool> verdicts = {true, false, true, false};

    for (const bool hidePipelining : {true, false}) {
        SCOPED_TRACE(hidePipelining ? "one by one" : "pipelined");
        for (const QString& address : {kBob, kCarol}) servers.clearMailbox(address);
        auto watch = std::make_shared<TransportWatch>();
        SmtpSession session(makeWatchedTransport(watch, hidePipelining));
        session.connect(smtpAs({}, {}));
        QList<RecipientReply> stopped;
        try {
            session.send(toList, kSentAt, HeaderLanguage::Other);
            ADD_FAILURE() << "sent in spite of the refusals";
        } catch (const RecipientsRefused& refusal) {
            // Copied out because refusal ends with the handler, while the replies are compared
            // with those of the second send further down.
            stopped = refusal.replies();
            EXPECT_EQ(refusal.text().toStdString(),
                      ("The server refused 2 of the 4 recipients; nothing was sent:\n" + nobody +
                       ": " + unknown(nobody) + "\n" + ghost + ": " + unknown(ghost))
                          .toStdString());
        }
        // The same session goes on with a new transaction.
        const QList<RecipientReply> sent = session.send(toList, kSentAt, HeaderLanguage::Other,
                                                        {RefusedRecipients::SendToTheOthers, {}});
        session.disconnect();

        // Both sends must report on all four recipients in the order given, accepted ones
        // included, whether the send stopped or went on. The refused ones carry the server's own
        // line.
        for (const QList<RecipientReply>& replies : {stopped, sent}) {
            ASSERT_EQ(replies.size(), 4);
            for (qsizetype i = 0; i < replies.size(); ++i) {
                EXPECT_EQ(replies[i].address, toList.to[i].address);
                EXPECT_EQ(replies[i].accepted, verdicts[i]) << replies[i].address.toStdString();
                if (!verdicts[i]) {
                    EXPECT_EQ(replies[i].reply, unknown(replies[i].address));
                }
            }
        }
        EXPECT_EQ(watch->mostInOneWrite("RCPT ") > 1, !hidePipelining);
        for (const QString& address : {kBob, kCarol})
            ASSERT_TRUE(servers.waitForMessages(address, 1)) << servers.smtpLog().toStdString();
        QThread::msleep(1000);  // a second delivery would be asynchronous
        for (const QString& address : {kBob, kCarol}) {
            // Two sends were made, so a count of 1 shows that the stopped one left nothing behind.
            EXPECT_EQ(servers.messageCount(address), 1) << address.toStdString();
            EXPECT_TRUE(
                servers.messages(address).first().contains("Subject: [T] to those who exist"));
        }
    }
}
