// Servers that stall, drip, flood, lie or send junk: every session must end with a clear error
// within its time-out, without burning the processor, and a retrieval must keep what it read.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cerrno>
#include <ctime>
#include <random>

#include "mail/MailError.h"
#include "mail/MailLimits.h"
#include "mail/MailTexts.h"
#include "mail/Pop3Session.h"
#include "mail/ServerReply.h"
#include "mail/SmtpSession.h"
#include "receiving/VelkinRetrieval.h"
#include "tests/support/HostileServer.h"
#include "tests/support/QtPrinters.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Short, so a row that waits out the time-out stays quick; the bounds below leave room for a
// loaded machine and the sanitizer build.
constexpr int kTimeOutMs = 400;
constexpr milliseconds kWallBound{kTimeOutMs + 1'600};
constexpr milliseconds kProcessorBound{500};
// A dripping server goes on this long: well past the time-out and the wall bound, so a client
// that lets a trickle stretch its wait is caught by the bound, not by the drip's end.
constexpr int kDripMs = 3'000;
constexpr int kDripStepMs = 20;

const QString kTimedOut = socketErrorText(ETIMEDOUT);
const QString kClosed = connectionClosedText();

nanoseconds processorTime() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + nanoseconds(now.tv_nsec);
}

// --- The client side: the three ways the program talks to a server ---

struct Outcome {
    QString error;  // empty on success
    int entries = 0;
};

class CountingDesk : public RetrievalDesk {
public:
    int entries = 0;
    void setStatus(const QString&) override {}
    void setStepText(const QString&) override {}
    void addEntries(const QStringList& added) override { entries += int(added.size()); }
    void hideProgress() override {}
    void pump() override { QCoreApplication::processEvents(); }
};

Outcome pop3LogIn(const QString& address, int timeoutMs) {
    Pop3Session session(makeSocketTransport(timeoutMs));
    try {
        session.connect({address, QStringLiteral("ann"), QStringLiteral("pw")});
        session.disconnect();
    } catch (const MailError& error) {
        return {error.text()};
    }
    return {};
}

Outcome smtpSend(const QString& address, int timeoutMs) {
    SmtpSession session(makeSocketTransport(timeoutMs));
    OutgoingMessage message;
    message.sender = {QString(), QStringLiteral("me@velkin.test")};
    message.to = {{QString(), QStringLiteral("you@velkin.test")}};
    message.subject = QStringLiteral("[T] hello");
    try {
        session.connect({address, true, QStringLiteral("ann"), QStringLiteral("pw")});
        session.send(message, sendingTimeNow(), HeaderLanguage::Other);
        session.disconnect();
    } catch (const MailError& error) {
        return {error.text()};
    }
    return {};
}

Outcome retrieval(const QString& address, int timeoutMs) {
    Pop3Session session(makeSocketTransport(timeoutMs));
    RetrievalRequest request;
    request.settings = {address, QStringLiteral("ann"), QStringLiteral("pw")};
    CountingDesk desk;
    Outcome outcome;
    try {
        retrieveVelkins(session, request, desk);
    } catch (const MailError& error) {
        outcome.error = error.text();
    }
    outcome.entries = desk.entries;
    return outcome;
}

// --- The server side: pieces of hostile behaviours ---

enum class Pipelining { Refused, Offered };

// Answers the greeting, the capability list and the log-in; false when the client went away.
bool pop3LogInAccepted(HostilePeer& peer, Pipelining pipelining = Pipelining::Refused) {
    const QByteArray capabilities =
        pipelining == Pipelining::Offered ? "+OK\r\nPIPELINING\r\n.\r\n" : "-ERR\r\n";
    return peer.send("+OK ready\r\n") && peer.readLine() && peer.send(capabilities) &&
           peer.readLine() && peer.send("+OK\r\n") && peer.readLine() && peer.send("+OK\r\n");
}

// Log-in, then a STAT reply, and the first TOP command read. With pipelining offered the
// client may send more TOP commands at once; they are left unread.
bool pop3UpToFirstTop(HostilePeer& peer, const QByteArray& statReply,
                      Pipelining pipelining = Pipelining::Refused) {
    return pop3LogInAccepted(peer, pipelining) && peer.readLine() &&
           peer.send(statReply + "\r\n") && peer.readLine();
}

