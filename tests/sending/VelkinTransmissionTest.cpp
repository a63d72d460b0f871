/*
 * Runs whole transmissions against scripted POP3 and SMTP servers and checks them from both sides.
 * The servers tell through failure() whether the dialogue went as scripted; the caller's side is
 * seen in the report callbacks and the returned outcome. Each test creates its servers first, then
 * copies their addresses into the values, and only then transmits. The later tests cover sends
 * that need a second SMTP session, where the POP3 log-in must still happen just once.
 */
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

// Both the values and the server scripts use these, so the addresses sent and the addresses
// expected can't drift apart.
const QString kSender = QStringLiteral("alice@velkin.test");
const QString kRecipient = QStringLiteral("bob@velkin.test");

// Access mode 2 with both credentials makes a POP3 log-in due before sending. The two server
// addresses are left for the test to fill in.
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

    // The callbacks capture this object, so the log must stay alive and in place until the
    // transmission returns. The question about sending to the other recipients has no callback
    // here; the test that needs one adds it.
    TransmissionReports reports() {
        TransmissionReports reports;
        reports.step = [this](const QString& text) { entries << "step " + text; };
        // The text passed in is dropped and only a fixed mark is logged, so tests can count the
        // questions without knowing the wording.
        reports.trust = [this](const QString&) {
            entries << QStringLiteral("trust?");
            return trustAnswer;
        };
        reports.pop3LoginDone = [this] { entries << QStringLiteral("pop3 done"); };
        return reports;
    }
};

// A wait of 400 ms instead of seconds lets a test with a silent server fail soon. The factory
// makes a new transport on each call, as a second session needs its own.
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
    // Read after the wait above, so that it covers the whole script and not just the part played
    // so far.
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
    // The last argument makes the server refuse the log-in; its reply line comes back below as the
    // failure's text.
    ScriptedServer pop3(pop3LogIn("bob", "pw-bob", false));
    values.pop3Server = pop3.address();
    // The POP3 refusal ends the transmission first: the expected log has no "step SMTP
    // Connection". The closing step is still reported after a failure.
    values.smtpServer = QStringLiteral("127.0.0.1:1");
    ReportLog log;

    const TransmissionOutcome outcome =
        transmitVelkin(SendKind::OneAddress, values, false, log.reports(), shortTimeouts());

    // Must stop the test when there is no failure, since the next line dereferences it.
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
    // "NEXT" separates two connections. The first ends at the TLS handshake because the
    // certificate is not trusted yet; the second gets through it and carries the whole SMTP
    // dialogue.
    ScriptedServer smtp(QStringList{"TLS", "NEXT", "TLS"} << acceptingSmtp(
                            kSender, {kRecipient}, dataLineCount(values, SendKind::OneAddress)),
                        certificates.selfSigned());
    values.pop3Server = pop3.address();
    // With smtps the TLS handshake comes before any SMTP line, which is why each connection in the
    // script opens with "TLS".
    values.smtpServer = "smtps://" + smtp.address();
    // Stands in for the stored certificates. On the first attempt the endpoint is not in the map,
    // so the fingerprint is empty; the yes inserts it and the second attempt finds it. Both
    // callbacks hold a reference, so the map must outlive the transmission.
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
    // The streamed text is evaluated only when the check fails, so the dereference happens only
    // when there is a failure.
    EXPECT_FALSE(outcome.failure) << outcome.failure->text().toStdString();
    EXPECT_EQ(log.entries.count(QStringLiteral("pop3 done")), 1);
    EXPECT_EQ(log.entries.count(QStringLiteral("step POP3 Authentification...")), 1);
    EXPECT_EQ(log.entries.count(QStringLiteral("trust?")), 1);
}

namespace {

// A server that gives each recipient its reply, then takes the message for the accepted ones.
QStringList sendingToAccepted(const QString& sender, const QStringList& recipients,
                              const QStringList& replies, int dataLines) {
    // The script ends in a Quit, which the next line relies on when it removes the last entry.
    QStringList script = refusingRecipients(sender, recipients, replies);
    script.removeLast();  // no Quit yet: the data comes first
    script << "C: Data"
           << "S: 354 go ahead";
    // One wildcard for each expected line of data, so the count must match the message exactly
    // before the closing dot.
    for (int i = 0; i < dataLines; ++i) script << "C: *";
    return script << "C: ."
                  << "S: 250 queued"
                  << "C: Quit";
}

}  // namespace

