#include <gtest/gtest.h>

#include "core/ProfileFile.h"
#include "core/StoredSettings.h"
#include "core/TlsSection.h"
#include "mail/MailTexts.h"
#include "tests/cli/VelkinProcess.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WindowSetFixture.h"

// `velkin send` and `velkin fetch` as child processes against scripted servers: held to what the
// settings file remembers of the servers' TLS, and never trusting a certificate by themselves.
class CommandTls : public DataFolderFixture {
protected:
    void SetUp() override {
        DataFolderFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(TestCertificates::shared().available());
    }

    QString settingsFile() const { return dataFile(QStringLiteral("velkin.ini")); }

    void saveSettings(const QString& smtpServer, const QString& pop3Server) {
        StoredSettings settings;
        settings.mail.senderAddress = QStringLiteral("alice@velkin.test");
        settings.mail.smtpServer = smtpServer;
        settings.mail.smtpAccess = int(SmtpAccess::Login);
        settings.mail.smtpUser = QStringLiteral("alice");
        settings.mail.smtpPassword = QStringLiteral("pw-alice");
        settings.mail.pop3Server = pop3Server;
        settings.mail.pop3User = QStringLiteral("ann");
        settings.mail.pop3Password = QStringLiteral("pw-ann");
        ProfileFile file(settingsFile());
        writeSettings(file, settings);
    }

    VelkinRun run(const QString& command, const QStringList& arguments = {}) {
        return runVelkin(QStringList{command, QStringLiteral("--data-dir"), dataDir.path()} +
                         arguments);
    }
};

TEST_F(CommandTls, ServersRememberedOverTlsAreNotSpokenToInTheClear) {
    ScriptedServer smtp({"S: 220 scripted ESMTP", "C: *", "S: 250 AUTH LOGIN", "C: Quit"});
    ScriptedServer pop3({"S: +OK ready", "C: CAPA", "S: +OK", "S: USER", "S: .", "C: Quit"});
    saveSettings(smtp.address(), pop3.address());
    ProfileFile file(settingsFile());
    rememberTls(file, smtp.address());
    rememberTls(file, pop3.address());

    const VelkinRun send =
        run(QStringLiteral("send"), {QStringLiteral("bob@velkin.test"), "--", "hello"});
    EXPECT_NE(send.exitCode, 0);
    EXPECT_TRUE(send.err.contains(tlsRequiredText(smtp.address(), "it no longer offers it")))
        << send.err.toStdString();
    const VelkinRun fetch = run(QStringLiteral("fetch"));
    EXPECT_NE(fetch.exitCode, 0);
    EXPECT_TRUE(fetch.err.contains(tlsRequiredText(pop3.address(), "it no longer offers it")))
        << fetch.err.toStdString();

    // The scripts take no log-in line.
    ASSERT_TRUE(smtp.waitFinished());
    ASSERT_TRUE(pop3.waitFinished());
    EXPECT_EQ(smtp.failure(), QString());
    EXPECT_EQ(pop3.failure(), QString());
}

TEST_F(CommandTls, ARefusedCertificateIsReportedAndNothingIsStored) {
    const TestCertificates::Identity selfSigned = TestCertificates::shared().selfSigned();
    ScriptedServer smtp({"TLS"}, selfSigned);
    saveSettings("smtps://" + smtp.address(), QString());
    const QByteArray before = readFile(settingsFile());

    const VelkinRun send =
        run(QStringLiteral("send"), {QStringLiteral("bob@velkin.test"), "--", "hello"});
    EXPECT_NE(send.exitCode, 0);
    EXPECT_TRUE(send.err.contains(
        certificateRefusedText(smtp.address(), QStringLiteral("certificate not trusted"),
                               TestCertificates::sha256Fingerprint(selfSigned))))
        << send.err.toStdString();
    EXPECT_EQ(readFile(settingsFile()), before);
}

// A server that lists STLS and then refuses it offers no secure connection: that is no refused
// log-in, and the password was not sent.
TEST_F(CommandTls, ARefusedStlsIsAnUnavailableSecureConnection) {
    ScriptedServer pop3({"S: +OK ready", "C: CAPA", "S: +OK", "S: STLS", "S: USER", "S: .",
                         "C: STLS", "S: -ERR not now", "C: Quit"});
    saveSettings(QString(), pop3.address());

    const VelkinRun fetch = run(QStringLiteral("fetch"));
    EXPECT_EQ(fetch.exitCode, 69) << fetch.err.toStdString();
    EXPECT_TRUE(fetch.err.contains(QStringLiteral("-ERR not now"))) << fetch.err.toStdString();
    ASSERT_TRUE(pop3.waitFinished());
    EXPECT_EQ(pop3.failure(), QString());
}
