#include <gtest/gtest.h>

#include <QMap>

#include "mail/MailTexts.h"
#include "sending/VelkinTransmission.h"
#include "tests/sending/SendScripts.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestCertificates.h"

using namespace sendscripts;

namespace {

const QString kSender = QStringLiteral("alice@velkin.test");
const QString kRecipient = QStringLiteral("bob@velkin.test");

SendValues oneAddressValues() {
    SendValues values;
    values.text = QStringLiteral("hello");
    values.address = kRecipient;
    values.senderAddress = kSender;
    values.accessMode = 2;
    values.pop3User = QStringLiteral("bob");
    values.pop3Password = QStringLiteral("pw-bob");
    return values;
}

// What the transmission reported, in order.
struct ReportLog {
    QStringList entries;
    bool trustAnswer = false;

    TransmissionReports reports() {
        TransmissionReports reports;
        reports.step = [this](const QString& text) { entries << "step " + text; };
        reports.trust = [this](const QString&) {
            entries << QStringLiteral("trust?");
            return trustAnswer;
        };
        reports.pop3LoginDone = [this] { entries << QStringLiteral("pop3 done"); };
        return reports;
    }
};

SendEnvironment shortTimeouts() {
    SendEnvironment environment;
    environment.transport = [] { return makeSocketTransport(400); };
    return environment;
}

}  // namespace

TEST(VelkinTransmission, ReportsEachStepThePop3LogInAndTheOutcome) {
    SendValues values = oneAddressValues();
    ScriptedServer pop3(pop3LogIn("bob", "pw-bob", true));
    ScriptedServer smtp(
        acceptingSmtp(kSender, {kRecipient}, dataLineCount(values, SendKind::OneAddress)));
    values.pop3Server = pop3.address();
    values.smtpServer = smtp.address();
    ReportLog log;

    const TransmissionOutcome outcome =
        transmitVelkin(SendKind::OneAddress, values, false, log.reports(), shortTimeouts());

    ASSERT_TRUE(smtp.waitFinished());
    EXPECT_EQ(smtp.failure(), QString());
    EXPECT_EQ(pop3.failure(), QString());
    EXPECT_FALSE(outcome.failure);
    EXPECT_TRUE(outcome.notRemembered.isNull());
    EXPECT_EQ(log.entries,
              (QStringList{"step POP3 Authentification...", "pop3 done", "step SMTP Connection",
                           "step Sending", "step End of transmission"}));
}

TEST(VelkinTransmission, AFailureComesBackWithItsTextAndNoLogInIsReportedDone) {
    SendValues values = oneAddressValues();
    ScriptedServer pop3(pop3LogIn("bob", "pw-bob", false));
    values.pop3Server = pop3.address();
    values.smtpServer = QStringLiteral("127.0.0.1:1");
    ReportLog log;

    const TransmissionOutcome outcome =
        transmitVelkin(SendKind::OneAddress, values, false, log.reports(), shortTimeouts());

    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->text(), QStringLiteral("-ERR refused"));
    EXPECT_EQ(log.entries,
              (QStringList{"step POP3 Authentification...", "step End of transmission"}));
}

// After the user trusts a refused certificate the transmission runs once more; the POP3 log-in
// the first attempt made is not made again.
TEST(VelkinTransmission, TheSecondAttemptAfterATrustedCertificateSkipsTheDoneLogIn) {
    const TestCertificates& certificates = TestCertificates::shared();
    ASSERT_TRUE(certificates.available()) << certificates.whyUnavailable().toStdString();
    SendValues values = oneAddressValues();
    ScriptedServer pop3(pop3LogIn("bob", "pw-bob", true));
    ScriptedServer smtp(QStringList{"TLS", "NEXT", "TLS"} << acceptingSmtp(
                            kSender, {kRecipient}, dataLineCount(values, SendKind::OneAddress)),
                        certificates.selfSigned());
    values.pop3Server = pop3.address();
    values.smtpServer = "smtps://" + smtp.address();
    QMap<QString, QString> trusted;
    SendEnvironment environment = shortTimeouts();
    environment.tls.trustFor = [&trusted](const QString& endpoint) {
        TlsTrust trust;
        trust.trustedFingerprint = trusted.value(endpoint);
        return trust;
    };
    environment.tls.trustCertificate = [&trusted](const QString& endpoint,
                                                  const QString& fingerprint) {
        trusted.insert(endpoint, fingerprint);
    };
    ReportLog log;
    log.trustAnswer = true;

    const TransmissionOutcome outcome =
        transmitVelkin(SendKind::OneAddress, values, false, log.reports(), environment);

    ASSERT_TRUE(smtp.waitFinished());
    EXPECT_EQ(smtp.failure(), QString());
    EXPECT_EQ(pop3.failure(), QString());
    EXPECT_FALSE(outcome.failure) << outcome.failure->text().toStdString();
    EXPECT_EQ(log.entries.count(QStringLiteral("pop3 done")), 1);
    EXPECT_EQ(log.entries.count(QStringLiteral("step POP3 Authentification...")), 1);
    EXPECT_EQ(log.entries.count(QStringLiteral("trust?")), 1);
}
