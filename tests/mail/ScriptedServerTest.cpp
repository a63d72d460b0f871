/*
 * Tries the ScriptedServer with a plain QTcpSocket. Each test hands it a script, plays the client
 * by hand and, once waitFinished has returned, reads the verdict from failure(), which is empty
 * when the client kept to the script. The cases cover recorded and differing lines, a client that
 * leaves early, silences and a line sent in two parts.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpSocket>

#include "tests/support/ScriptedServer.h"

// The dialogue tests rely on the scripted server to judge the client, so its own verdicts are
// checked here with a bare socket.
namespace {

QByteArray readServerLine(QTcpSocket& socket, int timeoutMs = 5'000) {
    // Loops because data may arrive in pieces smaller than a line. The limit counts for each wait,
    // and running out of it gives an empty result.
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(timeoutMs)) return {};
    return socket.readLine();
}

}  // namespace

TEST(ScriptedServer, PlaysRepliesAndRecordsClientLines) {
    ScriptedServer server({"S: 220 hello", "C: EHLO me", "C: *", "S: 250 ok"});
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(socket.waitForConnected(5'000));
    EXPECT_EQ(readServerLine(socket), "220 hello\r\n");
    // Both lines go out in one write; the second matches "C: *", which takes any line, and is
    // still recorded as sent.
    socket.write("EHLO me\r\nanything\r\n");
    EXPECT_EQ(readServerLine(socket), "250 ok\r\n");
    ASSERT_TRUE(server.waitFinished());
    EXPECT_EQ(server.received(), QStringList({"EHLO me", "anything"}));
    EXPECT_EQ(server.failure(), QString());
}

TEST(ScriptedServer, ReportsTheFirstDifferingLine) {
    ScriptedServer server({"C: one", "C: two"});
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(socket.waitForConnected(5'000));
    socket.write("one\r\nTWO\r\n");
    socket.flush();
    ASSERT_TRUE(server.waitFinished());
    EXPECT_EQ(server.failure(), QStringLiteral("expected \"two\", client sent \"TWO\""));
}

TEST(ScriptedServer, ReportsAClientThatLeftEarly) {
    ScriptedServer server({"S: 220 hello", "C: QUIT"});
    {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
        ASSERT_TRUE(socket.waitForConnected(5'000));
        // Reading the greeting first makes sure the client leaves at the QUIT step.
        readServerLine(socket);
    }
    ASSERT_TRUE(server.waitFinished());
    EXPECT_EQ(server.failure(),
              QStringLiteral("client sent nothing where the script expects \"QUIT\""));
}

TEST(ScriptedServer, WaitKeepsTheLineSilent) {
    ScriptedServer server({"WAIT 400", "S: late", "CLOSE"});
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(socket.waitForConnected(5'000));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(readServerLine(socket), "late\r\n");
    // The clock starts only after the connection, when part of the 400 ms may have passed, so the
    // bound is 350.
    EXPECT_GE(timer.elapsed(), 350);
    ASSERT_TRUE(server.waitFinished());
    EXPECT_EQ(server.failure(), QString());
}

TEST(ScriptedServer, SendsTheStartOfALineAloneBeforeItsRest) {
    ScriptedServer server({"P: 25", "WAIT 300", "S: 0 ok", "CLOSE"});
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(socket.waitForConnected(5'000));
    ASSERT_TRUE(socket.waitForReadyRead(5'000));
    EXPECT_EQ(socket.readAll(), "25");
    EXPECT_EQ(readServerLine(socket), "0 ok\r\n");
    ASSERT_TRUE(server.waitFinished());
    EXPECT_EQ(server.failure(), QString());
}
