#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include "mail/LineTransport.h"

TEST(ParseHostPort, DefaultsAndForms) {
    struct Case {
        QString field;
        QString host;
        quint16 port;
    };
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
    EXPECT_EQ(transport->readLine(), "220 over IPv6");
    transport->writeLine("Quit");
    ASSERT_TRUE(peer->waitForReadyRead(2'000));
    EXPECT_EQ(peer->readAll(), "Quit\r\n");
}
