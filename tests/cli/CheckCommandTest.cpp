/*
 * Checks the exit code and the text or JSON report of the check, and with scripted servers also
 * the dialogue it holds. The CheckCommand tests first write velkin.ini into the test's data folder
 * and then start the child, which takes its servers and passwords from there. The helper that
 * starts the child also searches its output for passwords. The two ServerCheck tests call the
 * checking functions in this process instead and hand them the ports to try.
 */
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "cli/CheckAdvice.h"
#include "cli/ServerCheck.h"
#include "core/MailSettings.h"
#include "core/ProfileFile.h"
#include "core/StoredSettings.h"
#include "mail/MailTexts.h"
#include "mail/TlsMemory.h"
#include "tests/cli/VelkinProcess.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/MailServers.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/WindowSetFixture.h"

namespace {

// Sender address, SMTP user and POP3 user at once, so one password from MailServers serves both
// protocols.
const QString kAlice = QStringLiteral("alice@velkin.test");
const QString kWrongPassword = QStringLiteral("not-the-password");

// The indentation is kept, so a comparison with a whole line must include its two leading spaces.
QStringList linesOf(const QString& text) {
    return text.split(QLatin1Char('\n'));
}

// Output that is not a JSON object gives an empty object here. Lookups in it then yield undefined
// values, which fail the expectations without a crash.
QJsonObject jsonOf(const VelkinRun& run) {
    return QJsonDocument::fromJson(run.out.toUtf8()).object();
}

}  // namespace

// `velkin check` run as a child process against the private servers and scripted ones.
class CheckCommand : public DataFolderFixture {
protected:
    // An empty server string leaves that server out of the settings, while both passwords are
    // written in any case. SMTP access is set to Login, so a check has a log-in to try wherever
    // the server allows it. Calling this again replaces the values in the same file, which the
    // loops over cases rely on.
    void writeSettingsFile(const QString& smtpServer, const QString& pop3Server,
                           const QString& smtpPassword, const QString& pop3Password) {
        StoredSettings settings;
        settings.mail.senderAddress = kAlice;
        settings.mail.smtpServer = smtpServer;
        settings.mail.smtpAccess = int(SmtpAccess::Login);
        settings.mail.smtpUser = kAlice;
        settings.mail.smtpPassword = smtpPassword;
        settings.mail.pop3Server = pop3Server;
        settings.mail.pop3User = kAlice;
        settings.mail.pop3Password = pop3Password;
        ProfileFile file(dataFile(QStringLiteral("velkin.ini")));
        writeSettings(file, settings);
    }

    // The SMTP server is taken from `servers`, but the POP3 address is the caller's choice: the
    // clear port, the POP3S port, or an empty string for none.
    void useServers(const MailServers& servers, const QString& pop3Server) {
        const QString password = MailServers::password(kAlice);
        writeSettingsFile(servers.smtpAddress(), pop3Server, password, password);
    }

    // The TLS ports tried are the closed port's unless `environment` names others: the check
    // never reaches a mail service of the machine.
    VelkinRun check(const QStringList& arguments = {}, const QStringList& environment = {}) {
        // The default port list stands before the caller's variables, so that a
        // VELKIN_CHECK_TLS_PORTS among those can take its place.
        const VelkinRun run = runVelkin(
            QStringList{QStringLiteral("check"), QStringLiteral("--data-dir"), dataDir.path()} +
                arguments,
            QStringList{QStringLiteral("VELKIN_CHECK_TLS_PORTS=%1").arg(closed.port())} +
                environment);
        // Done after every run, so each test that comes through here also shows that these two
        // passwords reach neither the report nor the error output, whatever the test itself is
        // about.
        for (const QString& password : {MailServers::password(kAlice), kWrongPassword}) {
            EXPECT_FALSE(run.out.contains(password)) << run.out.toStdString();
            EXPECT_FALSE(run.err.contains(password)) << run.err.toStdString();
        }
        return run;
    }

    // Serves twice: as the TLS port that check() offers by default, and as the server that does
    // not answer in ExitStatusTellsWhatFailed.
    ClosedPort closed;

