/*
 * Checks when a mail server's certificate or lack of TLS makes the composer ask the user or
 * refuse, and what it remembers. A test scripts one or more connections in a ScriptedServer,
 * parted by "NEXT", then clicks Send and compares the questions, errors and messages the fake
 * collected. The "TLS" section of the settings file links one send to the next: its line for the
 * server holds "TLS", a certificate fingerprint or "CLEAR", and later sends act on it. The order
 * of the sends in a test must therefore match the order of the script.
 */
#include <QCheckBox>
#include <QPushButton>

#include "core/ProfileFile.h"
#include "mail/MailTexts.h"
#include "tests/composer/ComposerWindows.h"
#include "tests/sending/SendScripts.h"
#include "tests/support/FarTransport.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/SecretForms.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestFiles.h"

using namespace sendscripts;

namespace {

const QString kNotTrusted = QStringLiteral("certificate not trusted");

// Sends from the composer's "> &Send" to scripted TLS servers, with the settings file of the
// data folder keeping what the program learns of them.
class ComposerTls : public ComposerWindows {
protected:
    void SetUp() override {
        ComposerWindows::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(certificates().available()) << certificates().whyUnavailable().toStdString();
        paths::setCurrentSettingsFile(dataFile(QStringLiteral("velkin.ini")));
        form->setTransportFactory([] { return makeSocketTransport(3'000); });
        // With the general confirmation off, fake.confirmations holds only the questions about
        // certificates and clear log-ins.
        control<QCheckBox>(settingsDialog(), "confirmBox")->setChecked(false);
        control<QLineEdit>(form, "velkinText")->setText(QStringLiteral("hello"));
        control<QLineEdit>(form, "addressField")->setText(QStringLiteral("bob@velkin.test"));
    }

    static const TestCertificates& certificates() { return TestCertificates::shared(); }

    void send() { QTest::mouseClick(control<QPushButton>(form, "sendButton"), Qt::LeftButton); }

    // The server side of one accepted send after the greeting.
    QStringList acceptedSend() const {
        // The recipients and hideSig keep their defaults, which fits a plain send to one address.
        // The text, address and sender must be final before the call, as the line count comes from
        // them.
        SendValues values;
        values.text = control<QLineEdit>(form, "velkinText")->text();
        values.address = control<QLineEdit>(form, "addressField")->text();
        values.senderAddress = control<QLineEdit>(settingsDialog(), "senderAddressField")->text();
        values.charset = control<QComboBox>(settingsDialog(), "charsetList")->currentText();
        return acceptingSmtp(values.senderAddress, {values.address},
                             dataLineCount(values, SendKind::OneAddress));
    }

    // The value of the server's line in the section "TLS", empty when there is none.
    QString tlsLine(const QString& endpoint) const {
        return ProfileFile(paths::currentSettingsFile())
            .readString(QStringLiteral("TLS"), "Host " + endpoint, QString());
    }
};

}  // namespace

// Three sends make four connections: the second is refused, asks, stores the answer and connects
// again within the same click.
TEST_F(ComposerTls, ARefusedCertificateIsAskedAboutThenTrustedAndAcceptedFromThenOn) {
    const TestCertificates::Identity selfSigned = certificates().selfSigned();
    const QString fingerprint = TestCertificates::sha256Fingerprint(selfSigned);
    // Refused (no), refused (yes) and accepted at once, accepted on the next send.
    ScriptedServer server(QStringList{"TLS", "NEXT", "TLS", "NEXT", "TLS"}
                              << acceptedSend() << "NEXT"
                              << "TLS" << acceptedSend(),
                          selfSigned);
    const QString endpoint = server.address();
    control<QLineEdit>(settingsDialog(), "smtpServerField")->setText("smtps://" + endpoint);
    const QString question = trustQuestionText(endpoint, kNotTrusted, fingerprint);

    fake.confirmAnswers = {false};
    send();
    EXPECT_EQ(fake.confirmations, QStringList{question});
    EXPECT_EQ(fake.errors, QStringList{certificateRefusedText(endpoint, kNotTrusted, fingerprint)});
    // Nothing trusted, but the server is held to TLS from then on.
    EXPECT_EQ(tlsLine(endpoint), QStringLiteral("TLS"));

    fake.confirmations.clear();
    fake.errors.clear();
    fake.confirmAnswers = {true};
    send();
    EXPECT_EQ(fake.confirmations, QStringList{question});
    EXPECT_EQ(fake.errors, QStringList());
    EXPECT_EQ(fake.messages, QStringList{QStringLiteral("Velkin sent!")});
    EXPECT_EQ(tlsLine(endpoint), fingerprint);

    fake.confirmations.clear();
    send();
    EXPECT_EQ(fake.confirmations, QStringList());
    EXPECT_EQ(fake.errors, QStringList());
    EXPECT_EQ(fake.messages.size(), 2);
    ASSERT_TRUE(server.waitFinished());
    EXPECT_EQ(server.failure(), QString());
    EXPECT_TRUE(form->isEnabled());
}

TEST_F(ComposerTls, AnotherRefusedCertificateForATrustedServerIsRefusedWithoutAQuestion) {
    const TestCertificates::Identity other = certificates().otherSelfSigned();
    ScriptedServer server({"TLS"}, other);
    const QString endpoint = server.address();
    const QString trusted = TestCertificates::sha256Fingerprint(certificates().selfSigned());
    // Puts one certificate's fingerprint on record for this very endpoint while the server shows
    // another. The port is known only once the server runs, so the file is written after it is
    // created.
    writeFile(paths::currentSettingsFile(),
              "[TLS]\r\nHost " + endpoint.toUtf8() + "=" + trusted.toUtf8() + "\r\n");
    // Kept byte for byte, to show that the refusal neither replaces the stored fingerprint nor
    // touches the rest of the file.
    const QByteArray before = readFile(paths::currentSettingsFile());
    control<QLineEdit>(settingsDialog(), "smtpServerField")->setText("smtps://" + endpoint);

    send();
    ASSERT_TRUE(server.waitFinished());
    EXPECT_EQ(fake.confirmations, QStringList());
    EXPECT_EQ(fake.errors, QStringList{certificateChangedText(
                               endpoint, kNotTrusted, TestCertificates::sha256Fingerprint(other))});
    EXPECT_EQ(fake.messages, QStringList());
    EXPECT_EQ(readFile(paths::currentSettingsFile()), before);
}

// The private authority stands in for the system's through the TLS library's own variable.
class ComposerStartTls : public ComposerTls {
protected:
    void SetUp() override {
        ComposerTls::SetUp();
        if (HasFatalFailure()) return;
        // The variable holds for the whole process, so TearDown removes it again lest later tests
        // trust this authority.
        qputenv("SSL_CERT_FILE", certificates().authorityFile().toLocal8Bit());
    }
    void TearDown() override {
        qunsetenv("SSL_CERT_FILE");
        ComposerTls::TearDown();
    }
};

TEST_F(ComposerStartTls, AServerReachedOverTlsThatStopsOfferingItGetsNoPassword) {
    // A log-in after STARTTLS, then the same server without it, then again once the user
    // deleted its line as the error says.
    const QStringList greeting = {"S: 220 scripted ESMTP", "C: *"};
    const QStringList logIn = {"C: Rset",
                               "S: 250 ok",
                               "C: auth LOGIN",
                               "S: 334 VXNlcm5hbWU6",
                               "C: Ym9i",  // bob
                               "S: 334 UGFzc3dvcmQ6",
                               "C: cHctYm9i",  // pw-bob
                               "S: 235 welcome"};
    QStringList afterLogIn = acceptedSend();
    // Five entries go: the greeting, the client's hello, the reply to it, Rset and its 250. Left
    // in, they would be expected a second time in mid-session.
    afterLogIn.erase(afterLogIn.begin(), afterLogIn.begin() + 5);  // the greeting and the reset
    QStringList script;
    // After "TLS" the client has to introduce itself again ("C: *"), and the new reply offers AUTH
    // but no longer STARTTLS, as SMTP requires on an encrypted channel.
    script << greeting << "S: 250-scripted"
           << "S: 250-AUTH LOGIN"
           << "S: 250 STARTTLS"
           << "C: STARTTLS"
           << "S: 220 go ahead"
           << "TLS"
           << "C: *"
           << "S: 250-scripted"
           << "S: 250 AUTH LOGIN" << logIn << afterLogIn;
    // The same server without STARTTLS. The client has to leave with Quit at once; an auth command
    // would break the script and show up in failure().
    script << "NEXT" << greeting << "S: 250-scripted"
           << "S: 250 AUTH LOGIN"
           << "C: Quit";
    script << "NEXT" << greeting << "S: 250-scripted"
           << "S: 250 AUTH LOGIN" << logIn << afterLogIn;
    ScriptedServer server(script, certificates().server());
    const QString endpoint = server.address();
    control<QLineEdit>(settingsDialog(), "smtpServerField")->setText(endpoint);
    control<QComboBox>(settingsDialog(), "smtpAccessList")->setCurrentIndex(1);
    control<QLineEdit>(settingsDialog(), "smtpUserField")->setText(QStringLiteral("bob"));
    control<QLineEdit>(settingsDialog(), "smtpPasswordField")->setText(QStringLiteral("pw-bob"));

    send();
    EXPECT_EQ(fake.errors, QStringList());
    EXPECT_EQ(tlsLine(endpoint), QStringLiteral("TLS"));

    // The script takes nothing but the greeting and the farewell from this session.
    send();
    EXPECT_EQ(fake.errors, QStringList{tlsRequiredText(endpoint, "it no longer offers it")});

    // With the record gone the server counts as new, and the log-in goes through without TLS.
    writeFile(paths::currentSettingsFile(), "");
    fake.errors.clear();
    send();
    EXPECT_EQ(fake.errors, QStringList());
    EXPECT_EQ(fake.messages.size(), 2);
    ASSERT_TRUE(server.waitFinished());
    EXPECT_EQ(server.failure(), QString());
    // The password line came twice, in the first and third sessions, so the second did not get it.
    EXPECT_EQ(server.received().count(QStringLiteral("cHctYm9i")), 2);
}

// A server beyond loopback without TLS: the composer asks once per server; on no nothing secret
// is sent, on yes the consent is stored and the send runs once more; later sends do not ask.
TEST_F(ComposerTls, APasswordGoesInTheClearBeyondLoopbackOnlyAfterTheUserAllowedIt) {
    form->setTransportFactory([] { return std::make_unique<FarTransport>(3'000); });
    // The client hears both the offer and the answer to its reset before it decides on the log-in,
    // so a refused session ends with Quit right after these five entries.
    const QStringList offer = {"S: 220 scripted ESMTP", "C: *",
                               "S: 250-scripted\r\n250 AUTH LOGIN PLAIN", "C: Rset", "S: 250 ok"};
    const QStringList logIn = {"C: auth LOGIN",       "S: 334 VXNlcm5hbWU6", "C: Ym9i",
                               "S: 334 UGFzc3dvcmQ6", "C: cHctYm9i",         "S: 235 welcome"};
    QStringList afterLogIn = acceptedSend();
    afterLogIn.erase(afterLogIn.begin(), afterLogIn.begin() + 5);  // the greeting and the reset
    // Refused; refused then allowed and sent; sent without a question.
    ScriptedServer server(offer + QStringList{"C: Quit", "NEXT"} + offer +
                          QStringList{"C: Quit", "NEXT"} + offer + logIn + afterLogIn +
                          QStringList{"NEXT"} + offer + logIn + afterLogIn);
    // Four sessions for three sends: the second send ends one with Quit, asks, and opens another
    // to log in and send.
    const QString endpoint = server.address();
    control<QLineEdit>(settingsDialog(), "smtpServerField")->setText(endpoint);
    control<QComboBox>(settingsDialog(), "smtpAccessList")->setCurrentIndex(1);
    control<QLineEdit>(settingsDialog(), "smtpUserField")->setText(QStringLiteral("bob"));
    control<QLineEdit>(settingsDialog(), "smtpPasswordField")->setText(QStringLiteral("pw-bob"));
    const QString question = clearLogInQuestionText(endpoint);

    fake.confirmAnswers = {false};
    send();
    EXPECT_EQ(fake.confirmations, QStringList{question});
    EXPECT_EQ(fake.errors, QStringList{clearLogInRefusedText(endpoint)});
    EXPECT_EQ(fake.messages, QStringList());
    // A no leaves no trace in the file, so the next send has to ask again. A refused certificate
    // differs here, as it leaves "TLS" behind.
    EXPECT_EQ(tlsLine(endpoint), QString());

    fake.confirmations.clear();
    fake.errors.clear();
    fake.confirmAnswers = {true};
    send();
    EXPECT_EQ(fake.confirmations, QStringList{question});
    EXPECT_EQ(fake.errors, QStringList());
    EXPECT_EQ(fake.messages, QStringList{QStringLiteral("Velkin sent!")});
    // The consent is stored per server as "CLEAR", and it is why the third send logs in unasked.
    EXPECT_EQ(tlsLine(endpoint), QStringLiteral("CLEAR"));

    fake.confirmations.clear();
    send();
    EXPECT_EQ(fake.confirmations, QStringList());
    EXPECT_EQ(fake.errors, QStringList());
    EXPECT_EQ(fake.messages.size(), 2);
    ASSERT_TRUE(server.waitFinished());
    EXPECT_EQ(server.failure(), QString());
    const QStringList received = server.received();
    // Everything before the first auth command covers both refused sessions and the start of the
    // third. Should no log-in have happened, indexOf gives -1 and mid then returns the whole list,
    // so the search still covers all lines.
    const qsizetype firstLogIn = received.indexOf(QStringLiteral("auth LOGIN"));
    EXPECT_EQ(lineHoldingPassword(received.mid(0, firstLogIn), QStringLiteral("bob"),
                                  QStringLiteral("pw-bob")),
              QString());
    EXPECT_EQ(received.count(QStringLiteral("cHctYm9i")), 2);
}
