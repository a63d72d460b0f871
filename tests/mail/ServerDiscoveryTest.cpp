/*
 * Calls discoverServers on a TestNetwork, which routes host names and ports to loopback listeners,
 * and checks the servers found and the lines kept on the steps tried. The large table gives each
 * row its own web answers, SRV records and probe targets; the loop turns them into servers and
 * routes, runs the search and compares. A web source left empty gets no route, so its name cannot
 * be found. The smaller tests check the time limit of the whole search, what a probe sends and
 * which addresses are refused.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <thread>

#include "mail/ServerDiscovery.h"
#include "tests/mail/AutoconfigFiles.h"
#include "tests/support/MailServers.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestNetwork.h"
#include "tests/support/WebServer.h"

// The whole discovery on a made-up network of names that lead to loopback: the provider's file
// from a local HTTPS server with the tests' own authority, SRV answers handed in, and probes of
// the private Postfix and Dovecot.
namespace {

const QString kAlice = QStringLiteral("alice@velkin.test");
const QByteArray kAutoconfigPath = "/mail/config-v1.1.xml";
const QByteArray kWellKnownPath = "/.well-known/autoconfig/mail/config-v1.1.xml";

DiscoveryTimes testTimes() {
    // Some expected texts are built from these limits: "no answer within 0.3 s" comes from
    // srvLookups. The slow row delays its lookup by 2000 ms, well above 300, and whole leaves room
    // for the steps of a normal row.
    DiscoveryTimes times;
    times.autoconfigRequest = std::chrono::milliseconds(2'000);
    times.srvLookups = std::chrono::milliseconds(300);
    times.probes = std::chrono::milliseconds(3'000);
    times.whole = std::chrono::milliseconds(12'000);
    return times;
}

quint16 portOf(const QString& address) {
    return address.section(QLatin1Char(':'), -1).toUShort();
}

// Which of the private servers' listeners the usual names lead to.
enum class Probes { None, Tls, UpgradeOnly, Clear };

// None leaves the names unknown. Tls opens all four ports; UpgradeOnly leaves out 465 and 995, so
// only the listeners that upgrade a clear connection are met; Clear leads the same two ports, 587
// and 110, to servers without TLS. No route is made for mail.velkin.test, which a row expects to
// be reported as not found.
void routeProbes(TestNetwork& network, Probes probes) {
    if (probes == Probes::None) return;
    const MailServers& servers =
        probes == Probes::Clear ? MailServers::shared() : MailServers::sharedTls();
    if (probes == Probes::Tls) {
        network.route("smtp.velkin.test", 465, portOf(servers.smtpsAddress()));
        network.route("pop.velkin.test", 995, portOf(servers.pop3sAddress()));
    }
    network.route("smtp.velkin.test", 587, portOf(servers.smtpAddress()));
    network.route("pop.velkin.test", 110, portOf(servers.pop3Address()));
}

// "field, security, user, log-in, source[, issuer]"
QString described(const std::optional<FoundServer>& server) {
    if (!server) return QStringLiteral("none");
    QString text = QStringList{server->field, securityText(*server), server->user,
                               loginText(server->login), foundByName(server->foundBy)}
                       .join(QStringLiteral(", "));
    if (!server->oauthIssuer.isEmpty()) text += QStringLiteral(", ") + server->oauthIssuer;
    return text;
}

SrvLookup answering(const QMap<QString, QList<SrvRecord>>& records, int delayMs = 0) {
    // The records are captured by value because a lookup can still be asleep when the search has
    // given up on it. A name without an entry gives an empty list, and the delay applies to each
    // name asked.
    return [records, delayMs](const QString& name) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        return records.value(name);
    };
}

bool anyHolds(const QStringList& lines, const QString& part) {
    for (const QString& line : lines)
        if (line.contains(part)) return true;
    return false;
}

using Answer = WebServer::Answer;

// The well-formed provider file: both servers with TLS from the first byte and a password. Rows
// reuse it whole, cut short by 20 bytes to make broken XML, or served under another host's
// certificate.
const QByteArray kSslFile =
    autoconfigFile(serverElements("pop.velkin.test", "995", "SSL", "password-cleartext"),
                   serverElements("smtp.velkin.test", "465", "SSL", "password-cleartext"));

}  // namespace

TEST(ServerDiscovery, FindsTheServersInOrderAndSaysWhereFrom) {
    const MailServers& tls = MailServers::sharedTls();
    const MailServers& clear = MailServers::shared();
    if (!tls.available() || !clear.available())
        GTEST_SKIP() << (tls.whyUnavailable() + clear.whyUnavailable()).toStdString();
    const TestCertificates& certificates = TestCertificates::shared();
    ASSERT_TRUE(certificates.available()) << certificates.whyUnavailable().toStdString();

    // An unset Answer is not the same as a 404: unset leaves the host without a route, while a 404
    // comes from a server that is there. Fields are filled by position, and the last four have
    // defaults, so a row that needs identity must also write out srvDelayMs before it, as the 0 in
    // two rows does.
    struct Row {
        const char* name;
        std::optional<Answer> autoconfig;       // https://autoconfig.velkin.test
        std::optional<Answer> wellKnown;        // https://velkin.test/.well-known/...
        std::optional<Answer> clearAutoconfig;  // http://autoconfig.velkin.test
        QMap<QString, QList<SrvRecord>> srv;
        Probes probes;
        QString smtp;
        QString pop3;
        QString tried = {};  // some step's line holds it
        int srvDelayMs = 0;
        TestCertificates::Identity identity = TestCertificates::shared().server();
        QList<std::pair<QString, quint16>> extraRoutes = {};  // to the TLS servers' listeners
    };
    // %EMAILLOCALPART% stands for the part before the at sign, so alice is expected as user, and
    // the issuer must come out at the end of both descriptions.
    const QByteArray startTlsOAuthFile = autoconfigFile(
        serverElements("pop.velkin.test", "110", "STARTTLS", "OAuth2", "%EMAILLOCALPART%"),
        serverElements("smtp.velkin.test", "587", "STARTTLS", "OAuth2", "%EMAILLOCALPART%"),
        "<oAuth2><issuer>login.velkin.test</issuer></oAuth2>");
    // The expected end of each row that falls back on the Tls probes: a file that is rejected or a
    // lookup that is late must lead to the same servers as no file at all.
    const QString probedSmtp =
        "smtps://smtp.velkin.test, TLS from the first byte, " + kAlice + ", password, probe";
    const QString probedPop3 =
        "pop3s://pop.velkin.test, TLS from the first byte, " + kAlice + ", password, probe";
    // In the row with SRV records only, _submissions lists priorities 20 and 10, and the lower
    // number, mx.velkin.test, wins. _submission has priority 0 and still loses, because TLS from
    // the first byte is preferred across the services. The target "." for _pop3s says that the
    // service is not offered, so POP3 comes from _pop3 on port 110 with STLS. In the row before it
    // the file's POP3 entry asks for NTLM and is passed over, while its SMTP entry is kept: the
    // two protocols are settled separately.
    const std::vector<Row> rows = {
        {"autoconfig, TLS from the first byte",
         Answer{200, kSslFile},
         {},
         {},
         {},
         Probes::Tls,
         "smtps://smtp.velkin.test, TLS from the first byte, " + kAlice + ", password, autoconfig",
         "pop3s://pop.velkin.test, TLS from the first byte, " + kAlice + ", password, autoconfig"},
        {"autoconfig, STARTTLS and OAuth, user names from the placeholders",
         Answer{200, startTlsOAuthFile},
         {},
         {},
         {},
         Probes::None,
         "smtp.velkin.test:587, STARTTLS, alice, OAuth 2.0, autoconfig, login.velkin.test",
         "pop.velkin.test, STLS, alice, OAuth 2.0, autoconfig, login.velkin.test"},
        {"the domain's well-known file when autoconfig.<domain> is unknown",
         {},
         Answer{200, kSslFile},
         {},
         {},
         Probes::None,
         "smtps://smtp.velkin.test, TLS from the first byte, " + kAlice + ", password, well-known",
         "pop3s://pop.velkin.test, TLS from the first byte, " + kAlice + ", password, well-known",
         "https://autoconfig.velkin.test/mail/config-v1.1.xml: Cannot find the server "
         "\"autoconfig.velkin.test\"."},
        {"SMTP from the file, POP3 from the SRV record",
         Answer{200, autoconfigFile(
                         serverElements("pop.velkin.test", "995", "SSL", "NTLM"),
                         serverElements("smtp.velkin.test", "465", "SSL", "password-cleartext"))},
         {},
         {},
         {{"_pop3s._tcp.velkin.test", {{"mailbox.velkin.test.", 995, 0, 0}}}},
         Probes::None,
         "smtps://smtp.velkin.test, TLS from the first byte, " + kAlice + ", password, autoconfig",
         "pop3s://mailbox.velkin.test, TLS from the first byte, " + kAlice + ", password, srv"},
        {"SRV records only, implicit TLS preferred whatever its priority",
         Answer{404, {}},
         {},
         {},
         {{"_submissions._tcp.velkin.test",
           {{"mx2.velkin.test.", 465, 20, 0}, {"mx.velkin.test.", 465, 10, 0}}},
          {"_submission._tcp.velkin.test", {{"mx.velkin.test.", 587, 0, 0}}},
          {"_pop3s._tcp.velkin.test", {{".", 0, 0, 0}}},
          {"_pop3._tcp.velkin.test", {{"pop.velkin.test.", 110, 0, 0}}}},
         Probes::None,
         "smtps://mx.velkin.test, TLS from the first byte, " + kAlice + ", password, srv",
         "pop.velkin.test, STLS, " + kAlice + ", password, srv",
         "https://autoconfig.velkin.test/mail/config-v1.1.xml: HTTP status 404"},
        {"probe of the usual names, TLS from the first byte first",
         {},
         {},
         {},
         {},
         Probes::Tls,
         probedSmtp,
         probedPop3,
         "mail.velkin.test:465 (SMTP): Cannot find the server \"mail.velkin.test\"."},
        {"probe: STARTTLS and STLS where nothing listens on 465 and 995",
         {},
         {},
         {},
         {},
         Probes::UpgradeOnly,
         "smtp.velkin.test:587, STARTTLS, " + kAlice + ", password, probe",
         "pop.velkin.test, STLS, " + kAlice + ", password, probe",
         "smtp.velkin.test:465 (SMTP): Erreur de socket # 111"},
        {"probe: servers without TLS are taken last",
         {},
         {},
         {},
         {},
         Probes::Clear,
         "smtp.velkin.test:587, none, " + kAlice + ", password, probe",
         "pop.velkin.test, none, " + kAlice + ", password, probe",
         "smtp.velkin.test:587 (SMTP): answers without TLS"},
        {"nothing found",
         {},
         {},
         {},
         {},
         Probes::None,
         "none",
         "none",
         "_submissions._tcp.velkin.test: none"},
        {"slow DNS answer: the lookups are left behind",
         {},
         {},
         {},
         {{"_submissions._tcp.velkin.test", {{"late.velkin.test.", 465, 0, 0}}}},
         Probes::Tls,
         probedSmtp,
         probedPop3,
         "_submissions._tcp.velkin.test: no answer within 0.3 s",
         2'000},
        {"hostile: a huge file is cut off",
         Answer{200, QByteArray(1024 * 1024, ' '), 0, false},
         {},
         {},
         {},
         Probes::Tls,
         probedSmtp,
         probedPop3,
         "could not be read: it is larger than 128 KiB."},
        {"hostile: malformed XML",
         Answer{200, kSslFile.left(kSslFile.size() - 20)},
         {},
         {},
         {},
         Probes::Tls,
         probedSmtp,
         probedPop3,
         "it is not well-formed XML"},
        {"hostile: user names and host names with line breaks",
         Answer{200,
                autoconfigFile(serverElements("pop.velkin.test", "995", "SSL", "password-cleartext",
                                              "%EMAILADDRESS%&#13;&#10;DELE 1"),
                               serverElements("smtp.velkin.test&#10;RCPT TO:&lt;x&gt;", "465",
                                              "SSL", "password-cleartext"))},
         {},
         {},
         {},
         Probes::Tls,
         probedSmtp,
         probedPop3,
         "no POP3 or SMTP server the program can use"},
        {"hostile: a certificate for another host",
         Answer{200, kSslFile},
         {},
         {},
         {},
         Probes::UpgradeOnly,
         "smtp.velkin.test:587, STARTTLS, " + kAlice + ", password, probe",
         "pop.velkin.test, STLS, " + kAlice + ", password, probe",
         "issued for another host",
         0,
         TestCertificates::shared().otherHost()},
        {"plain http, last: hosts and ports only, in the domain and confirmed over TLS",
         {},
         {},
         Answer{
             200,
             autoconfigFile(
                 serverElements("inbox.velkin.test", "995", "SSL", "password-cleartext") +
                     "</incomingServer><incomingServer type=\"pop3\">" +
                     serverElements("pop.elsewhere.example", "995", "SSL", "password-cleartext"),
                 serverElements("smtp.elsewhere.example", "465", "SSL", "OAuth2",
                                "%EMAILLOCALPART%") +
                     "</outgoingServer><outgoingServer type=\"smtp\">" +
                     serverElements("mx.velkin.test", "465", "SSL", "OAuth2", "%EMAILLOCALPART%"),
                 "<oAuth2><issuer>login.elsewhere.example</issuer></oAuth2>")},
         {},
         Probes::None,
         "smtps://mx.velkin.test, TLS from the first byte, " + kAlice +
             ", password, http-autoconfig",
         "none",
         "smtp.elsewhere.example is outside velkin.test, not trusted over plain http",
         0,
         TestCertificates::shared().server(),
         // smtp.elsewhere.example answers over TLS, but lies outside the domain; inbox.velkin.test
         // leads to a server without TLS: neither is taken.
         {{"mx.velkin.test", 465}, {"smtp.elsewhere.example", 465}, {"inbox.velkin.test", 995}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One HTTPS server stands behind both autoconfig.velkin.test and velkin.test, told apart
        // by path. identity chooses the certificate it presents, which is how a row gives it one
        // issued for another host.
        WebServer https({{kAutoconfigPath, row.autoconfig.value_or(Answer{404, {}})},
                         {kWellKnownPath, row.wellKnown.value_or(Answer{404, {}})}},
                        row.identity);
        WebServer http({{kAutoconfigPath, row.clearAutoconfig.value_or(Answer{404, {}})}});
        TestNetwork network;
        if (row.autoconfig) network.route("autoconfig.velkin.test", 443, https.port());
        if (row.wellKnown) network.route("velkin.test", 443, https.port());
        if (row.clearAutoconfig) network.route("autoconfig.velkin.test", 80, http.port());
        routeProbes(network, row.probes);
        // Port 465 leads to the listener with TLS, and any other port to the POP3 listener without
        // it. That is why inbox.velkin.test on 995 cannot be confirmed and its row expects no POP3
        // server.
        for (const auto& [host, port] : row.extraRoutes)
            network.route(host, port,
                          portOf(port == 465 ? tls.smtpsAddress() : clear.pop3Address()));

        QElapsedTimer clock;
        clock.start();
        const DiscoveredSetup found =
            discoverServers(kAlice,
                            {network.transports(), answering(row.srv, row.srvDelayMs),
                             certificates.authorityFile()},
                            testTimes());
        EXPECT_EQ(described(found.smtp), row.smtp);
        EXPECT_EQ(described(found.pop3), row.pop3);
        if (!row.tried.isEmpty()) {
            EXPECT_TRUE(anyHolds(found.tried, row.tried)) << found.tried.join('\n').toStdString();
        }
        if (row.srvDelayMs) {
            // The lookup sleeps 2000 ms, so ending earlier shows that the search went on to the
            // probes without waiting for it.
            EXPECT_LT(clock.elapsed(), row.srvDelayMs);
        }
        // The provider's file is asked for with the address, never over plain http.
        for (const QByteArray& request : https.requests()) {
            // The path under /.well-known does not match this prefix, so only requests for the
            // first path are compared. The at sign must be coded as %40.
            if (request.startsWith("GET " + kAutoconfigPath)) {
                EXPECT_EQ(request,
                          "GET /mail/config-v1.1.xml?emailaddress=alice%40velkin.test "
                          "HTTP/1.1");
            }
        }
        for (const QByteArray& request : http.requests()) {
            if (request.startsWith("GET ")) {
                // Over plain http a query would show the address to anyone on the way, so the bare
                // path is expected.
                EXPECT_EQ(request, "GET /mail/config-v1.1.xml HTTP/1.1");
            }
        }
    }
}

TEST(ServerDiscovery, TheWholeSearchEndsWithinItsBound) {
    const TestCertificates& certificates = TestCertificates::shared();
    ASSERT_TRUE(certificates.available()) << certificates.whyUnavailable().toStdString();
    // The file would be good, but it comes only after 5 s. With 0.6 s for the whole search, that
    // bound and not the 2 s of a single request ends the wait.
    WebServer slow({{kAutoconfigPath, Answer{200, kSslFile, 5'000}}}, certificates.server());
    TestNetwork network;
    network.route("autoconfig.velkin.test", 443, slow.port());
    DiscoveryTimes times = testTimes();
    times.whole = std::chrono::milliseconds(600);
    // Stays false if the search stops before the SRV step; no further step may begin once the time
    // is up.
    bool lookedUp = false;

    QElapsedTimer clock;
    clock.start();
    const DiscoveredSetup found = discoverServers(kAlice,
                                                  {network.transports(),
                                                   [&](const QString&) {
                                                       lookedUp = true;
                                                       return QList<SrvRecord>();
                                                   },
                                                   certificates.authorityFile()},
                                                  times);

    // The bound lies above 600 ms to allow for slow machines, and below the 2 s a single request
    // may take, so a search that ignores the whole limit fails.
    EXPECT_LT(clock.elapsed(), 1'500);
    EXPECT_TRUE(found.nothingFound());
    EXPECT_FALSE(lookedUp);
    // Exactly two lines: the step that was cut and the reason for stopping, with none for the
    // steps that were not begun.
    EXPECT_EQ(found.tried,
              QStringList({"https://autoconfig.velkin.test/mail/config-v1.1.xml: no answer "
                           "within 0.6 s",
                           "stopped: the search may take 0.6 s in all"}));
}

// A probe learns what the server offers and leaves: no user name, no password, no command
// beyond the greeting's answer and the capabilities.
TEST(ServerDiscovery, AProbeSendsNoLogIn) {
    // Both servers offer a log-in, AUTH here and USER below, so the probe could start one; any
    // such command would meet "C: Quit" in the script and be reported. "C: *" leaves the name
    // given with EHLO open, and the check further down looks at its start.
    ScriptedServer smtp({"S: 220 mx.velkin.test ESMTP", "C: *", "S: 250-mx.velkin.test",
                         "S: 250 AUTH PLAIN LOGIN", "C: Quit", "S: 221 Bye"});
    ScriptedServer pop3({"S: +OK ready", "C: CAPA", "S: +OK", "S: USER", "S: UIDL", "S: .",
                         "C: Quit", "S: +OK Bye"});
    TestNetwork network;
    network.route("smtp.velkin.test", 587, smtp.port());
    network.route("pop.velkin.test", 110, pop3.port());

    const DiscoveredSetup found =
        discoverServers(kAlice, {network.transports(), answering({}), {}}, testTimes());

    // Neither answer lists STARTTLS or STLS, so both servers are described with "none" for
    // security.
    EXPECT_EQ(described(found.smtp), "smtp.velkin.test:587, none, " + kAlice + ", password, probe");
    EXPECT_EQ(described(found.pop3), "pop.velkin.test, none, " + kAlice + ", password, probe");
    ASSERT_TRUE(smtp.waitFinished());
    ASSERT_TRUE(pop3.waitFinished());
    EXPECT_EQ(smtp.failure(), QString());
    EXPECT_EQ(pop3.failure(), QString());
    EXPECT_EQ(smtp.received().size(), 2);  // the extension greeting's EHLO, then Quit
    EXPECT_TRUE(smtp.received().value(0).startsWith("EHLO ", Qt::CaseInsensitive))
        << smtp.received().value(0).toStdString();
    EXPECT_EQ(pop3.received(), QStringList({"CAPA", "Quit"}));
}

TEST(ServerDiscovery, RefusesAnAddressWithoutAUsableDomain) {
    // No at sign, a domain without a dot, and a domain with a blank in it.
    for (const QString address : {"alice", "alice@localhost", "alice@exa mple.org"}) {
        QString error;
        try {
            // The temporary network has no routes, so no host can be reached through it, and it
            // lives until the whole statement is done.
            discoverServers(address, {TestNetwork().transports(), answering({}), {}}, testTimes());
        } catch (const MailError& failure) {
            error = failure.text();
        }
        EXPECT_EQ(error, unusableAddressText(address));
    }
}