    // The private authority, trusted by the child's TLS library as a system one would be.
    static QStringList trustingTestAuthority() {
        // OpenSSL reads its default authorities from the file this variable names. It is set for
        // the child alone, so a test that leaves it out runs with the test authority unknown.
        return {QStringLiteral("SSL_CERT_FILE=") + TestCertificates::shared().authorityFile()};
    }
};

TEST_F(CheckCommand, ReportsWhatTheClearServersOfferAndThatTheLogInsWork) {
    MailServers& servers = MailServers::shared();
    if (!servers.available()) GTEST_SKIP() << servers.whyUnavailable().toStdString();
    useServers(servers, servers.pop3Address());

    const VelkinRun run = check();
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString() << run.out.toStdString();
    const QStringList lines = linesOf(run.out);
    // The report is one text with the SMTP part first. Cutting it at the POP3 heading keeps a line
    // of one server from satisfying an expectation about the other.
    const qsizetype pop3 = lines.indexOf(QStringLiteral("POP3 server ") + servers.pop3Address());
    // One comparison covers two failures: the index is -1 when the POP3 heading is missing and 0
    // when nothing stands before it. With -1, mid(0, -1) would return all lines and the split
    // would mean nothing.
    ASSERT_GT(pop3, 0) << run.out.toStdString();
    const QStringList smtpLines = lines.mid(0, pop3);
    const QStringList pop3Lines = lines.mid(pop3);

    // value() gives an empty string beyond the end of the list, so a report that is too short
    // fails the expectation instead of reading out of range.
    EXPECT_EQ(smtpLines.value(0), QStringLiteral("SMTP server ") + servers.smtpAddress());
    EXPECT_TRUE(smtpLines.value(1).startsWith(QStringLiteral("  greeting: 220 ")));
    // The size limit and the full list of mechanisms are left open. What is fixed is that SIZE
    // comes first and that PIPELINING stands directly before AUTH.
    const QString extensions = smtpLines.value(2);
    EXPECT_TRUE(extensions.startsWith(QStringLiteral("  extensions: SIZE ")));
    EXPECT_TRUE(extensions.contains(QStringLiteral(", PIPELINING, AUTH ")));
    EXPECT_TRUE(extensions.contains(QStringLiteral("LOGIN")));
    EXPECT_TRUE(smtpLines.contains(QStringLiteral("  not offered: STARTTLS")));
    EXPECT_TRUE(smtpLines.contains(QStringLiteral("  TLS: none")));
    EXPECT_TRUE(smtpLines.contains(QStringLiteral("  log-in: accepted (AUTH LOGIN)")));
    EXPECT_TRUE(
        smtpLines.contains(QStringLiteral("  Velkin would: speak in the clear, log in with AUTH "
                                          "LOGIN, send the envelope pipelined")));

    EXPECT_TRUE(pop3Lines.value(1).startsWith(QStringLiteral("  greeting: +OK")));
    // The SASL line Dovecot lists, which the log-in by password does not need.
    EXPECT_EQ(pop3Lines.value(2),
              QStringLiteral("  CAPA: TOP, PIPELINING, UIDL, SASL PLAIN LOGIN"));
    EXPECT_EQ(pop3Lines.value(3), QStringLiteral("  not offered: STLS"));
    EXPECT_TRUE(pop3Lines.contains(QStringLiteral("  log-in: accepted")));
    // The number of messages in the mailbox is left open by the pattern, but exactly one line must
    // match it.
    EXPECT_EQ(pop3Lines
                  .filter(QRegularExpression(
                      "^  unique ids: unique \\(\\d+ message\\(s\\)\\): only new messages "
                      "are read$"))
                  .size(),
              1)
        << run.out.toStdString();
    EXPECT_TRUE(pop3Lines.contains(QStringLiteral(
        "  Velkin would: speak in the clear, log in with USER and PASS, read the headers "
        "pipelined")));
    // Without TLS each server gets one piece of advice about it; nothing else is missing.
    EXPECT_EQ(smtpLines.filter(QStringLiteral("  recommendation: ")),
              QStringList{QStringLiteral("  recommendation: the server offers no TLS on %1: the "
                                         "password and the velkins cross the network in the clear")
                              .arg(servers.smtpAddress())});
    // The same advice as for SMTP but for what crosses the network: headers here, since that is
    // what Velkin reads over POP3.
    EXPECT_EQ(pop3Lines.filter(QStringLiteral("  recommendation: ")),
              QStringList{QStringLiteral("  recommendation: the server offers no TLS on %1: the "
                                         "password and the headers cross the network in the clear")
                              .arg(servers.pop3Address())});
}

