/*
 * Compares the exit code, the messages and the dialogue of the commands, above all to see when a
 * password may travel. A test creates its scripted server first, because the address goes into
 * velkin.ini, then adds what [TLS] should say and starts the child, which reads that file. The
 * fixture starts the child either plainly or with loopback servers passing for distant ones, so
 * that the rules for those can be tried on one machine. The scripts expect a log-in only where one
 * is allowed.
 */
#include <gtest/gtest.h>

#include "core/ProfileFile.h"
#include "core/StoredSettings.h"
#include "core/TlsSection.h"
#include "mail/MailTexts.h"
#include "tests/cli/VelkinProcess.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/SecretForms.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WindowSetFixture.h"

// `velkin send` and `velkin fetch` as child processes against scripted servers: held to what the
// settings file remembers of the servers' TLS, and never trusting a certificate by themselves.
class CommandTls : public DataFolderFixture {
protected:
    void SetUp() override {
        DataFolderFixture::SetUp();
        // A fatal failure in the base class returns from its own SetUp() alone, so without this
        // line the set-up would go on with a half-made fixture.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(TestCertificates::shared().available());
    }

    QString settingsFile() const { return dataFile(QStringLiteral("velkin.ini")); }

    // SMTP and POP3 get different users and passwords, alice with pw-alice and ann with pw-ann, so
    // a log-in with the other protocol's data would be noticed. An empty server string leaves that
    // server out.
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

    // The same with every peer on loopback reading as one beyond it (a preloaded library).
    VelkinRun runFar(const QString& command, const QStringList& arguments = {}) {
        // The preloaded library comes before the sanitizer's runtime in a sanitizer build.
        const QString sanitizerOptions = qEnvironmentVariable("ASAN_OPTIONS");
        // VELKIN_FAR_PEERS_LIBRARY must be a string literal, as it is joined to "LD_PRELOAD=" when
        // compiling. The bus address names a path that does not exist, which keeps the child away
        // from the desktop session's bus.
        return runVelkin(
            QStringList{command, QStringLiteral("--data-dir"), dataDir.path()} + arguments,
            {QStringLiteral("LD_PRELOAD=" VELKIN_FAR_PEERS_LIBRARY),
             QStringLiteral("ASAN_OPTIONS=") + sanitizerOptions +
                 QStringLiteral(":verify_asan_link_order=0"),
             QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/"
                            "velkin-test-bus"),
             QStringLiteral("VELKIN_CHECK_TLS_PORTS=")});
    }
};

