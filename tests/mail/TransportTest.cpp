/*
 * Checks how lines travel over loopback sockets: parsing the address, joining received bytes into
 * lines, timing out in both directions and giving up a hanging name lookup. Where a peer is
 * needed, it lives in the same thread as the transport. The test therefore sends the peer's bytes
 * first and then calls the blocking read, which must find them.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <memory>

#include "core/OffThread.h"
#include "mail/LineTransport.h"
#include "mail/MailError.h"
#include "mail/MailTexts.h"
#include "mail/NameLookup.h"

namespace {

// A transport connected to a peer socket the test drives by hand. The time-out bounds each
// whole answer, here every read after connecting.
struct ConnectedPair {
    QTcpServer server;
    std::unique_ptr<LineTransport> transport;
    QTcpSocket* peer = nullptr;

    // One thread can play both sides because the system completes a connection to a listening
    // socket before the server accepts it. If listening or connecting fails, peer stays null, so
    // tests check it before calling send().
    explicit ConnectedPair(int timeoutMs = 2'000) : transport(makeSocketTransport(timeoutMs)) {
        if (!server.listen(QHostAddress::LocalHost)) return;
        transport->open(parseHostPort(QStringLiteral("127.0.0.1:%1").arg(server.serverPort()), 25));
        if (server.waitForNewConnection(2'000)) peer = server.nextPendingConnection();
    }
    void send(const QByteArray& bytes) {
        peer->write(bytes);
        // write() may only fill Qt's buffer, and no event loop runs while the transport blocks in
        // a read, so the bytes are pushed out here.
        peer->flush();
    }
};

// Turns the error into text that can be compared. Other exceptions pass through and fail the test,
// and a call that succeeds gives a text that matches no expected error.
QString failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const MailError& error) {
        return error.text();
    }
    return QStringLiteral("no failure");
}

}  // namespace

TEST(ParseHostPort, DefaultsAndForms) {
    struct Case {
        QString field;
        QString host;
        quint16 port;
    };
    // Port 0 is unusable and 99999 does not fit in 16 bits, so in both cases the whole field stays
    // the host and the default 25 applies. An unbracketed ::1 is all host: an IPv6 address needs
    // brackets to carry a port.
    const Case cases[] = {
        {"mail.x.test", "mail.x.test", 25},
        {"mail.x.test:2525", "mail.x.test", 2525},
        {"[::1]:2525", "::1", 2525},
        {"[::1]", "::1", 25},
        {"::1", "::1", 25},
        {"mail.x.test:0", "mail.x.test:0", 25},
        {"mail.x.test:99999", "mail.x.test:99999", 25},
    };
    for (const Case& c : cases) {
        const HostPort parsed = parseHostPort(c.field, 25);
        EXPECT_EQ(parsed.host, c.host) << c.field.toStdString();
        EXPECT_EQ(parsed.port, c.port) << c.field.toStdString();
    }
}

TEST(SocketTransport, ReachesAnIpv6Address) {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHostIPv6)) GTEST_SKIP() << "no IPv6 loopback here";
    auto transport = makeSocketTransport(2'000);
    transport->open(parseHostPort(QStringLiteral("[::1]:%1").arg(server.serverPort()), 25));
    ASSERT_TRUE(server.waitForNewConnection(2'000));
    QTcpSocket* peer = server.nextPendingConnection();
    peer->write("220 over IPv6\r\n");
    peer->flush();
    // Line ends are the transport's business: readLine takes CR LF off, and writeLine below puts
    // it on.
    EXPECT_EQ(transport->readLine(), "220 over IPv6");
    transport->writeLine("Quit");
    ASSERT_TRUE(peer->waitForReadyRead(2'000));
    EXPECT_EQ(peer->readAll(), "Quit\r\n");
}

TEST(SocketTransport, JoinsLinesSplitAcrossReceives) {
    struct Case {
        const char* name;
        // Each piece is sent only once the lines complete before it have been read.
        QList<QByteArray> pieces;
        // Entry i holds the lines that piece i completes. An empty entry means no read at all,
        // since a read would block until the time-out.
        QList<QByteArrayList> linesAfterPiece;
    };
    // In the second case "a\r" completes nothing; the "\n" that opens the next piece ends "a", and
    // "b" follows. In the third, "x\n\r\n\n" holds three line ends, two bare and one with CR, so
    // it gives "x" and two empty lines.
    const Case cases[] = {
        {"a line split after others in the same piece",
         {"one\r\ntwo\r\nthr", "ee\r\nfour\r\n"},
         {{"one", "two"}, {"three", "four"}}},
        {"CR and LF in different pieces", {"a\r", "\nb\r\n"}, {{}, {"a", "b"}}},
        {"bare LF and empty lines", {"x\n\r\n\n", "y\n"}, {{"x", "", ""}, {"y"}}},
        {"a line longer than one receive",
         {QByteArray(20'000, 'z'), QByteArray(20'000, 'z') + "\r\nend\r\n"},
         {{}, {QByteArray(40'000, 'z'), "end"}}},
    };
    for (const Case& c : cases) {
        // A new connection for each case, so bytes left over from one cannot show up in the next.
        ConnectedPair pair;
        ASSERT_NE(pair.peer, nullptr) << c.name;
        for (qsizetype i = 0; i < c.pieces.size(); ++i) {
            pair.send(c.pieces[i]);
            for (const QByteArray& expected : c.linesAfterPiece[i])
                EXPECT_EQ(pair.transport->readLine(), expected) << c.name;
        }
    }
}

TEST(SocketTransport, SilentOrStuckPeersEndWithTheTimeOutText) {
    const QString timedOut = socketErrorText(ETIMEDOUT);
    ConnectedPair reading(300);
    ASSERT_NE(reading.peer, nullptr);
    reading.send("partial line without its end");
    EXPECT_EQ(failureOf([&] { reading.transport->readLine(); }), timedOut);
    // The transport closes after a time-out, so the late rest of this answer cannot be taken for
    // the answer to a later command.
    EXPECT_FALSE(reading.transport->isOpen());

    // The peer never reads: once the socket buffers are full the write gives up.
    ConnectedPair writing(300);
    ASSERT_NE(writing.peer, nullptr);
    // 1,000 lines of 65,536 bytes make about 65 MB, meant to exceed what the socket buffers hold.
    // The list entries share one block of data, so the test itself needs little memory.
    const QList<QByteArray> flood(1'000, QByteArray(64 * 1024, 'x'));
    EXPECT_EQ(failureOf([&] { writing.transport->writeLines(flood); }), timedOut);
    EXPECT_FALSE(writing.transport->isOpen());
}

// A name lookup cannot be interrupted, yet quitting must end the network work at once: the
// worker stops waiting for a lookup that hangs, which ends unseen once it returns.
TEST(SocketTransport, StoppingTheWorkEndsTheWaitForAHangingNameLookup) {
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    // The lookup may still be running when the test body ends, so it holds its own copies of this
    // pointer and of the shared future and no references to locals.
    const auto started = std::make_shared<std::atomic<bool>>(false);
    const NameLookup hanging = [released, started](const char*, const char*, const addrinfo&,
                                                   addrinfo**) {
        started->store(true);
        // Bounded, so a worker that does wait for it makes the test fail rather than hang.
        released.wait_for(std::chrono::seconds(5));
        return EAI_NONAME;
    };
    // With a time-out of 60 s, only abandoning the work can end the call within the 2 s allowed
    // below.
    const std::unique_ptr<LineTransport> transport = makeSocketTransport(60'000, hanging);
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        // Waits until the lookup has begun, so that the work is abandoned during the lookup and
        // not before it. The timer can fire only because runOffUiThread keeps this thread's events
        // running.
        if (started->load()) abandonOffThreadWork();
    });
    stopper.start(10);
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(runOffUiThread([&] {
                     transport->open({QStringLiteral("mail.hanging.test"), 25});
                 }),
                 WorkAbandoned);
    EXPECT_TRUE(started->load());
    EXPECT_LT(clock.elapsed(), 2'000);
    // Lets the abandoned lookup return now instead of after its 5 s.
    release.set_value();
}