// The ports tried for TLS are the test server's here: the advice names the one that gives it.
TEST_F(CheckCommand, AdviceNamesTheTlsPortTriedOnTheSameHost) {
    MailServers& clear = MailServers::shared();
    MailServers& secure = MailServers::sharedTls();
    if (!clear.available() || !secure.available())
        GTEST_SKIP() << (clear.whyUnavailable() + secure.whyUnavailable()).toStdString();
    // No POP3 server is set, which costs a recommendation but not the exit code: the run must
    // still end with 0.
    useServers(clear, QString());
    const QString port = secure.smtpAddress().section(QLatin1Char(':'), -1);
    // `+` binds tighter than `<<`, so the port joins the variable's text before the whole is
    // appended as one list entry. The child then tries the TLS server's port in place of the
    // closed one.
    const VelkinRun run =
        check({}, trustingTestAuthority() << QStringLiteral("VELKIN_CHECK_TLS_PORTS=") + port);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString() << run.out.toStdString();
    EXPECT_TRUE(linesOf(run.out).contains(
        QStringLiteral("  recommendation: the server offers STARTTLS on %1; set the SMTP server "
                       "to 127.0.0.1:%1")
            .arg(port)))
        << run.out.toStdString();
}

TEST_F(CheckCommand, ReportsTheTlsOfEachServerAndItsCertificate) {
    MailServers& servers = MailServers::sharedTls();
    if (!servers.available()) GTEST_SKIP() << servers.whyUnavailable().toStdString();
    // The two addresses bring both ways into TLS into one run: the SMTP port starts in the clear
    // and is upgraded by STARTTLS, while the POP3S port speaks TLS from the first byte.
    useServers(servers, servers.pop3sAddress());
    // Worked out here from the certificate itself, so a match below shows that the report
    // describes the certificate the server really presented.
    const QString fingerprint =
        TestCertificates::sha256Fingerprint(TestCertificates::shared().server());
    // Taken before the child starts; the range for the expiry below is measured from this moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();

    const VelkinRun run =
        check({QStringLiteral("--format"), QStringLiteral("json")}, trustingTestAuthority());
    // The report has to be there before its fields mean anything, so a failed run ends the test
    // here.
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString() << run.out.toStdString();
    const QJsonObject smtp = jsonOf(run)["smtp"].toObject();
    const QJsonObject pop3 = jsonOf(run)["pop3"].toObject();
    ASSERT_FALSE(smtp.isEmpty()) << run.out.toStdString();

    EXPECT_EQ(smtp["offers"]["starttls"], true);
    EXPECT_EQ(smtp["offers"]["pipelining"], true);
    EXPECT_TRUE(smtp["offers"]["auth"].toArray().contains(QStringLiteral("LOGIN")));
    EXPECT_GT(smtp["offers"]["size"].toInteger(), 0);
    EXPECT_EQ(smtp["tls"]["start"], QStringLiteral("STARTTLS"));
    EXPECT_EQ(smtp["login"]["result"], QStringLiteral("accepted"));
    EXPECT_EQ(pop3["tls"]["start"], QStringLiteral("implicit"));
    EXPECT_EQ(pop3["login"]["result"], QStringLiteral("accepted"));
    EXPECT_EQ(pop3["uniqueIds"]["offered"], true);
    EXPECT_EQ(pop3["uniqueIds"]["unique"], true);
    EXPECT_EQ(pop3["uniqueIds"]["withoutOwnId"], 0);
    for (const QString& key :
         {QStringLiteral("top"), QStringLiteral("pipelining"), QStringLiteral("uidl")})
        EXPECT_EQ(pop3["offers"][key], true) << key.toStdString();
    // Both servers present the same certificate, so one set of expectations serves for the two
    // parts of the report.
    for (const QJsonObject& server : {smtp, pop3}) {
        const QJsonObject tls = server["tls"].toObject();
        EXPECT_TRUE(tls["version"].toString().startsWith(QStringLiteral("TLSv1.")));
        EXPECT_EQ(tls["subject"], QStringLiteral("CN=server"));
        EXPECT_EQ(tls["issuer"], QStringLiteral("CN=Velkin test authority"));
        EXPECT_EQ(tls["fingerprint"], fingerprint);
        // The test authority signs for 30 days.
        const QDateTime expires = QDateTime::fromString(tls["expires"].toString(), Qt::ISODate);
        // A day of room on either side allows for a certificate made somewhat before `now`. Signed
        // an hour earlier, it runs out after 29 days and 23 hours, which lies between the bounds
        // of 29 and 31.
        EXPECT_GT(expires, now.addDays(29)) << tls["expires"].toString().toStdString();
        EXPECT_LT(expires, now.addDays(31)) << tls["expires"].toString().toStdString();
        // With TLS in use, a trusted certificate and an accepted log-in, nothing is left to
        // advise.
        EXPECT_EQ(server["recommendations"].toArray().size(), 0);
    }

    // The plain POP3 port of the same servers offers STLS, and the check takes it; that port is
    // not the one of the settings, so it gets no log-in.
    const VelkinRun upgraded = check({QStringLiteral("--pop3"), servers.pop3Address(),
                                      QStringLiteral("--format"), QStringLiteral("json")},
                                     trustingTestAuthority());
    ASSERT_EQ(upgraded.exitCode, 0) << upgraded.out.toStdString();
    const QJsonObject stls = jsonOf(upgraded)["pop3"].toObject();
    EXPECT_EQ(stls["tls"]["start"], QStringLiteral("STLS"));
    EXPECT_EQ(stls["offers"]["stls"], true);
    EXPECT_EQ(stls["login"]["result"], QStringLiteral("not tried"));
}