// Sends `piece` again and again, pausing between sends, until the client goes or time is up.
void repeat(HostilePeer& peer, const QByteArray& piece, int pauseMs, int forMs) {
    const auto end = std::chrono::steady_clock::now() + milliseconds(forMs);
    while (std::chrono::steady_clock::now() < end && peer.send(piece))
        if (pauseMs > 0 && !peer.pause(pauseMs)) return;
}

QByteArray junkLine(int length) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> letter('A', 'z');
    QByteArray line;
    for (int i = 0; i < length; ++i) line += char(letter(random));
    return line;
}

// A Subject of about 900 KB (inside the header limit) made of encoded-word starts that never
// close, in continuation lines of 60 KB (inside the line limit).
QByteArray falseStartsHeader() {
    QByteArray header = "Subject: [T] false starts\r\n";
    const QByteArray line = " " + QByteArray(60'000 / 7, 'x').replace("x", "=?a?Q? ") + "\r\n";
    for (int i = 0; i < 15; ++i) header += line;
    return header + "From: a@velkin.test\r\n\r\n.\r\n";
}

enum class Client { Pop3LogIn, SmtpSend, Retrieval };

struct HostileRow {
    const char* name;
    Client client;
    HostileBehaviour server;
    QString error;
    int entries = 0;
    milliseconds wallBound = kWallBound;
    milliseconds processorBound = kProcessorBound;
    int timeoutMs = kTimeOutMs;
};

Outcome run(Client client, const QString& address, int timeoutMs) {
    switch (client) {
        case Client::Pop3LogIn:
            return pop3LogIn(address, timeoutMs);
        case Client::SmtpSend:
            return smtpSend(address, timeoutMs);
        case Client::Retrieval:
            return retrieval(address, timeoutMs);
    }
    return {};
}

}  // namespace

