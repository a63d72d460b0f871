#include <gtest/gtest.h>

#include <QSet>

#include "mail/MailTexts.h"
#include "sending/VelkinTransmission.h"
#include "tests/sending/SendScripts.h"
#include "tests/support/FarTransport.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/SecretForms.h"
#include "tests/support/TestCertificates.h"

using namespace sendscripts;

namespace {

const QString kSender = QStringLiteral("alice@velkin.test");
const QString kRecipient = QStringLiteral("bob@velkin.test");
const QString kUser = QStringLiteral("alice");
const QString kPassword = QStringLiteral("pw-Alice-42");

// What the program remembers, kept in memory: servers held to TLS, servers allowed a log-in in
// the clear, and every question asked.
struct Memory {
    QSet<QString> tls;
    QSet<QString> clearAllowed;
    QStringList questions;
    bool answer = false;

    TlsMemory tlsMemory() {
        TlsMemory memory;
        memory.trustFor = [this](const QString& endpoint) {
            TlsTrust trust;
            trust.requireTls = tls.contains(endpoint);
            trust.clearLogInAllowed = clearAllowed.contains(endpoint);
            return trust;
        };
        memory.rememberTls = [this](const QString& endpoint) {
            tls << endpoint;
            clearAllowed.remove(endpoint);
        };
        memory.trustCertificate = [](const QString&, const QString&) {};
        memory.allowClearLogIn = [this](const QString& endpoint) { clearAllowed << endpoint; };
        return memory;
    }
    TransmissionReports reports() {
        TransmissionReports reports;
        reports.trust = [this](const QString& question) {
            questions << question;
            return answer;
        };
        return reports;
    }
};

// The server's side up to the log-in: no STARTTLS, both password mechanisms.
QStringList smtpOfferingAuth() {
    return {"S: 220 scripted ESMTP", "C: *", "S: 250-scripted\r\n250 AUTH LOGIN PLAIN", "C: Rset",
            "S: 250 ok"};
}

// Stopped before the log-in: only the farewell follows.
QStringList smtpStoppedBeforeLogIn() {
    return smtpOfferingAuth() << "C: Quit";
}

QStringList smtpLoggingIn(const SendValues& values) {
    QStringList script = smtpOfferingAuth();
    script << "C: auth LOGIN"
           << "S: 334 VXNlcm5hbWU6"
           << "C: " + QString::fromLatin1(kUser.toUtf8().toBase64()) << "S: 334 UGFzc3dvcmQ6"
           << "C: " + QString::fromLatin1(kPassword.toUtf8().toBase64()) << "S: 235 ok";
    const QStringList rest =
        acceptingSmtp(kSender, {kRecipient}, dataLineCount(values, SendKind::OneAddress));
    // The envelope after the log-in, without the Rset the log-in already sent.
    return script + rest.mid(rest.indexOf(QStringLiteral("C: Rset")) + 2);
}

struct ClearRow {
    const char* name;
    int accessMode;  // 1: SMTP log-in, 2: POP3 log-in first, 0: none
    bool far;
    bool allowedBefore;  // the consent was stored before
    bool answer;
    // The scripts, given the send's values (the SMTP one; the POP3 one, when used).
    std::function<QStringList(const SendValues&)> smtp;
    QStringList pop3;
    bool sent;
    int questions;
    bool remembered;  // the consent is stored afterwards
};

std::unique_ptr<LineTransport> transportFor(bool far) {
    if (far) return std::make_unique<FarTransport>(2'000);
    return makeSocketTransport(2'000);
}

}  // namespace

// Whatever the path (SMTP AUTH, the POP3 log-in first), a server beyond loopback that offers no
// TLS gets no form of the password unless the user allowed it for that server; the windows ask
// once, and on yes the send runs once more. The composer and `velkin send` both send this way.
TEST(ClearLogIn, APasswordGoesInTheClearOnlyWithConsentOrOnLoopback) {
    const QStringList pop3Stopped{"S: +OK scripted POP3", "C: CAPA", "S: -ERR", "C: Quit"};
    const std::vector<ClearRow> rows = {
        {"beyond loopback, refused: nothing secret sent",
         1,
         true,
         false,
         false,
         [](const SendValues&) { return smtpStoppedBeforeLogIn(); },
         {},
         false,
         1,
         false},
        {"beyond loopback, allowed now: stored, and the send runs once more",
         1,
         true,
         false,
         true,
         [](const SendValues& values) {
             return smtpStoppedBeforeLogIn() << "NEXT" << smtpLoggingIn(values);
         },
         {},
         true,
         1,
         true},
        {"beyond loopback, allowed before: no question",
         1,
         true,
         true,
         false,
         [](const SendValues& values) { return smtpLoggingIn(values); },
         {},
         true,
         0,
         true},
        {"on loopback: no question",
         1,
         false,
         false,
         false,
         [](const SendValues& values) { return smtpLoggingIn(values); },
         {},
         true,
         0,
         false},
        {"no log-in asked: sent without a question",
         0,
         true,
         false,
         false,
         [](const SendValues& values) {
             return acceptingSmtp(kSender, {kRecipient},
                                  dataLineCount(values, SendKind::OneAddress));
         },
         {},
         true,
         0,
         false},
        {"the POP3 log-in first, refused: no USER, no PASS, no SMTP", 2, true, false, false,
         nullptr, pop3Stopped, false, 1, false},
    };
    for (const ClearRow& row : rows) {
        SCOPED_TRACE(row.name);
        SendValues values;
        values.text = QStringLiteral("hello");
        values.address = kRecipient;
        values.senderAddress = kSender;
        values.accessMode = row.accessMode;
        values.smtpUser = kUser;
        values.smtpPassword = kPassword;
        values.pop3User = kUser;
        values.pop3Password = kPassword;
        ScriptedServer smtp(row.smtp ? row.smtp(values) : QStringList{});
        ScriptedServer pop3(row.pop3);
        values.smtpServer = smtp.address();
        values.pop3Server = pop3.address();
        const QString endpoint = row.accessMode == 2 ? pop3.address() : smtp.address();
        Memory memory;
        memory.answer = row.answer;
        if (row.allowedBefore) memory.clearAllowed << endpoint;
        SendEnvironment environment;
        const bool far = row.far;
        environment.transport = [far] { return transportFor(far); };
        environment.tls = memory.tlsMemory();

        const TransmissionOutcome outcome =
            transmitVelkin(SendKind::OneAddress, values, false, memory.reports(), environment);

        if (row.sent) {
            EXPECT_FALSE(outcome.failure) << outcome.failure->text().toStdString();
            EXPECT_TRUE(smtp.waitFinished());
            EXPECT_EQ(smtp.failure(), QString());
        } else {
            ASSERT_TRUE(outcome.failure);
            EXPECT_EQ(outcome.failure->text(), clearLogInRefusedText(endpoint));
            EXPECT_EQ(outcome.failure->failure(), MailFailure::NoSecureLogIn);
            ScriptedServer& stopped = row.accessMode == 2 ? pop3 : smtp;
            EXPECT_TRUE(stopped.waitFinished());
            EXPECT_EQ(stopped.failure(), QString());
            EXPECT_EQ(lineHoldingPassword(stopped.received(), kUser, kPassword), QString());
            EXPECT_FALSE(stopped.received().join('\n').contains(kUser));
        }
        EXPECT_EQ(memory.questions.size(), row.questions);
        if (row.questions > 0) {
            EXPECT_EQ(memory.questions.first(), clearLogInQuestionText(endpoint));
        }
        EXPECT_EQ(memory.clearAllowed.contains(endpoint), row.remembered);
    }
}

// A server that offered STARTTLS is held to TLS even when its certificate was refused and the
// user did not trust it, so a later session stripped of STARTTLS stops before the log-in.
TEST(ClearLogIn, AServerWhoseCertificateWasRefusedIsHeldToTls) {
    const TestCertificates& certificates = TestCertificates::shared();
    ASSERT_TRUE(certificates.available()) << certificates.whyUnavailable().toStdString();
    SendValues values;
    values.text = QStringLiteral("hello");
    values.address = kRecipient;
    values.senderAddress = kSender;
    values.accessMode = 1;
    values.smtpUser = kUser;
    values.smtpPassword = kPassword;
    ScriptedServer smtp(
        {"S: 220 scripted ESMTP", "C: *", "S: 250-scripted\r\n250-STARTTLS\r\n250 AUTH LOGIN PLAIN",
         "C: STARTTLS", "S: 220 go ahead", "TLS", "NEXT", "S: 220 scripted ESMTP", "C: *",
         "S: 250-scripted\r\n250 AUTH LOGIN PLAIN", "C: Quit"},
        certificates.selfSigned());
    values.smtpServer = smtp.address();
    Memory memory;
    SendEnvironment environment;
    environment.transport = [] { return transportFor(true); };
    environment.tls = memory.tlsMemory();

    const TransmissionOutcome refused =
        transmitVelkin(SendKind::OneAddress, values, false, memory.reports(), environment);
    ASSERT_TRUE(refused.failure);
    EXPECT_TRUE(memory.tls.contains(smtp.address()));

    const TransmissionOutcome stripped =
        transmitVelkin(SendKind::OneAddress, values, false, memory.reports(), environment);
    ASSERT_TRUE(stripped.failure);
    EXPECT_EQ(stripped.failure->text(),
              tlsRequiredText(smtp.address(), QStringLiteral("it no longer offers it")));
    EXPECT_TRUE(smtp.waitFinished());
    EXPECT_EQ(smtp.failure(), QString());
    EXPECT_EQ(lineHoldingPassword(smtp.received(), kUser, kPassword), QString());
    EXPECT_EQ(memory.questions.size(), 1) << "only the certificate was asked about";
}