TEST_F(CheckCommand, RefusedCertificateIsReportedWithItsFingerprint) {
    MailServers& servers = MailServers::sharedTls();
    if (!servers.available()) GTEST_SKIP() << servers.whyUnavailable().toStdString();
    useServers(servers, servers.pop3sAddress());
    const QString fingerprint =
        TestCertificates::sha256Fingerprint(TestCertificates::shared().server());

    // The private authority is not trusted: nothing gets past the certificate.
    const VelkinRun run = check({QStringLiteral("--smtp"), servers.smtpsAddress()});
    EXPECT_EQ(run.exitCode, 69) << run.out.toStdString();
    const QStringList lines = linesOf(run.out);
    // `--smtp` replaces the SMTP server alone. The POP3 server of the settings is still checked
    // and presents a certificate from the same authority, hence two failures and two
    // recommendations.
    EXPECT_EQ(lines.filter(QStringLiteral("  failed: ")).size(), 2) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(fingerprint)) << run.out.toStdString();
    EXPECT_EQ(lines
                  .filter(QStringLiteral("  recommendation: Velkin refuses the server's "
                                         "certificate (certificate not trusted)"))
                  .size(),
              2)
        << run.out.toStdString();
    // The report has no log-in line at all, not even one saying that it was not tried: the check
    // of both servers ends at the certificate.
    EXPECT_TRUE(lines.filter(QStringLiteral("log-in")).isEmpty());
}