TEST(HostileServers, EndWithTheirErrorWithinTimeAndProcessorBounds) {
    const QByteArray subjectLine = "Subject: [T] kept\r\nFrom: a@velkin.test\r\n\r\n.\r\n";
    const QByteArray junk = junkLine(5'000);
    const std::vector<HostileRow> rows = {
        {"silent server", Client::Pop3LogIn, [](HostilePeer& p) { p.pause(60'000); }, kTimedOut},
        {"silent in the middle of the greeting", Client::Pop3LogIn,
         [](HostilePeer& p) { p.send("+OK ready but") && p.pause(60'000); }, kTimedOut},
        {"greeting dripped a byte at a time", Client::Pop3LogIn,
         [](HostilePeer& p) { repeat(p, "+", kDripStepMs, kDripMs); }, kTimedOut},
        {"megabyte line without a line end", Client::Pop3LogIn,
         [](HostilePeer& p) { p.send(QByteArray(1024 * 1024, 'x')); }, lineTooLongText()},
        {"NUL and binary bytes in the greeting", Client::Pop3LogIn,
         [](HostilePeer& p) {
             p.send(QByteArray("\0\x01\xff\xfe binary\0junk\r\n", 18)) && p.pause(60'000);
         },
         QStringLiteral("ÿþ binary junk")},
        {"junk greeting of 5000 characters", Client::Pop3LogIn,
         [&](HostilePeer& p) { p.send(junk + "\r\n") && p.pause(60'000); },
         QString::fromLatin1(junk.left(kMaxShownServerCharacters)) + cutMark()},
        {"endless continuation of the greeting", Client::SmtpSend,
         [](HostilePeer& p) { repeat(p, QByteArray("220-more\r\n").repeated(100), 0, kDripMs); },
         replyTooLongText()},
        {"continuation lines dripped", Client::SmtpSend,
         [](HostilePeer& p) { repeat(p, "220-more\r\n", kDripStepMs, kDripMs); }, kTimedOut},
        {"AUTH challenges that are not base64", Client::SmtpSend,
         [](HostilePeer& p) {
             const QList<QByteArray> answers = {
                 "250-velkin.test\r\n250 AUTH LOGIN\r\n",  // ehlo
                 "250 ok\r\n",                             // Rset
                 "334 !!! not base64 ???\r\n",             // auth LOGIN
                 "334 \x01\xfe~\r\n",                      // the user name
                 "235 welcome\r\n",                        // the password
                 "250 ok\r\n",                             // Mail from
                 "250 ok\r\n",                             // RCPT to
                 "354 go on\r\n",                          // Data
             };
             if (!p.send("220 ready\r\n")) return;
             for (const QByteArray& answer : answers)
                 if (!p.readLine() || !p.send(answer)) return;
             while (const auto line = p.readLine())
                 if (*line == ".") break;
             p.send("250 queued\r\n") && p.readLine();
         },
         QString()},
        {"endless TOP answer", Client::Retrieval,
         [](HostilePeer& p) {
             if (pop3UpToFirstTop(p, "+OK 1 100") && p.send("+OK\r\n"))
                 repeat(p, ("X-Filler: " + QByteArray(88, 'f') + "\r\n").repeated(100), 0, kDripMs);
         },
         headerTooLongText()},
        {"TOP answer dripped line by line", Client::Retrieval,
         [](HostilePeer& p) {
             if (pop3UpToFirstTop(p, "+OK 1 100") && p.send("+OK\r\n"))
                 repeat(p, "X-Filler: f\r\n", kDripStepMs, kDripMs);
         },
         kTimedOut},
        {"huge STAT count, then the connection closed", Client::Retrieval,
         [](HostilePeer& p) { pop3UpToFirstTop(p, "+OK 2147483647 1"); }, kClosed},
        {"huge STAT count, then the connection closed, pipelined", Client::Retrieval,
         [](HostilePeer& p) { pop3UpToFirstTop(p, "+OK 2147483647 1", Pipelining::Offered); },
         kClosed},
        {"connection closed in the middle of a TOP answer", Client::Retrieval,
         [&](HostilePeer& p) {
             if (pop3UpToFirstTop(p, "+OK 3 300") && p.send("+OK\r\n" + subjectLine) &&
                 p.readLine())
                 p.send("+OK\r\nSubject: [T] cut short\r\n");
         },
         kClosed, 2},
        {"connection closed in the middle of a TOP answer, pipelined", Client::Retrieval,
         [&](HostilePeer& p) {
             if (pop3UpToFirstTop(p, "+OK 3 300", Pipelining::Offered))
                 p.send("+OK\r\n" + subjectLine + "+OK\r\nSubject: [T] cut short\r\n");
         },
         kClosed, 2},
        {"a megabyte of encoded-word starts in a subject", Client::Retrieval,
         [](HostilePeer& p) {
             if (pop3UpToFirstTop(p, "+OK 1 900000") && p.send("+OK\r\n" + falseStartsHeader()))
                 p.readLine();  // Quit
         },
         // The time-out only keeps a loaded machine from failing the row: the processor bound
         // is what it is about.
         QString(), 1, milliseconds(6'000), milliseconds(1'500), 5'000},
    };
    for (const HostileRow& row : rows) {
        HostileServer server(row.server);
        const auto wallStart = std::chrono::steady_clock::now();
        const nanoseconds processorStart = processorTime();
        const Outcome outcome = run(row.client, server.address(), row.timeoutMs);
        const auto wall = std::chrono::steady_clock::now() - wallStart;
        const nanoseconds serverProcessor = server.stop();
        const nanoseconds clientProcessor = processorTime() - processorStart - serverProcessor;

        EXPECT_EQ(outcome.error, row.error) << row.name;
        EXPECT_EQ(outcome.entries, row.entries) << row.name;
        EXPECT_LE(wall, row.wallBound) << row.name;
        EXPECT_LE(clientProcessor, row.processorBound) << row.name;
        std::printf(
            "%-50s %6lld ms wall %6lld ms processor  %s\n", row.name,
            qint64(std::chrono::duration_cast<milliseconds>(wall).count()),
            qint64(std::chrono::duration_cast<milliseconds>(clientProcessor).count()),
            outcome.error.isEmpty() ? "ok" : qPrintable(outcome.error.simplified().left(60)));
    }
}
