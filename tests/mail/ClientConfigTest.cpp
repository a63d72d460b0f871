/*
 * Follows mail servers from a provider's answer to the text of a settings field: reading the XML,
 * filling in user names, taking the domain from an address, ordering SRV records and writing the
 * server field. Two kinds of failure are kept apart. A single server that cannot be used is left
 * out while the rest of the file still counts, but a file that is broken as a whole ends in a
 * MailError. Nearly all tests are tables, where a new case is one more row.
 */
#include <gtest/gtest.h>

#include "mail/ClientConfig.h"
#include "mail/FoundServers.h"
#include "mail/SrvLookup.h"
#include "tests/mail/AutoconfigFiles.h"
#include "tests/support/QtPrinters.h"

// The provider's file as the discovery reads it: only what the program can use, and nothing a
// hostile file could turn into a command of its own.
namespace {

// The capital V and the dot are there on purpose. %EMAILDOMAIN% must come out in lower case as
// velkin.test, while %EMAILADDRESS% gives the address back unchanged, capital included.
const QString kAddress = QStringLiteral("alice.b@Velkin.test");

// "host:port security login user-pattern" of each server read, in order.
QStringList described(const ClientConfig& read) {
    // Turning each server into one line of text lets a test compare the whole list at once, so a
    // missing, extra or misplaced server fails, and the failure shows readable text.
    QStringList lines;
    for (const ConfigServer& s : read.servers) {
        const QString security = s.security == Security::Tls        ? "SSL"
                                 : s.security == Security::StartTls ? "STARTTLS"
                                                                    : "plain";
        // The port needs an arg call of its own, since the form with several arguments takes only
        // strings. Each call fills the lowest markers still open: first %1 and %2, then %3 for the
        // port, then %4 to %6.
        lines << QStringLiteral("%1 %2:%3 %4 %5 %6")
                     .arg(s.protocol == MailProtocol::Smtp ? "smtp" : "pop3", s.host)
                     .arg(s.port)
                     .arg(security, loginText(s.login), s.userPattern);
    }
    return lines;
}

}  // namespace