TEST_F(CommandTls, ServersRememberedOverTlsAreNotSpokenToInTheClear) {
    // Both servers offer a log-in but no TLS, which is what a server looks like once it has
    // dropped the TLS it had.
    ScriptedServer smtp({"S: 220 scripted ESMTP", "C: *", "S: 250 AUTH LOGIN", "C: Quit"});
    ScriptedServer pop3({"S: +OK ready", "C: CAPA", "S: +OK", "S: USER", "S: .", "C: Quit"});
    saveSettings(smtp.address(), pop3.address());
    // The records go into the file the child will read and are filed under the same addresses as
    // in the settings. They must be there before the first run.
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

// Nothing is trusted, but the server is held to TLS from then on.
TEST_F(CommandTls, ARefusedCertificateIsReportedAndTheServerHeldToTls) {
    const TestCertificates::Identity selfSigned = TestCertificates::shared().selfSigned();
    // The script is the TLS handshake and nothing more: after a refused certificate no SMTP line
    // may follow.
    ScriptedServer smtp({"TLS"}, selfSigned);
    // The prefix asks for TLS from the first byte, so the certificate is judged before any
    // greeting.
    saveSettings("smtps://" + smtp.address(), QString());

    const VelkinRun send =
        run(QStringLiteral("send"), {QStringLiteral("bob@velkin.test"), "--", "hello"});
    EXPECT_NE(send.exitCode, 0);
    EXPECT_TRUE(send.err.contains(
        certificateRefusedText(smtp.address(), QStringLiteral("certificate not trusted"),
                               TestCertificates::sha256Fingerprint(selfSigned))))
        << send.err.toStdString();
    EXPECT_EQ(readTlsRecord(ProfileFile(settingsFile()), smtp.address()),
              (TlsRecord{true, QString(), false}));
}

// A server that lists STLS and then refuses it offers no secure connection: that is no refused
// log-in, and the password was not sent.
TEST_F(CommandTls, ARefusedStlsIsAnUnavailableSecureConnection) {
    // After the -ERR the script takes nothing but "Quit", so falling back to USER in the clear
    // would show up as a failure.
    ScriptedServer pop3({"S: +OK ready", "C: CAPA", "S: +OK", "S: STLS", "S: USER", "S: .",
                         "C: STLS", "S: -ERR not now", "C: Quit"});
    saveSettings(QString(), pop3.address());

    const VelkinRun fetch = run(QStringLiteral("fetch"));
    // A refused log-in ends with 77 in the table further down; 69 keeps this case apart from it.
    // The server's own words must still reach the user.
    EXPECT_EQ(fetch.exitCode, 69) << fetch.err.toStdString();
    EXPECT_TRUE(fetch.err.contains(QStringLiteral("-ERR not now"))) << fetch.err.toStdString();
    ASSERT_TRUE(pop3.waitFinished());
    EXPECT_EQ(pop3.failure(), QString());
}

// The commands never ask: to a server beyond loopback without TLS they send no form of the
// password, and stop with 69 and the line that would allow it; with that line in [TLS] the
// log-in goes. A send without a log-in is not affected. `check` reports the log-in as not tried.
TEST_F(CommandTls, NoPasswordInTheClearBeyondLoopbackWithoutTheLineInTls) {
    // The refusal comes after the Rset exchange, at the point where the log-in would begin. The
    // script for the allowed case shares these first five lines and goes on with "auth LOGIN"
    // instead of "Quit".
    const QStringList smtpStopped = {"S: 220 scripted ESMTP",
                                     "C: *",
                                     "S: 250-scripted\r\n250 AUTH LOGIN PLAIN",
                                     "C: Rset",
                                     "S: 250 ok",
                                     "C: Quit"};
    // The two "C: *" lines after the 334 prompts take the user name and the password without
    // fixing their form. The 535 then refuses them, so the send ends there and no message has to
    // be scripted.
    const QStringList smtpAllowed = {"S: 220 scripted ESMTP",
                                     "C: *",
                                     "S: 250-scripted\r\n250 AUTH LOGIN PLAIN",
                                     "C: Rset",
                                     "S: 250 ok",
                                     "C: auth LOGIN",
                                     "S: 334 VXNlcm5hbWU6",
                                     "C: *",
                                     "S: 334 UGFzc3dvcmQ6",
                                     "C: *",
                                     "S: 535 no",
                                     "C: Quit"};
    // CAPA is refused, so the client learns of no STLS and has no way to TLS on this connection.
    const QStringList pop3Stopped = {"S: +OK ready", "C: CAPA", "S: -ERR", "C: Quit"};
    // The script is over once the extensions are sent, so it has no "Quit" line.
    const QStringList checkStopped = {"S: 220 scripted ESMTP", "C: *",
                                      "S: 250-scripted\r\n250 AUTH LOGIN PLAIN"};
    struct Row {
        const char* name;
        QString command;
        QStringList script;
        bool pop3;
        bool allowed;  // the line "Host <server>=CLEAR" stands in [TLS]
        int exitCode;
        // Whether the refusal text must appear; false means that it must be absent.
        bool refusedText;
    };
    const std::vector<Row> rows = {
        {"send: stopped", "send", smtpStopped, false, false, 69, true},
        {"send: allowed, the log-in goes (and is refused here)", "send", smtpAllowed, false, true,
         77, false},
        {"fetch: stopped", "fetch", pop3Stopped, true, false, 69, true},
        {"check: log-in not tried", "check", checkStopped, false, false, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedServer server(row.script);
        saveSettings(row.pop3 ? QString() : server.address(),
                     row.pop3 ? server.address() : QString());
        ProfileFile file(settingsFile());
        file.writeString(QStringLiteral("TLS"), "Host " + server.address(),
                         row.allowed ? QStringLiteral("CLEAR") : QString());
        const QStringList arguments =
            row.command == QLatin1String("send")
                ? QStringList{QStringLiteral("bob@velkin.test"), "--", "hi"}
                : QStringList{};

        const VelkinRun result = runFar(row.command, arguments);

        // For the same held-back log-in, send and fetch stop with 69, while check has merely
        // reported it and ends with 0.
        EXPECT_EQ(result.exitCode, row.exitCode) << result.err.toStdString();
        const QString refused = clearLogInRefusedText(server.address());
        // The commands differ in where they print the text, so both outputs are searched together.
        // Comparing with `refusedText` also demands its absence where the log-in is allowed.
        EXPECT_EQ((result.err + result.out).contains(refused), row.refusedText)
            << result.err.toStdString() << result.out.toStdString();
        ASSERT_TRUE(server.waitFinished());
        EXPECT_EQ(server.failure(), QString());
        // The allowed row does send the password, so it is left out. For the others the helper
        // returns the offending line, or an empty string if there is none, so a failure prints the
        // line itself.
        if (!row.allowed) {
            const QString user = row.pop3 ? QStringLiteral("ann") : QStringLiteral("alice");
            const QString password =
                row.pop3 ? QStringLiteral("pw-ann") : QStringLiteral("pw-alice");
            EXPECT_EQ(lineHoldingPassword(server.received(), user, password), QString());
        }
    }
}

TEST_F(CommandTls, ASendWithoutLogInBeyondLoopbackIsNotAffected) {
    // The 554 after "Data" ends the send on purpose, so no message text has to be scripted. The
    // exit code is not compared; what counts is that the dialogue got this far without a log-in.
    ScriptedServer smtp({"S: 220 scripted ESMTP", "C: *", "S: 250 scripted", "C: Rset", "S: 250 ok",
                         "C: Mail from:<alice@velkin.test>", "S: 250 ok",
                         "C: RCPT to:<bob@velkin.test>", "S: 250 ok", "C: Data",
                         "S: 554 enough seen", "C: Quit"});
    saveSettings(smtp.address(), QString());
    ProfileFile file(settingsFile());
    // Reads the saved settings back and changes the access alone. The user name and password stay
    // in the file, so it is the access setting that keeps the log-in away.
    StoredSettings settings = readSettings(file);
    settings.mail.smtpAccess = int(SmtpAccess::Free);
    writeSettings(file, settings);

    const VelkinRun send =
        runFar(QStringLiteral("send"), {QStringLiteral("bob@velkin.test"), "--", "hi"});
    EXPECT_FALSE(send.err.contains(clearLogInRefusedText(smtp.address())))
        << send.err.toStdString();
    ASSERT_TRUE(smtp.waitFinished());
    // Reaching "Data" shows that the sender and recipient went through, so the rule about clear
    // log-ins did not stop the send.
    EXPECT_TRUE(smtp.received().contains(QStringLiteral("Data")));
}