TEST_F(CheckCommand, ExitStatusTellsWhatFailed) {
    MailServers& servers = MailServers::shared();
    if (!servers.available()) GTEST_SKIP() << servers.whyUnavailable().toStdString();
    const QString password = MailServers::password(kAlice);
    // An empty server means none in the settings, and an empty `expectedLine` means that the exit
    // code alone is compared.
    struct Case {
        const char* name;
        QString smtpServer;
        QString pop3Server;
        QString smtpPassword;
        QString pop3Password;
        int exitCode;
        QString expectedLine;
    };
    // One refused log-in decides the exit code even when the other server accepts its password: 77
    // in both of the first two rows. A server that does not answer gives 69, and settings without
    // any server give 78. A missing POP3 server beside a working SMTP one still ends with 0.
    const Case cases[] = {
        {"wrong SMTP password", servers.smtpAddress(), servers.pop3Address(), kWrongPassword,
         password, 77,
         "  recommendation: the server refuses the SMTP user name or password of the settings"},
        {"wrong POP3 password", servers.smtpAddress(), servers.pop3Address(), password,
         kWrongPassword, 77,
         "  recommendation: the server refuses the POP3 user name or password of the settings"},
        {"closed port", closed.address(), QString(), password, password, 69,
         QStringLiteral("  recommendation: nothing answers on %1: check the host name and the "
                        "port")
             .arg(closed.address())},
        {"no POP3 server", servers.smtpAddress(), QString(), password, password, 0,
         "  recommendation: set the POP3 server in the settings"},
        {"no server", QString(), QString(), password, password, 78, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row writes the same file anew, so no server or password of the row before is left
        // in it.
        writeSettingsFile(c.smtpServer, c.pop3Server, c.smtpPassword, c.pop3Password);
        const VelkinRun run = check();
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString() << run.out.toStdString();
        if (!c.expectedLine.isEmpty()) {
            EXPECT_TRUE(linesOf(run.out).contains(c.expectedLine)) << run.out.toStdString();
        }
    }
    // The last row left settings without a server, which alone would give 78. Getting 64 shows
    // that the unknown format is judged before the servers are.
    EXPECT_EQ(check({QStringLiteral("--format"), QStringLiteral("xml")}).exitCode, 64);
}

// Scripted servers show that a check sends nothing but the log-in, the listing of the mailbox
// and "Quit", and how it reads servers that lack what the real ones offer.
TEST_F(CheckCommand, ServersThatOfferLittleGetAdviceAndOnlyALogIn) {
    // "S:" lines are sent by the server and "C:" lines are expected from the child. CAPA is
    // refused, yet the log-in must go on with USER and PASS. In the listing, messages 1 and 2
    // share the id "same" and message 3 has "own", which is where the report's "2 of 3 message(s)"
    // comes from.
    ScriptedServer pop3({"S: +OK scripted", "C: CAPA", "S: -ERR unknown command",
                         "C: USER alice@velkin.test", "S: +OK", "C: PASS pw", "S: +OK in",
                         "C: STAT", "S: +OK 3 300", "C: UIDL", "S: +OK", "S: 1 same", "S: 2 same",
                         "S: 3 own", "S: .", "C: Quit"});
    // The settings name the same address that `--pop3` gets below; with another one the check
    // would not log in, and the script's USER and PASS lines would go unanswered.
    writeSettingsFile({}, pop3.address(), QStringLiteral("pw"), QStringLiteral("pw"));
    const VelkinRun pop3Run = check({QStringLiteral("--pop3"), pop3.address()});
    EXPECT_TRUE(pop3.waitFinished());
    // An empty failure means that the dialogue kept to the script. A child that went on to read or
    // delete a message would have left it after the listing.
    EXPECT_EQ(pop3.failure(), QString());
    // A server that lacks features is not a failed check: the gaps show up as advice, and the exit
    // code stays 0.
    EXPECT_EQ(pop3Run.exitCode, 0) << pop3Run.out.toStdString();
    const QStringList pop3Lines = linesOf(pop3Run.out);
    EXPECT_TRUE(pop3Lines.contains(QStringLiteral("  CAPA: none")));
    EXPECT_TRUE(pop3Lines.contains(QStringLiteral("  log-in: accepted")));
    EXPECT_TRUE(pop3Lines.contains(QStringLiteral(
        "  unique ids: not unique for 2 of 3 message(s): those are read at each retrieval")))
        << pop3Run.out.toStdString();
    EXPECT_TRUE(pop3Lines.contains(
        QStringLiteral("  recommendation: the server answers no CAPA: Velkin cannot learn of "
                       "STLS or PIPELINING there")));

    // "C: *" takes whatever greeting line the child sends. The "S:" entry after it holds two reply
    // lines, "250-" for one with more to come and "250 " for the last. 8BITMIME is the one
    // extension listed, and it is not among those the report names, so the report says "none".
    ScriptedServer smtp({"S: 220 scripted", "C: *", "S: 250-scripted\r\n250 8BITMIME", "C: Quit"});
    writeSettingsFile(smtp.address(), {}, QStringLiteral("pw"), QStringLiteral("pw"));
    const VelkinRun smtpRun = check({QStringLiteral("--smtp"), smtp.address()});
    EXPECT_TRUE(smtp.waitFinished());
    EXPECT_EQ(smtp.failure(), QString());
    EXPECT_EQ(smtpRun.exitCode, 0) << smtpRun.out.toStdString();
    const QStringList smtpLines = linesOf(smtpRun.out);
    EXPECT_TRUE(smtpLines.contains(QStringLiteral("  extensions: none")));
    EXPECT_TRUE(
        smtpLines.contains(QStringLiteral("  not offered: SIZE, PIPELINING, STARTTLS, AUTH")));
    EXPECT_TRUE(smtpLines.contains(
        QStringLiteral("  log-in: not tried: the server offers neither AUTH LOGIN nor PLAIN")));
    // The settings do ask for a log-in, but there is no mechanism to do it with. The check reports
    // what a send would do and still ends with 0.
    EXPECT_TRUE(smtpLines.contains(QStringLiteral(
        "  recommendation: the server offers neither AUTH LOGIN nor PLAIN: Velkin would send "
        "without logging in")));
}

// A check logs in with the stored password, so a server reached over TLS before and now
// offering none gets neither the user name nor the password, as with a send or a retrieval.
TEST_F(CheckCommand, ServerReachedOverTlsBeforeGetsNoLogInInTheClear) {
    // Both servers invite a log-in, by USER or by AUTH, but list neither STLS nor STARTTLS. After
    // the listing the scripts accept nothing but "Quit".
    const struct {
        const char* option;
        QStringList script;
    } cases[] = {
        {"--pop3", {"S: +OK scripted", "C: CAPA", "S: +OK", "S: USER", "S: .", "C: Quit"}},
        {"--smtp",
         {"S: 220 scripted", "C: *", "S: 250-scripted\r\n250 AUTH LOGIN PLAIN", "C: Quit"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        ScriptedServer server(c.script);
        const bool smtp = QLatin1String(c.option) == QLatin1String("--smtp");
        // The server under test is also the one in the settings, so the log-in is not held back
        // for being meant for another server; the remembered TLS is what stops it.
        writeSettingsFile(smtp ? server.address() : QString(), smtp ? QString() : server.address(),
                          QStringLiteral("pw"), QStringLiteral("pw"));
        // Goes into the file the child reads, so it must be done before the child starts. The
        // record belongs to this address with its port, and each scripted server has its own.
        settingsFileTlsMemory(dataFile(QStringLiteral("velkin.ini"))).rememberTls(server.address());
        const VelkinRun run = check({QString::fromLatin1(c.option), server.address()});
        EXPECT_TRUE(server.waitFinished());
        EXPECT_EQ(server.failure(), QString());
        EXPECT_NE(run.exitCode, 0);
        // The text may run over several lines, and the report is searched for the first of them
        // alone.
        const QString refusal = tlsRequiredText(server.address(), "it no longer offers it");
        EXPECT_TRUE(run.out.contains(refusal.section(QLatin1Char('\n'), 0, 0)))
            << run.out.toStdString();
        // Looks at what the server received, apart from the script's own verdict: no line may
        // begin a log-in.
        EXPECT_EQ(server.received().filter(QRegularExpression("^(USER|PASS|auth) ")),
                  QStringList());
    }
}

// The stored password belongs to the servers of the settings: a check of another host or port
// reports what that server offers and gives it no form of the password.
TEST_F(CheckCommand, AServerOtherThanTheSettingsOnesGetsNoLogIn) {
    // Longer than the "pw" of the other tests, which could turn up inside an unrelated line by
    // chance.
    const QString password = QStringLiteral("pw-secret");
    // The first two entries are the password as PASS sends it and its Base64, as AUTH LOGIN sends
    // it.
    const QList<QByteArray> passwordForms = {
        password.toUtf8(), password.toUtf8().toBase64(),
        QByteArray("\0" + kAlice.toUtf8() + '\0' + password.toUtf8()).toBase64()};
    // The server offers both mechanisms, so a missing log-in cannot be put down to the server. The
    // script then goes straight to "Quit", and an attempt to log in would break it.
    const QStringList smtpScript = {"S: 220 scripted", "C: *",
                                    "S: 250-scripted\r\n250 AUTH LOGIN PLAIN", "C: Quit"};
    const QStringList pop3Script = {"S: +OK scripted", "C: CAPA", "S: +OK",
                                    "S: USER",         "S: .",    "C: Quit"};
    const struct {
        const char* name;
        const char* option;
        QString settingsServer;  // %1: the scripted server's port
    } rows[] = {
        {"SMTP, another host", "--smtp", QStringLiteral("mail.velkin.test:%1")},
        {"SMTP, another port of the same host", "--smtp", QStringLiteral("127.0.0.1:1")},
        {"SMTP, none in the settings", "--smtp", QString()},
        {"POP3, another host", "--pop3", QStringLiteral("127.0.0.2:%1")},
        {"POP3, another port of the same host", "--pop3", QStringLiteral("127.0.0.1:1")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const bool smtp = QLatin1String(row.option) == QLatin1String("--smtp");
        ScriptedServer server(smtp ? smtpScript : pop3Script);
        const QString settingsServer =
            row.settingsServer.isEmpty() ? QString() : row.settingsServer.arg(server.port());
        writeSettingsFile(smtp ? settingsServer : QString(), smtp ? QString() : settingsServer,
                          password, password);
        const VelkinRun text = check({QString::fromLatin1(row.option), server.address()});
        EXPECT_TRUE(server.waitFinished());
        EXPECT_EQ(server.failure(), QString());
        // Holding the log-in back is not a failure, so the exit code stays 0.
        EXPECT_EQ(text.exitCode, 0) << text.out.toStdString();
        for (const QString& line : server.received())
            for (const QByteArray& form : passwordForms)
                EXPECT_FALSE(line.toUtf8().contains(form)) << line.toStdString();
        const QString protocol = smtp ? QStringLiteral("SMTP") : QStringLiteral("POP3");
        // The three values are put in at one go, so a value is never searched for markers itself.
        // Without a server in the settings the middle part reads "(none)".
        const QString reason =
            QStringLiteral(
                "%1 is not the %2 server of the settings (%3), and the stored "
                "password goes to that server only")
                .arg(server.address(), protocol,
                     settingsServer.isEmpty() ? QStringLiteral("none") : settingsServer);
        EXPECT_TRUE(linesOf(text.out).contains(QStringLiteral("  log-in: not tried: ") + reason))
            << text.out.toStdString();
        if (smtp)
            EXPECT_TRUE(text.out.contains(QStringLiteral("  extensions: AUTH LOGIN PLAIN")))
                << text.out.toStdString();
        else
            EXPECT_TRUE(linesOf(text.out).contains(QStringLiteral("  greeting: +OK scripted")))
                << text.out.toStdString();

        // The JSON report needs a second run and therefore a second server, as the first has
        // played its script to the end. The settings are not rewritten and still hold what the
        // first server's port gave, so the comparison below takes the start of the reason, built
        // from the new address.
        ScriptedServer again(smtp ? smtpScript : pop3Script);
        const VelkinRun json = check({QString::fromLatin1(row.option), again.address(),
                                      QStringLiteral("--format"), QStringLiteral("json")});
        EXPECT_TRUE(again.waitFinished());
        const QJsonObject login =
            jsonOf(json)[smtp ? "smtp" : "pop3"].toObject()["login"].toObject();
        EXPECT_EQ(login["result"], QStringLiteral("not tried")) << json.out.toStdString();
        EXPECT_TRUE(login["text"].toString().startsWith(again.address() + " is not the "))
            << json.out.toStdString();
        for (const QString& line : again.received())
            for (const QByteArray& form : passwordForms)
                EXPECT_FALSE(line.toUtf8().contains(form)) << line.toStdString();
    }
}

// The server of the settings typed in another form is still that server, and gets the log-in.
TEST_F(CheckCommand, TheSettingsServerTypedInAnotherFormGetsTheLogIn) {
    // AUTH PLAIN is the one mechanism offered, and the script expects its line in full, so the
    // user name and the password are both held to those of the settings.
    ScriptedServer smtp({"S: 220 scripted", "C: *", "S: 250-scripted\r\n250 AUTH PLAIN",
                         "C: auth PLAIN AGFsaWNlQHZlbGtpbi50ZXN0AHB3",  // "\0alice@velkin.test\0pw"
                         "S: 235 ok", "C: Quit"});
    writeSettingsFile(QStringLiteral("127.1:%1").arg(smtp.port()), {}, QStringLiteral("pw"),
                      QStringLiteral("pw"));
    const VelkinRun run = check({QStringLiteral("--smtp"), smtp.address()});
    EXPECT_TRUE(smtp.waitFinished());
    EXPECT_EQ(smtp.failure(), QString());
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
    EXPECT_TRUE(linesOf(run.out).contains(QStringLiteral("  log-in: accepted (AUTH PLAIN)")))
        << run.out.toStdString();
}

// The usual TLS ports are tried where the server field gives none; here the test servers'
// ports stand in for them.
TEST(ServerCheck, FindsTheSecurePortOfAServerThatOffersNoTls) {
    MailServers& clear = MailServers::shared();
    MailServers& secure = MailServers::sharedTls();
    if (!clear.available() || !secure.available())
        GTEST_SKIP() << (clear.whyUnavailable() + secure.whyUnavailable()).toStdString();
    const ClosedPort closed;
    // Trust is set through the connection here, because the code runs in this process and not in a
    // child with its own environment.
    CheckConnection connection;
    connection.trust.authoritiesFile = TestCertificates::shared().authorityFile();
    // The closed port comes first to show that an address that does not answer is passed over and
    // the next one tried.
    connection.alternatives = {closed.address(), secure.smtpAddress()};

    const ServerReport report = checkSmtpServer(clear.smtpAddress(), {}, connection);
    // The server that was asked for works; finding a better port must not turn its report into a
    // failure.
    EXPECT_FALSE(report.failure);
    EXPECT_EQ(report.secureAlternative, secure.smtpAddress());
    // Everything after the first colon, which is the port since the address is IPv4.
    const QString port = secure.smtpAddress().section(':', 1);
    EXPECT_EQ(recommendations(report),
              QStringList{QStringLiteral("the server offers STARTTLS on %1; set the SMTP server "
                                         "to 127.0.0.1:%1")
                              .arg(port)});

    // Replaces the list, so the POP3 check has the POP3S port as its one candidate. The trusted
    // authority set above stays in force.
    connection.alternatives = {secure.pop3sAddress()};
    const ServerReport pop3 = checkPop3Server(clear.pop3Address(), {}, connection);
    EXPECT_EQ(pop3.secureAlternative, secure.pop3sAddress());
    // This port speaks TLS from the start, unlike the SMTP one above, whose advice names STARTTLS.
    EXPECT_EQ(pop3.secureAlternativeStart, TlsStart::Implicit);
}

TEST(ServerCheck, UsualTlsPortsOfTheSameHost) {
    // Pairs each field with the port list of its own protocol, so the expectations cover both the
    // list and the way it is joined to the host.
    const auto usual = [](const QString& field, MailProtocol protocol) {
        return secureAlternatives(field, protocol, usualTlsPorts(protocol));
    };
    // Without a port in the field both candidates are returned, 587 before 465, and the host name
    // comes out in lower case.
    EXPECT_EQ(usual(QStringLiteral("Mail.Example.org"), MailProtocol::Smtp),
              (QStringList{"mail.example.org:587", "mail.example.org:465"}));
    // Port 587 is the one already in the field, so it drops out and 465 remains.
    EXPECT_EQ(usual(QStringLiteral("mail.example.org:587"), MailProtocol::Smtp),
              QStringList{"mail.example.org:465"});
    // The colons inside the brackets belong to the IPv6 address. Only the port behind the closing
    // bracket changes, from 110 to 995, and the brackets stay.
    EXPECT_EQ(usual(QStringLiteral("[2001:db8::1]:110"), MailProtocol::Pop3),
              QStringList{"[2001:db8::1]:995"});
}
