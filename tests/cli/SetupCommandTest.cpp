/*
 * Each test gives runSetup a made-up mail provider and compares the exit code, the captured
 * standard output and the bytes of velkin.ini with what is expected. serve() puts an autoconfig
 * file on a local server and routes the provider's host name to it, so it has to come before
 * run(), which starts the search and collects the result. SRV answers reach the search through a
 * function passed in, not through real DNS. The last test bypasses both helpers and starts a child
 * process, since there the environment decides what can be found.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/SetupCommand.h"
#include "mail/ServerDiscovery.h"
#include "tests/cli/VelkinProcess.h"
#include "tests/mail/AutoconfigFiles.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestNetwork.h"
#include "tests/support/WebServer.h"
#include "tests/support/WindowSetFixture.h"

// velkin setup over a made-up network whose provider file comes from a local HTTPS server with
// the tests' own authority; the last test runs the program itself, where every name is unknown.
namespace {

const QString kAlice = QStringLiteral("alice@velkin.test");

// The exit code starts at -1, which no test expects, so a value that was never set cannot pass for
// a result.
struct SetupRun {
    int exitCode = -1;
    QString out;
};

}  // namespace

class SetupCommand : public DataFolderFixture {
protected:
    // A fatal failure here keeps the test body from running, so no test starts an HTTPS server
    // without certificates.
    void SetUp() override {
        DataFolderFixture::SetUp();
        ASSERT_TRUE(certificates.available()) << certificates.whyUnavailable().toStdString();
    }

    // One run in this process, over the test network; standard output captured.
    SetupRun run(const QStringList& arguments, const QList<SrvRecord>& pop3Records = {}) {
        // Short limits for this run, so that a step nobody answers costs at most a second or two
        // instead of holding up the suite.
        DiscoveryTimes times;
        times.autoconfigRequest = std::chrono::milliseconds(2'000);
        times.srvLookups = std::chrono::milliseconds(300);
        times.probes = std::chrono::milliseconds(1'000);
        // Only the POP3 name can have records; every other SRV name gets an empty list. The
        // records are captured by value, so the function does not depend on how long the caller's
        // list lives.
        const SrvLookup lookup = [pop3Records](const QString& name) {
            return name == QLatin1String("_pop3s._tcp.velkin.test") ? pop3Records
                                                                    : QList<SrvRecord>();
        };
        // GoogleTest allows one capture of standard output at a time, so each start needs its
        // GetCapturedStdout() below, with no way out of the function between the two.
        testing::internal::CaptureStdout();
        SetupRun result;
        // The arguments have the shape of a full command line, program name first. The authority
        // file lets the HTTPS client accept the certificate that serve() gives its server.
        result.exitCode =
            runSetup(QStringList{"velkin", "setup", "--data-dir", dataDir.path()} + arguments,
                     {network.transports(), lookup, certificates.authorityFile()}, times);
        result.out = QString::fromStdString(testing::internal::GetCapturedStdout());
        return result;
    }

    // The server listens on a port of its own, and the route makes autoconfig.velkin.test:443 lead
    // there. The server must exist before the route, which needs its port.
    void serve(const QByteArray& file) {
        server = std::make_unique<WebServer>(
            QMap<QByteArray, WebServer::Answer>{{"/mail/config-v1.1.xml", {200, file}}},
            certificates.server());
        network.route("autoconfig.velkin.test", 443, server->port());
    }

    const TestCertificates& certificates = TestCertificates::shared();
    TestNetwork network;
    // Null until serve() is called. Declared after the network, it is destroyed before it.
    std::unique_ptr<WebServer> server;
};

TEST_F(SetupCommand, PrintsWhatItFoundAndWritesOnlyThoseKeys) {
    serve(autoconfigFile(serverElements("pop.velkin.test", "995", "SSL", "password-cleartext"),
                         serverElements("smtp.velkin.test", "465", "SSL", "password-cleartext")));
    // Values as a person may write them, and a scrambled password: none of them is rewritten.
    const QString settingsFile = dataFile(QStringLiteral("velkin.ini"));
    // In "\x07K" the hex escape ends at K, which is no hex digit; a letter from A to F in that
    // place would be read as part of the number.
    writeFile(settingsFile,
              "[Message]\r\nFenTop=0x20\r\nurgent=true\r\nDe=old@velkin.test\r\nNom=Alice\r\n"
              "AccessSMTP=0\r\nSMTP Server=old.velkin.test\r\nSMTPId=old\r\nSMTPp=\x07K\x1b\r\n"
              "[Mine]\r\nKey=kept\r\n");

    const SetupRun result = run({"--apply", kAlice});

    EXPECT_EQ(result.exitCode, 0);
    // The whole text is compared, so any change of wording or order shows. Ports 465 and 995 do
    // not appear in the smtps and pop3s addresses, whereas the JSON test expects 587 to be written
    // out.
    EXPECT_EQ(result.out,
              "SMTP server smtps://smtp.velkin.test\n"
              "  security: TLS from the first byte\n"
              "  user: alice@velkin.test\n"
              "  log-in: password\n"
              "  found by: the provider's autoconfig file "
              "https://autoconfig.velkin.test/mail/config-v1.1.xml\n"
              "POP3 server pop3s://pop.velkin.test\n"
              "  security: TLS from the first byte\n"
              "  user: alice@velkin.test\n"
              "  log-in: password\n"
              "  found by: the provider's autoconfig file "
              "https://autoconfig.velkin.test/mail/config-v1.1.xml\n"
              "Steps, in order:\n"
              "  https://autoconfig.velkin.test/mail/config-v1.1.xml: SMTP server "
              "smtps://smtp.velkin.test\n"
              "  https://autoconfig.velkin.test/mail/config-v1.1.xml: POP3 server "
              "pop3s://pop.velkin.test\n"
              "Written to " +
                  settingsFile + "\n");
    // Keys already present change where they stand: AccessSMTP goes from 0 to 1 because this
    // server wants a log-in. The two POP3 keys are new and go to the end of [Message], ahead of
    // [Mine].
    EXPECT_EQ(readFile(settingsFile),
              "[Message]\r\nFenTop=0x20\r\nurgent=true\r\nDe=alice@velkin.test\r\nNom=Alice\r\n"
              "AccessSMTP=1\r\nSMTP Server=smtps://smtp.velkin.test\r\nSMTPId=alice@velkin.test\r\n"
              "SMTPp=\x07K\x1b\r\nPOP3 Server=pop3s://pop.velkin.test\r\n"
              "POP3Id=alice@velkin.test\r\n[Mine]\r\nKey=kept\r\n");
}

TEST_F(SetupCommand, JsonSaysWhatIsMissingAndExits69) {
    // The file names an SMTP server only; the POP3 one comes from its SRV record.
    serve(autoconfigFile(
        serverElements("pop.velkin.test", "995", "SSL", "GSSAPI"),
        serverElements("smtp.velkin.test", "587", "STARTTLS", "OAuth2", "%EMAILLOCALPART%"),
        "<oAuth2><issuer>login.velkin.test</issuer></oAuth2>"));

    // No SRV records are passed, and the file's POP3 entry offers only GSSAPI, so POP3 ends with
    // no server while SMTP has one. One missing server is enough for 69.
    const SetupRun result = run({"--format", "json", kAlice});

    EXPECT_EQ(result.exitCode, 69);
    const QJsonObject report = QJsonDocument::fromJson(result.out.toUtf8()).object();
    EXPECT_EQ(report.value("complete"), QJsonValue(false));
    // A default QJsonValue is JSON null, which differs from the undefined value of an absent key:
    // the report has to contain "pop3" and say null.
    EXPECT_EQ(report.value("pop3"), QJsonValue());
    EXPECT_EQ(report.value("smtp").toObject(),
              QJsonObject({{"server", "smtp.velkin.test:587"},
                           {"security", "starttls"},
                           {"user", "alice"},
                           {"login", "oauth"},
                           {"issuer", "login.velkin.test"},
                           {"source", "autoconfig"},
                           {"origin", "https://autoconfig.velkin.test/mail/config-v1.1.xml"}}));
    EXPECT_TRUE(report.value("steps").toArray().contains("_pop3s._tcp.velkin.test: none"))
        << result.out.toStdString();
    // Without --apply the report has no "written" key and no settings file comes into being.
    EXPECT_FALSE(report.contains("written"));
    EXPECT_EQ(readFile(dataFile(QStringLiteral("velkin.ini"))), "<no file>");
}

TEST_F(SetupCommand, MixesSourcesAndAppliesWhatWasFound) {
    serve(autoconfigFile(serverElements("pop.velkin.test", "995", "SSL", "GSSAPI"),
                         serverElements("smtp.velkin.test", "25", "plain", "none")));
    writeFile(dataFile(QStringLiteral("velkin.ini")), "[Message]\r\nAccessSMTP=1\r\n");

    // SMTP comes from the file and POP3 from the SRV record, whose host name ends in a dot; the
    // dot is gone in the address written below.
    const SetupRun result =
        run({"--apply", "--format", "json", kAlice}, {{"mailbox.velkin.test.", 995, 0, 0}});

    EXPECT_EQ(result.exitCode, 0);
    const QJsonObject report = QJsonDocument::fromJson(result.out.toUtf8()).object();
    EXPECT_EQ(report.value("pop3").toObject().value("source"), QJsonValue("srv"));
    // A server that takes no log-in is sent to in free access.
    EXPECT_EQ(readFile(dataFile(QStringLiteral("velkin.ini"))),
              "[Message]\r\nAccessSMTP=0\r\nDe=alice@velkin.test\r\nSMTP Server=smtp.velkin.test"
              "\r\nSMTPId=alice@velkin.test\r\nPOP3 Server=pop3s://mailbox.velkin.test\r\n"
              "POP3Id=alice@velkin.test\r\n");
}

TEST_F(SetupCommand, RefusesWhatIsNoAddressBeforeAnyLookUp) {
    // A wrong command line gives 64: no address, two addresses, an unknown format. One argument
    // that does not pass as a mail address gives 65.
    const struct {
        QStringList arguments;
        int exitCode;
    } rows[] = {
        {{}, 64},        {{kAlice, "bob@velkin.test"}, 64}, {{"--format", "xml", kAlice}, 64},
        {{"alice"}, 65}, {{"alice@localhost"}, 65},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(run(row.arguments).exitCode, row.exitCode)
            << row.arguments.join(' ').toStdString();
    }
    // Checked once after all the rows, since they share one network: a connection made by any of
    // them would still be listed.
    EXPECT_TRUE(network.connections().isEmpty()) << network.connections().join(' ').toStdString();
}

// The program itself: names under ".invalid" are unknown without a lookup (the preloaded
// library, and the special-use domain for the SRV records), so nothing leaves the machine.
TEST_F(SetupCommand, NothingFoundExits69AndWritesNothing) {
    // A preloaded library comes ahead of the AddressSanitizer runtime, which in a sanitized build
    // would end the program at its start; verify_asan_link_order=0 turns that check off. The
    // inherited options are kept in front of it.
    const QString sanitizerOptions = qEnvironmentVariable("ASAN_OPTIONS");
    // Here --data-dir stands before the command, while run() puts it after, so both orders are
    // covered.
    const VelkinRun result =
        runVelkin({"--data-dir", dataDir.path(), "setup", "--apply", "alice@nowhere.invalid"},
                  {QStringLiteral("LD_PRELOAD=" VELKIN_UNKNOWN_HOSTS_LIBRARY),
                   QStringLiteral("ASAN_OPTIONS=") + sanitizerOptions +
                       QStringLiteral(":verify_asan_link_order=0")});

    EXPECT_EQ(result.exitCode, 69) << result.err.toStdString();
    EXPECT_TRUE(
        result.out.startsWith("SMTP server: none found\nPOP3 server: none found\n"
                              "Steps, in order:\n"
                              "  https://autoconfig.nowhere.invalid/mail/config-v1.1.xml: "
                              "Cannot find the server \"autoconfig.nowhere.invalid\".\n"))
        << result.out.toStdString();
    EXPECT_TRUE(result.out.contains("  _submissions._tcp.nowhere.invalid: none\n"));
    // --apply was given, yet with no server found there is nothing to write, and the file is not
    // even created.
    EXPECT_FALSE(result.out.contains("Written to"));
    EXPECT_EQ(readFile(dataFile(QStringLiteral("velkin.ini"))), "<no file>");
}
