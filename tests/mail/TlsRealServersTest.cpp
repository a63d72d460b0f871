/*
 * Sends a message by SMTP, reads its header back by POP3 and deletes it, once for each way of
 * starting TLS, then checks that a certificate is refused until its fingerprint is trusted. The
 * tests share one set of servers, so mailboxes outlive a test and Bob's is emptied before use. The
 * fixture's trust names the test authority's file; the second test starts from a trust that names
 * nothing.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "mail/HeaderReading.h"
#include "mail/MailError.h"
#include "mail/Pop3Session.h"
#include "mail/SmtpSession.h"
#include "tests/support/MailServers.h"
#include "tests/support/TestCertificates.h"

// The sessions over TLS against a real Postfix and Dovecot on loopback, both by implicit TLS
// and by upgrading a plain connection.
namespace {

const QString kAlice = QStringLiteral("alice@velkin.test");
const QString kBob = QStringLiteral("bob@velkin.test");
constexpr int kParisWinterOffset = 3600;

class RealServersOverTls : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here also keeps the test body from running, so no test talks to servers
        // that are not there.
        ASSERT_TRUE(servers.available()) << servers.whyUnavailable().toStdString();
        servers.clearMailbox(kBob);
        trust.authoritiesFile = TestCertificates::shared().authorityFile();
    }

    MailServers& servers = MailServers::sharedTls();
    TlsTrust trust;
};

OutgoingMessage velkinTo(const QString& to, const QString& subject) {
    OutgoingMessage message;
    message.sender = {QStringLiteral("Alice"), kAlice};
    message.charsetName = QStringLiteral("ISO-8859-1");
    message.to = {{QString(), to}};
    message.subject = subject;
    message.body = {QStringLiteral("Sent with Velkin.")};
    return message;
}

}  // namespace

TEST_F(RealServersOverTls, SendsWithAuthLoginReadsBackWithTopAndDeletes) {
    struct Route {
        const char* name;
        QString smtp;
        QString pop3;
    };
    const Route routes[] = {
        {"implicit TLS", servers.smtpsAddress(), servers.pop3sAddress()},
        {"STARTTLS and STLS", servers.smtpAddress(), servers.pop3Address()},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        // SetUp runs once for both routes, so the mailbox is emptied again here: the checks below
        // count on exactly one message, and on its number being 1.
        servers.clearMailbox(kBob);
        const QString subject = QStringLiteral("[T] Über %1").arg(route.name);

        SmtpSession smtp;
        smtp.connect({route.smtp, true, kAlice, MailServers::password(kAlice)}, trust);
        EXPECT_TRUE(smtp.secure());
        EXPECT_TRUE(smtp.offeredMechanisms().contains("LOGIN"));
        smtp.send(velkinTo(kBob, subject), sendingTimeNow(), HeaderLanguage::Other);
        smtp.disconnect();
        // Delivery goes on after the SMTP session has ended, and a POP3 session sees only what was
        // in the mailbox when it logged in.
        ASSERT_TRUE(servers.waitForMessages(kBob, 1)) << servers.smtpLog().toStdString();
        // Postfix's mark for a message received over TLS with AUTH.
        EXPECT_TRUE(servers.messages(kBob).first().contains("with ESMTPSA"));

        Pop3Session pop3;
        pop3.connect({route.pop3, kBob, MailServers::password(kBob)}, trust);
        EXPECT_TRUE(pop3.secure());
        ASSERT_EQ(pop3.messageCount(), 1);
        QList<QByteArray> lines;
        ASSERT_TRUE(pop3.readHeader(1, lines));
        EXPECT_EQ(deriveHeaderFields(lines, kParisWinterOffset).subject, subject);
        pop3.deleteMessage(1);
        // POP3 removes marked messages only when the session quits, so the count is checked after
        // this.
        pop3.disconnect();
        EXPECT_TRUE(servers.waitForMessageCount(kBob, 0)) << "not deleted at Quit";
    }
}

TEST_F(RealServersOverTls, AnUnknownAuthorityIsRefusedUntilTheCertificateIsTrusted) {
    TlsTrust bare;
    QString fingerprint;
    Pop3Session session;
    try {
        session.connect({servers.pop3Address(), kBob, MailServers::password(kBob)}, bare);
        ADD_FAILURE() << "accepted a certificate of an unknown authority";
    } catch (const CertificateError& error) {
        EXPECT_EQ(error.reasons(), QStringLiteral("certificate not trusted"));
        // Kept for the second connect. If nothing were thrown it would stay empty and fail the
        // comparison below as well.
        fingerprint = error.fingerprint();
    }
    EXPECT_FALSE(session.connected());
    EXPECT_EQ(fingerprint,
              TestCertificates::sha256Fingerprint(TestCertificates::shared().server()));

    // The same session object connects again after the refusal, now with the fingerprint as its
    // only ground for trust.
    bare.trustedFingerprint = fingerprint;
    session.connect({servers.pop3Address(), kBob, MailServers::password(kBob)}, bare);
    EXPECT_TRUE(session.secure());
    EXPECT_EQ(session.messageCount(), 0);
    session.disconnect();
}