TEST(ClientConfig, ReadsThePop3AndSmtpServersItCanUse) {
    struct Row {
        const char* name;
        QByteArray file;
        QStringList servers;
        // Rows that leave this out expect an empty issuer. That includes the row whose issuer
        // holds a line break: the issuer goes, but both servers stay.
        QString issuer = {};
    };
    // A sound server of each protocol. Rows that pair one of them with a bad server show that only
    // the bad one is dropped.
    const QByteArray goodPop3 =
        serverElements("pop.velkin.test", "995", "SSL", "password-cleartext");
    const QByteArray goodSmtp =
        serverElements("smtp.velkin.test", "465", "SSL", "password-cleartext");
    const QString pop3 = "pop3 pop.velkin.test:995 SSL password %EMAILADDRESS%";
    const QString smtp = "smtp smtp.velkin.test:465 SSL password %EMAILADDRESS%";
    // The checks have to work on the decoded text, because &#10; becomes a real line break only
    // once the XML is read. Authentications are tried in file order: NTLM is passed over, so
    // OAuth2 wins before password-cleartext is reached. A server without a log-in is kept for SMTP
    // but dropped for POP3. Port 99500 lies above 65535, and a label of 64 letters is one over the
    // DNS limit of 63.
    const std::vector<Row> rows = {
        {"SSL, password", autoconfigFile(goodPop3, goodSmtp), {pop3, smtp}},
        {"STARTTLS, OAuth with its issuer, placeholders kept as written",
         autoconfigFile(
             serverElements("pop.velkin.test", "110", "STARTTLS", "OAuth2", "%EMAILLOCALPART%"),
             serverElements("smtp.velkin.test", "587", "starttls", "OAuth2"),
             "<oAuth2><issuer>login.velkin.test</issuer><scope>mail</scope></oAuth2>"),
         {"pop3 pop.velkin.test:110 STARTTLS OAuth 2.0 %EMAILLOCALPART%",
          "smtp smtp.velkin.test:587 STARTTLS OAuth 2.0 %EMAILADDRESS%"},
         "login.velkin.test"},
        {"the first authentication the program has counts",
         autoconfigFile(serverElements("pop.velkin.test", "995", "SSL", "NTLM") +
                            "<authentication>OAuth2</authentication>"
                            "<authentication>password-cleartext</authentication>",
                        serverElements("smtp.velkin.test", "25", "plain", "client-IP-address")),
         {"pop3 pop.velkin.test:995 SSL OAuth 2.0 %EMAILADDRESS%",
          "smtp smtp.velkin.test:25 plain none %EMAILADDRESS%"}},
        {"%EMAILDOMAIN% in a host name",
         autoconfigFile(serverElements("pop.%EMAILDOMAIN%", "995", "SSL", "password-cleartext"),
                        goodSmtp),
         {pop3, smtp}},
        {"no authentication the program has",
         autoconfigFile(serverElements("pop.velkin.test", "995", "SSL", "GSSAPI"),
                        serverElements("smtp.velkin.test", "465", "SSL", "password-encrypted")),
         {}},
        {"POP3 without a log-in is no use",
         autoconfigFile(serverElements("pop.velkin.test", "995", "SSL", "none"), goodSmtp),
         {smtp}},
        {"host name with a line break",
         autoconfigFile(
             serverElements("pop.velkin.test&#10;evil", "995", "SSL", "password-cleartext"),
             goodSmtp),
         {smtp}},
        {"host name with a blank and a tab",
         autoconfigFile(
             serverElements("pop velkin.test", "995", "SSL", "password-cleartext"),
             serverElements("smtp.velkin.test&#9;x", "465", "SSL", "password-cleartext")),
         {}},
        {"host name label too long",
         autoconfigFile(serverElements(QByteArray(64, 'a') + ".velkin.test", "995", "SSL",
                                       "password-cleartext"),
                        goodSmtp),
         {smtp}},
        {"user name that would end its command line",
         autoconfigFile(
             serverElements("pop.velkin.test", "995", "SSL", "password-cleartext",
                            "%EMAILADDRESS%&#13;&#10;DELE 1"),
             serverElements("smtp.velkin.test", "465", "SSL", "password-cleartext", "a&#9;b")),
         {}},
        {"user name with a placeholder the program does not know",
         autoconfigFile(
             serverElements("pop.velkin.test", "995", "SSL", "password-cleartext", "%REALNAME%"),
             goodSmtp),
         {smtp}},
        {"port out of range, unknown socket type",
         autoconfigFile(serverElements("pop.velkin.test", "99500", "SSL", "password-cleartext"),
                        serverElements("smtp.velkin.test", "465", "TLS", "password-cleartext")),
         {}},
        {"issuer with a line break is dropped",
         autoconfigFile(goodPop3, goodSmtp, "<oAuth2><issuer>a&#10;b</issuer></oAuth2>"),
         {pop3, smtp}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ClientConfig read = readClientConfig(row.file, kAddress);
        EXPECT_EQ(described(read), row.servers);
        EXPECT_EQ(read.oauthIssuer, row.issuer);
    }
}

TEST(ClientConfig, RefusesFilesThatAreNotClientConfigs) {
    struct Row {
        const char* name;
        QByteArray file;
        QString error;
    };
    // A usable file, from which the rows make broken ones by cutting it in half or adding an
    // element after the root.
    const QByteArray good =
        autoconfigFile(serverElements("pop.velkin.test", "995", "SSL", "password-cleartext"),
                       serverElements("smtp.velkin.test", "465", "SSL", "password-cleartext"));
    const std::vector<Row> rows = {
        {"cut short", good.left(good.size() / 2),
         "The autoconfig file cannot be used: it is not well-formed XML (line 2: "
         "Premature end of document.)."},
        {"unclosed element",
         "<clientConfig><emailProvider><incomingServer type=\"pop3\"></emailProvider>"
         "</clientConfig>",
         "The autoconfig file cannot be used: it is not well-formed XML (line 1: Opening and "
         "ending tag mismatch.)."},
        {"entities of its own",
         "<?xml version=\"1.0\"?><!DOCTYPE clientConfig [<!ENTITY a \"aaaaaaaaaa\">"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><clientConfig>&b;</clientConfig>",
         "The autoconfig file cannot be used: it declares a document type."},
        {"a character XML cannot hold",
         autoconfigFile(serverElements("pop.velkin.test&#1;", "995", "SSL", "password-cleartext"),
                        {}),
         "The autoconfig file cannot be used: it is not well-formed XML (line 2: Invalid "
         "character reference.)."},
        {"another document", "<html><body>Not here</body></html>",
         "The autoconfig file cannot be used: it is not a clientConfig file."},
        {"not XML at all", "{\"servers\": []}",
         "The autoconfig file cannot be used: it is not well-formed XML (line 1: Start tag "
         "expected.)."},
        {"garbage after the root", good + "<more/>",
         "The autoconfig file cannot be used: it is not well-formed XML (line 2: Extra content "
         "at end of document.)."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Stays empty if nothing is thrown, and the comparison below then fails, so a file wrongly
        // accepted is noticed without a check of its own.
        QString error;
        try {
            readClientConfig(row.file, kAddress);
        } catch (const MailError& failure) {
            error = failure.text();
        }
        EXPECT_EQ(error, row.error);
    }
}

TEST(ClientConfig, UserNamesFromThePlaceholders) {
    struct Row {
        QString pattern;
        // No value means the pattern is refused, which differs from an empty pattern: that one
        // stands for the full address.
        std::optional<QString> user;
    };
    const Row rows[] = {
        {"", kAddress},
        {"%EMAILADDRESS%", kAddress},
        {"%emaillocalpart%", "alice.b"},
        {"%EMAILLOCALPART%@mail.%EMAILDOMAIN%", "alice.b@mail.velkin.test"},
        {"fixed-user", "fixed-user"},
        {"100% sure", "100% sure"},
        {"%EMAILADDRESS%\r\nPASS x", std::nullopt},
        {"a\tb", std::nullopt},
        {"a\u2028b", std::nullopt},
        {"%REALNAME%", std::nullopt},
        {QString(256, 'a'), std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(userNameFor(row.pattern, kAddress), row.user) << row.pattern.toStdString();
}

TEST(ClientConfig, DomainsADiscoveryCanStartFrom) {
    const std::pair<QString, QString> rows[] = {
        {"alice@Example.ORG", "example.org"},
        {"a@b@mail.example.org", "mail.example.org"},
        {"alice@localhost", ""},
        {"@example.org", ""},
        {"alice", ""},
        {"alice@example.org.", ""},
        {"alice@exa mple.org", ""},
        {"alice@example.org\n", ""},
        {"alice@-example.org", ""},
    };
    for (const auto& [address, domain] : rows)
        EXPECT_EQ(addressDomain(address), domain) << address.toStdString();
}

TEST(FoundServers, FieldsInTheSettingsOwnForms) {
    struct Row {
        MailProtocol protocol;
        quint16 port;
        Security security;
        std::optional<QString> field;
    };
    // TLS from the start is written as a scheme, the other two as a bare host, and a port is added
    // only where it is not the usual one: smtps leaves out 465 but keeps 2465. A pair the field
    // cannot take, such as STARTTLS on 465, gives no value. The host is passed with a final dot,
    // which must not reach the field.
    const Row rows[] = {
        {MailProtocol::Smtp, 465, Security::Tls, "smtps://mail.velkin.test"},
        {MailProtocol::Smtp, 2465, Security::Tls, "smtps://mail.velkin.test:2465"},
        {MailProtocol::Smtp, 587, Security::StartTls, "mail.velkin.test:587"},
        {MailProtocol::Smtp, 25, Security::Plain, "mail.velkin.test"},
        {MailProtocol::Smtp, 465, Security::StartTls, std::nullopt},
        {MailProtocol::Pop3, 995, Security::Tls, "pop3s://mail.velkin.test"},
        {MailProtocol::Pop3, 110, Security::StartTls, "mail.velkin.test"},
        {MailProtocol::Pop3, 1110, Security::StartTls, "mail.velkin.test:1110"},
        {MailProtocol::Pop3, 995, Security::Plain, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(serverFieldFor(row.protocol, QStringLiteral("mail.velkin.test."), row.port,
                                 row.security),
                  row.field)
            << row.port;
}

TEST(SrvLookup, RecordsByPriorityThenWeight) {
    // The numbers after the target are port, priority and weight. Lower priority goes first, then
    // higher weight, so a (10, 50) precedes b (10, 5) and c (20) is last. The records with an
    // empty target or port 0 would lead with priority 0, but have to be dropped.
    const QList<SrvRecord> records = {
        {"c.velkin.test.", 465, 20, 0},  {"b.velkin.test.", 465, 10, 5},
        {"a.velkin.test.", 465, 10, 50}, {"", 465, 0, 0},
        {"zero.velkin.test.", 0, 0, 0},
    };
    QStringList order;
    for (const SrvRecord& record : recordsInOrder(records)) order << record.target;
    EXPECT_EQ(order, QStringList({"a.velkin.test.", "b.velkin.test.", "c.velkin.test."}));
    // A lone "." says the service is decidedly not offered.
    EXPECT_TRUE(recordsInOrder({{".", 0, 0, 0}}).isEmpty());
}