// The server refuses some recipients of a list. Asked, the question comes once the session has
// ended and a yes sends to the accepted ones over a new session, without a second POP3 log-in;
// told to send to the others at once, one session does it all. The outcome holds each
// recipient's latest reply.
TEST(VelkinTransmission, TheAcceptedRecipientsGetTheVelkinWhenTheUserOrTheCallerSaysSo) {
    const QString carol = QStringLiteral("carol@velkin.test");
    const QString dave = QStringLiteral("dave@velkin.test");
    const QString erin = QStringLiteral("erin@velkin.test");
    const QStringList list = {carol, dave, erin};
    const QString unknown = QStringLiteral("550 5.1.1 no such user");
    const QString gone = QStringLiteral("550 5.1.1 gone since");
    SendValues values = oneAddressValues();
    values.recipients = list;
    // One count serves all the scripts: the message has as many lines when it goes to two
    // recipients as when it goes to three.
    const int dataLines = dataLineCount(values, SendKind::List);
    // Carol is refused and the other two accepted, but this session quits without sending any
    // data.
    const QStringList firstSession =
        refusingRecipients(kSender, list, {unknown, "250 ok", "250 ok"});
    struct Case {
        const char* name;
        RefusedRecipients refused;
        QStringList script;
        int questions;
        QString failure;
        QStringList replies;
    };
    // Replies are expected in list order. Carol, refused in the first session, is not tried again
    // and keeps that reply. In the second row Dave goes from "250 ok" to the later 550. In the
    // third the second session tries only two addresses, yet the failure names all three, and the
    // user is not asked again.
    const Case cases[] = {
        {"asked, and the others accept again",
         RefusedRecipients::StopTheSend,
         QStringList(firstSession) << "NEXT" << acceptingSmtp(kSender, {dave, erin}, dataLines),
         1,
         {},
         {unknown, "250 recipient ok", "250 recipient ok"}},
        {"asked, and one of the others is refused by now",
         RefusedRecipients::StopTheSend,
         QStringList(firstSession)
             << "NEXT" << sendingToAccepted(kSender, {dave, erin}, {gone, "250 ok"}, dataLines),
         1,
         {},
         {unknown, gone, "250 ok"}},
        {"asked, and both others are refused by now",
         RefusedRecipients::StopTheSend,
         QStringList(firstSession)
             << "NEXT" << refusingRecipients(kSender, {dave, erin}, {gone, gone}),
         1,
         "The server refused all 3 recipients; nothing was sent:\n" + carol + ": " + unknown +
             "\n" + dave + ": " + gone + "\n" + erin + ": " + gone,
         {unknown, gone, gone}},
        {"sent to the others at once: one session, no question",
         RefusedRecipients::SendToTheOthers,
         sendingToAccepted(kSender, list, {unknown, "250 ok", "250 ok"}, dataLines),
         0,
         {},
         {unknown, "250 ok", "250 ok"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer pop3(pop3LogIn("bob", "pw-bob", true));
        ScriptedServer smtp(c.script);
        values.pop3Server = pop3.address();
        values.smtpServer = smtp.address();
        ReportLog log;
        TransmissionReports reports = log.reports();
        int questions = 0;
        // Counts before answering yes, so a second question would show as 2. It is also set for
        // the row that must not ask, where the count has to stay 0.
        reports.sendToOthers = [&questions](const QList<RecipientReply>&) {
            ++questions;
            return true;
        };

        const TransmissionOutcome outcome =
            transmitVelkin(SendKind::List, values, false, reports, shortTimeouts(), c.refused);

        ASSERT_TRUE(smtp.waitFinished());
        EXPECT_EQ(smtp.failure(), QString());
        EXPECT_EQ(questions, c.questions);
        // An empty string stands for success, matching the empty failure in the table.
        EXPECT_EQ(outcome.failure ? outcome.failure->text() : QString(), c.failure);
        EXPECT_EQ(log.entries.count(QStringLiteral("pop3 done")), 1);
        QStringList replies;
        for (const RecipientReply& reply : outcome.recipients) replies << reply.reply;
        EXPECT_EQ(replies, c.replies);
        // The sizes must agree before the loop below indexes both lists.
        ASSERT_EQ(outcome.recipients.size(), list.size());
        for (qsizetype i = 0; i < list.size(); ++i) {
            EXPECT_EQ(outcome.recipients[i].address, list[i]);
            EXPECT_EQ(outcome.recipients[i].accepted, c.replies[i].startsWith("250"));
        }
    }
}
