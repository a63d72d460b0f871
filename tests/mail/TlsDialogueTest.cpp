/*
 * Runs the mail sessions against a scripted server on the loopback address and compares what was
 * said, how the session ended and which error text came out. A test builds a ScriptedServer from
 * "C:" and "S:" lines, where "TLS" marks the point of the handshake, then drives a client through
 * sendOver(), logInOver() or a session of its own. The helpers turn exceptions into an Outcome, so
 * that success and refusal can be compared as values. Where a script is meant to run to its end,
 * waitFinished() comes before failure(), because the verdict counts only once the script is over.
 * Address parsing and comparison are tested without a server or certificates.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <cerrno>
#include <optional>

#include "mail/MailTexts.h"
#include "mail/Pop3Session.h"
#include "mail/ServerAddress.h"
#include "mail/SmtpSession.h"
#include "mail/TlsChannel.h"
#include "tests/mail/DialogueScript.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestCertificates.h"

// TLS against the scripted server: when the client upgrades, what it sends around the
// handshake, which certificates it refuses, and that it never falls back to the clear.
namespace {

const TestCertificates& certificates() {
    return TestCertificates::shared();
}

// Trusts the tests' private authority, as a session given that file does.
TlsTrust authorityTrusted() {
    // Only the authority is set. requireTls and the trusted fingerprint keep their defaults, and a
    // test that needs them changes its own copy.
    TlsTrust trust;
    trust.authoritiesFile = certificates().authorityFile();
    return trust;
}

// The addresses have no display names, and the body is the one line "body" that kEnvelopeAndData
// expects between the empty line and the closing dot. Changing an address, the body or the number
// of headers means changing that script too.
OutgoingMessage oneLineMessage() {
    OutgoingMessage message;
    message.sender = {QString(), QStringLiteral("me@velkin.test")};
    message.to = {{QString(), QStringLiteral("you@velkin.test")}};
    message.subject = QStringLiteral("hi");
    message.body = {QStringLiteral("body")};
    return message;
}

// What the script expects from "Mail from" to the end of a send of oneLineMessage().
const QStringList kEnvelopeAndData = {"C: Mail from:<me@velkin.test>",
                                      "S: 250 ok",
                                      "C: RCPT to:<you@velkin.test>",
                                      "S: 250 ok",
                                      "C: Data",
                                      "S: 354 go",
                                      "C: *",
                                      "C: *",
                                      "C: *",
                                      "C: Date: Tue, 5 Mar 2024 14:07:09 +0100",
                                      "C: *",
                                      "C: *",
                                      "C: ",
                                      "C: body",
                                      "C: .",
                                      "S: 250 queued",
                                      "C: Quit"};

// The server is left empty here because it differs for each run; sendOver() fills it in on a copy.
// The scripts contain this user and password in base64, so new values need new script lines.
const SmtpSettings kLogin{QString(), true, QStringLiteral("alice"), QStringLiteral("pw-alice")};

// What is left of a session once it is gone. An empty error means that every step succeeded.
struct Outcome {
    QString error;
    bool secure = false;  // the session ran over TLS once connected
    // Set only when the failure was a CertificateError. Another MailError fills in error alone, so
    // a test can tell a refused certificate from a broken handshake.
    std::optional<CertificateError> refusal;
};

// Connect, send, disconnect, as the composer does.
Outcome sendOver(const QString& server, const TlsTrust& trust, int timeoutMs = 5'000) {
    SmtpSession session(makeSocketTransport(timeoutMs));
    SmtpSettings settings = kLogin;
    settings.server = server;
    Outcome outcome;
    try {
        session.connect(settings, trust);
        // Read straight after connecting, so the answer is kept even when the send that follows
        // fails.
        outcome.secure = session.secure();
        // A failed send still takes leave of the server before the error goes on to the outer
        // handlers. A failed connect does not pass through here, so the Quit that the refusal
        // scripts expect in that case has to come from the session itself.
        try {
            // The fixed time makes the Date header predictable: 5 March 2024, 14:07:09, with an
            // offset of 3600 seconds, is written as "Tue, 5 Mar 2024 14:07:09 +0100", the one
            // header that kEnvelopeAndData spells out.
            session.send(oneLineMessage(), {QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)), 3600},
                         HeaderLanguage::Other);
        } catch (const MailError&) {
            session.disconnect();
            throw;
        }
        session.disconnect();
    } catch (const CertificateError& error) {
        outcome.error = error.text();
        // The whole exception is kept, so that endpoint(), reasons() and fingerprint() can still
        // be asked after the session has ended.
        outcome.refusal = error;
    } catch (const MailError& error) {
        outcome.error = error.text();
    }
    return outcome;
}

// Log in, count, quit, as the log-in before sending does with a count added.
Outcome logInOver(const QString& server, const TlsTrust& trust, int timeoutMs = 5'000) {
    Pop3Session session(makeSocketTransport(timeoutMs));
    Outcome outcome;
    try {
        session.connect({server, QStringLiteral("bob"), QStringLiteral("pw-bob")}, trust);
        outcome.secure = session.secure();
        // The number is dropped. The call is there for the STAT that kPop3Session lists between
        // PASS and Quit.
        session.messageCount();
        session.disconnect();
    } catch (const CertificateError& error) {
        outcome.error = error.text();
        outcome.refusal = error;
    } catch (const MailError& error) {
        outcome.error = error.text();
    }
    return outcome;
}

// The dialogue after the greeting, the same in the clear and over TLS. Scripts append it to
// whatever comes before the log-in, and its empty mailbox ("0 0") leaves nothing to fetch.
const QStringList kPop3Session = {"C: USER bob", "S: +OK",     "C: PASS pw-bob", "S: +OK",
                                  "C: STAT",     "S: +OK 0 0", "C: Quit"};

// Tests that need certificates use this fixture; the ServerAddress tests do without it and run
// even where no certificates can be made available.
class Tls : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp() keeps the test body from running, so missing certificates
        // show up as one clear reason and not as a row of failed handshakes.
        ASSERT_TRUE(certificates().available()) << certificates().whyUnavailable().toStdString();
    }
};

}  // namespace

TEST(ServerAddress, SchemeOrWellKnownPortAsksForTlsFromTheStart) {
    // One typed server field with the protocol it is read for, and the endpoint and TLS choice
    // expected from it.
    struct Case {
        QString field;
        MailProtocol protocol;
        QString endpoint;
        bool implicitTls;
    };
    const Case cases[] = {
        {"smtp.example.org", MailProtocol::Smtp, "smtp.example.org:25", false},
        {"smtp.example.org:587", MailProtocol::Smtp, "smtp.example.org:587", false},
        {"smtp.example.org:465", MailProtocol::Smtp, "smtp.example.org:465", true},
        {"SMTPS://Mail.Example.ORG", MailProtocol::Smtp, "mail.example.org:465", true},
        {"smtps://mail.example.org:2465", MailProtocol::Smtp, "mail.example.org:2465", true},
        {"smtps://[2001:DB8::1]:587", MailProtocol::Smtp, "[2001:db8::1]:587", true},
        {"pop3s://mail.example.org", MailProtocol::Smtp, "[pop3s://mail.example.org]:25", false},
        {"pop.example.org", MailProtocol::Pop3, "pop.example.org:110", false},
        {"[2001:db8::1]:995", MailProtocol::Pop3, "[2001:db8::1]:995", true},
        {"pop.example.org:465", MailProtocol::Pop3, "pop.example.org:465", false},
        {"pop3s://pop.example.org", MailProtocol::Pop3, "pop.example.org:995", true},
        {"pop3s://pop.example.org:1995", MailProtocol::Pop3, "pop.example.org:1995", true},
    };
    for (const Case& c : cases) {
        const ServerAddress address = parseServerAddress(c.field, c.protocol);
        EXPECT_EQ(endpointText(address.where), c.endpoint) << c.field.toStdString();
        EXPECT_EQ(address.implicitTls, c.implicitTls) << c.field.toStdString();
    }
}

TEST_F(Tls, SmtpUpgradesWhenOfferedAndLogsInOnlyOverTls) {
    struct Row {
        const char* name;
        QStringList script;
        bool implicitTls;
    };
    // In the first row AUTH appears only in the greeting after the handshake, so a client that
    // kept the first list would find no way to log in. In the second, "220 go ahead" and a further
    // 250 line leave the server together in the clear. Were that line kept in the read buffer, it
    // would pass for the answer to the second ehlo, and every later reply would be taken one
    // command too late.
    const Row rows[] = {
        {"STARTTLS offered: upgrade, greet again, AUTH as the new greeting offers",
         QStringList() << "S: 220 ready"
                       << "C: ehlo %HOST%"
                       << "S: 250-mail.velkin.test"
                       << "S: 250 STARTTLS"
                       << "C: STARTTLS"
                       << "S: 220 go ahead"
                       << "TLS"
                       << "C: ehlo %HOST%"
                       << "S: 250-mail.velkin.test"
                       << "S: 250 AUTH LOGIN"
                       << "C: Rset"
                       << "S: 250 ok"
                       << "C: auth LOGIN"
                       << "S: 334 VXNlcm5hbWU6"
                       << "C: YWxpY2U="  // "alice"
                       << "S: 334 UGFzc3dvcmQ6"
                       << "C: cHctYWxpY2U="  // "pw-alice"
                       << "S: 235 ok" << kEnvelopeAndData,
         false},
        {"a reply line sent in the clear right after the 220 is never read as an answer",
         QStringList() << "S: 220 ready"
                       << "C: ehlo %HOST%"
                       << "S: 250-mail.velkin.test"
                       << "S: 250 starttls"
                       << "C: STARTTLS"
                       << "S: 220 go ahead\r\n250 AUTH PLAIN injected"
                       << "TLS"
                       << "C: ehlo %HOST%"
                       << "S: 250-mail.velkin.test"
                       << "S: 250 AUTH PLAIN"
                       << "C: Rset"
                       << "S: 250 ok"
                       << "C: auth PLAIN AGFsaWNlAHB3LWFsaWNl"  // "\0alice\0pw-alice"
                       << "S: 235 ok" << kEnvelopeAndData,
         false},
        {"implicit TLS: the usual dialogue inside, no STARTTLS even when listed",
         QStringList() << "TLS"
                       << "S: 220 ready"
                       << "C: ehlo %HOST%"
                       << "S: 250-mail.velkin.test"
                       << "S: 250-STARTTLS"
                       << "S: 250 AUTH LOGIN PLAIN"
                       << "C: Rset"
                       << "S: 250 ok"
                       << "C: auth LOGIN"
                       << "S: 334 VXNlcm5hbWU6"
                       << "C: YWxpY2U="
                       << "S: 334 UGFzc3dvcmQ6"
                       << "C: cHctYWxpY2U="
                       << "S: 235 ok" << kEnvelopeAndData,
         true},
    };
    for (const Row& row : rows) {
        ScriptedServer server(withHostName(row.script), certificates().server());
        // The scheme asks for TLS from the start whatever port the scripted server listens on.
        // Without it, the client would wait for a greeting in the clear.
        const QString prefix = row.implicitTls ? QStringLiteral("smtps://") : QString();
        const Outcome outcome = sendOver(prefix + server.address(), authorityTrusted());
        EXPECT_EQ(outcome.error, QString()) << row.name;
        // Every row ends up inside TLS, by upgrade or from the start, so this needs no column of
        // its own.
        EXPECT_TRUE(outcome.secure) << row.name;
        EXPECT_TRUE(server.waitFinished()) << row.name;
        EXPECT_EQ(server.failure(), QString()) << row.name;
    }
}

TEST_F(Tls, Pop3AsksCapaAndUpgradesWithStlsWhenListed) {
    struct Row {
        const char* name;
        QStringList script;
        bool implicitTls;
        bool secure;
    };
    // POP3 learns of STLS only by asking, so CAPA comes before the log-in when the connection
    // starts in the clear. The capability is written "stls" to show that case does not matter. The
    // extra "+OK" after the go-ahead must be dropped at the handshake, or it would be taken as the
    // answer to USER. Without STLS the log-in goes on in the clear, because this trust does not
    // require TLS.
    const Row rows[] = {
        {"STLS listed: upgrade, then the usual log-in",
         QStringList() << "S: +OK ready"
                       << "C: CAPA"
                       << "S: +OK capabilities follow"
                       << "S: TOP"
                       << "S: stls"
                       << "S: ."
                       << "C: STLS"
                       << "S: +OK begin TLS\r\n+OK injected"
                       << "TLS" << kPop3Session,
         false, true},
        {"CAPA without STLS: the log-in in the clear as before",
         QStringList() << "S: +OK ready"
                       << "C: CAPA"
                       << "S: +OK"
                       << "S: TOP"
                       << "S: USER"
                       << "S: ." << kPop3Session,
         false, false},
        {"implicit TLS: no CAPA",
         QStringList() << "TLS"
                       << "S: +OK ready" << kPop3Session,
         true, true},
    };
    for (const Row& row : rows) {
        ScriptedServer server(row.script, certificates().server());
        const QString prefix = row.implicitTls ? QStringLiteral("pop3s://") : QString();
        const Outcome outcome = logInOver(prefix + server.address(), authorityTrusted());
        EXPECT_EQ(outcome.error, QString()) << row.name;
        // Compared with the row and not simply with true: the middle row succeeds without TLS, and
        // secure() must say so.
        EXPECT_EQ(outcome.secure, row.secure) << row.name;
        EXPECT_TRUE(server.waitFinished()) << row.name;
        EXPECT_EQ(server.failure(), QString()) << row.name;
    }
}

TEST_F(Tls, AServerReachedOverTlsOnceIsNeverTalkedToInTheClearAgain) {
    // The first session learns that the server has TLS, as the window side remembers it.
    ScriptedServer first(
        withHostName({"S: 220 ready", "C: ehlo %HOST%", "S: 250-x", "S: 250 STARTTLS",
                      "C: STARTTLS", "S: 220 go", "TLS", "C: ehlo %HOST%", "S: 250 x", "C: Quit"}),
        certificates().server());
    // Driven by hand and not through sendOver(), since only connecting matters here. No message is
    // sent, so the script goes from the second ehlo straight to Quit.
    SmtpSession session(makeSocketTransport(5'000));
    SmtpSettings settings = kLogin;
    settings.server = first.address();
    session.connect(settings, authorityTrusted());
    TlsTrust remembered = authorityTrusted();
    // Taken from the session while it is still connected. This flag is all that carries over from
    // the first server to the ones below, which listen on other ports.
    remembered.requireTls = session.secure();
    session.disconnect();
    // If this were false, the servers below would be met under the ordinary rules and the rows
    // would test something else, so the test stops here.
    ASSERT_TRUE(remembered.requireTls);

    struct Row {
        const char* name;
        QStringList script;
        // The part of the error that differs between rows; tlsRequiredText() puts it together with
        // the endpoint.
        QString why;
    };
    // TLS can go missing in three ways: not listed, listed but refused, or no extension list at
    // all because ehlo fails and the client falls back to Helo. The last counts as not offered. A
    // refusal carries the server's own reply into the text, here "454 TLS not available now". In
    // each case the next line the client may say is Quit.
    const Row smtpRows[] = {
        {"STARTTLS no longer listed",
         {"S: 220 ready", "C: ehlo %HOST%", "S: 250-x", "S: 250 AUTH LOGIN PLAIN", "C: Quit"},
         "it no longer offers it"},
        {"STARTTLS refused",
         {"S: 220 ready", "C: ehlo %HOST%", "S: 250-x", "S: 250 STARTTLS", "C: STARTTLS",
          "S: 454 TLS not available now", "C: Quit"},
         "it refused STARTTLS: 454 TLS not available now"},
        {"extension greeting refused",
         {"S: 220 ready", "C: ehlo %HOST%", "S: 502 no", "C: Helo %HOST%", "S: 250 hi", "C: Quit"},
         "it no longer offers it"},
    };
    for (const Row& row : smtpRows) {
        // No certificate is given, as these scripts never get as far as a handshake.
        ScriptedServer server(withHostName(row.script));
        const Outcome outcome = sendOver(server.address(), remembered);
        EXPECT_EQ(outcome.error,
                  tlsRequiredText(QStringLiteral("127.0.0.1:%1").arg(server.port()), row.why))
            << row.name;
        EXPECT_TRUE(server.waitFinished()) << row.name;
        EXPECT_EQ(server.failure(), QString()) << row.name;
        // Only what the script allows was said: no AUTH, no credentials, no envelope.
        for (const QString& line : server.received())
            EXPECT_FALSE(line.contains(QLatin1String("auth"), Qt::CaseInsensitive) ||
                         line.contains(QLatin1String("Mail from")))
                << row.name << ": " << line.toStdString();
    }

    // The same rule for POP3. A server that answers CAPA with -ERR has listed nothing, so it is
    // reported like one whose list lacks STLS.
    const Row pop3Rows[] = {
        {"CAPA without STLS",
         {"S: +OK", "C: CAPA", "S: +OK", "S: TOP", "S: .", "C: Quit"},
         "it no longer offers it"},
        {"CAPA unknown",
         {"S: +OK", "C: CAPA", "S: -ERR what?", "C: Quit"},
         "it no longer offers it"},
        {"STLS refused",
         {"S: +OK", "C: CAPA", "S: +OK", "S: STLS", "S: .", "C: STLS", "S: -ERR not now",
          "C: Quit"},
         "it refused STLS: -ERR not now"},
    };
    for (const Row& row : pop3Rows) {
        ScriptedServer server(row.script);
        const Outcome outcome = logInOver(server.address(), remembered);
        EXPECT_EQ(outcome.error,
                  tlsRequiredText(QStringLiteral("127.0.0.1:%1").arg(server.port()), row.why))
            << row.name;
        EXPECT_TRUE(server.waitFinished()) << row.name;
        EXPECT_EQ(server.failure(), QString()) << row.name;
        // received() holds lines without the "C: " mark, so this looks for the exact first line of
        // a log-in.
        EXPECT_FALSE(server.received().contains(QStringLiteral("USER bob"))) << row.name;
    }
}

TEST_F(Tls, RefusedCertificatesStopBeforeAnythingIsSentAndNameReasonAndFingerprint) {
    struct Row {
        const char* name;
        TestCertificates::Identity identity;
        // When false, the client is given no authority file, and a certificate that is otherwise
        // right fails on trust alone.
        bool authorityGiven;
        QString host;
        QString reasons;  // empty: accepted
    };
    const Row rows[] = {
        {"signed by the authority, for this address",
         certificates().server(),
         true,
         "127.0.0.1",
         {}},
        {"signed by the authority, reached by the name it lists",
         certificates().server(),
         true,
         "localhost",
         {}},
        {"signed by an authority the client does not know", certificates().server(), false,
         "127.0.0.1", "certificate not trusted"},
        {"for another host", certificates().otherHost(), true, "127.0.0.1",
         "issued for another host"},
        {"expired", certificates().expired(), true, "127.0.0.1", "expired"},
        {"self-signed", certificates().selfSigned(), true, "localhost", "certificate not trusted"},
        {"an address typed in a short form, certificate for this address",
         certificates().server(),
         true,
         "127.1",
         {}},
        {"an address typed in a short form, certificate for another host",
         certificates().otherHost(), true, "127.1", "issued for another host"},
        {"an address typed as one number, certificate for another host", certificates().otherHost(),
         true, "2130706433", "issued for another host"},
    };
    for (const Row& row : rows) {
        // The script holds a full log-in even for rows that end in a refusal. A client that went
        // on would therefore be answered, and its lines would appear in received().
        ScriptedServer server(QStringList() << "TLS"
                                            << "S: +OK ready" << kPop3Session,
                              row.identity);
        TlsTrust trust = row.authorityGiven ? authorityTrusted() : TlsTrust{};
        // Built from the host as typed, since the refusal has to name what the user entered: for
        // "127.1" the expected endpoint is "127.1:" and the port, not the address it stands for.
        const QString endpoint = QStringLiteral("%1:%2").arg(row.host).arg(server.port());
        const Outcome outcome = logInOver("pop3s://" + endpoint, trust);
        EXPECT_TRUE(server.waitFinished()) << row.name;
        // failure() is read only for accepted rows. A refusal leaves the script unfinished on
        // purpose, so its verdict says nothing there.
        if (row.reasons.isEmpty()) {
            EXPECT_EQ(outcome.error, QString()) << row.name;
            EXPECT_EQ(server.failure(), QString()) << row.name;
            continue;
        }
        // A fatal check, because the lines below look inside the optional.
        ASSERT_TRUE(outcome.refusal) << row.name << ": " << outcome.error.toStdString();
        const QString fingerprint = TestCertificates::sha256Fingerprint(row.identity);
        EXPECT_EQ(outcome.refusal->endpoint(), endpoint) << row.name;
        EXPECT_EQ(outcome.refusal->reasons(), row.reasons) << row.name;
        EXPECT_EQ(outcome.refusal->fingerprint(), fingerprint) << row.name;
        EXPECT_EQ(outcome.error, certificateRefusedText(endpoint, row.reasons, fingerprint))
            << row.name;
        // Not a single line arrived after the handshake, so the certificate was judged before USER
        // was sent.
        EXPECT_EQ(server.received(), QStringList()) << row.name;
    }
}

TEST_F(Tls, ASelfSignedCertificateTrustedOnceIsAcceptedAndNoOtherOne) {
    // Each attempt gets a fresh server, since a script is played once. The result of
    // waitFinished() is left aside: the call only lets the server end before it is destroyed, and
    // the tests judge the Outcome.
    const auto attempt = [](const TestCertificates::Identity& identity, const TlsTrust& trust) {
        ScriptedServer server(QStringList() << "TLS"
                                            << "S: +OK ready" << kPop3Session,
                              identity);
        Outcome outcome = logInOver("pop3s://" + server.address(), trust);
        server.waitFinished();
        return outcome;
    };
    const Outcome refused = attempt(certificates().selfSigned(), {});
    ASSERT_TRUE(refused.refusal) << refused.error.toStdString();

    TlsTrust trust;
    // The fingerprint comes from the refusal itself, as it would after the user agreed to it. It
    // is put in lower case first, so that acceptance does not hang on the case of its letters.
    trust.trustedFingerprint = refused.refusal->fingerprint().toLower();
    const Outcome accepted = attempt(certificates().selfSigned(), trust);
    EXPECT_EQ(accepted.error, QString());
    EXPECT_TRUE(accepted.secure);

    // The same trust meets a different self-signed certificate. Accepting one fingerprint must not
    // turn into accepting self-signed certificates in general.
    const Outcome other = attempt(certificates().otherSelfSigned(), trust);
    ASSERT_TRUE(other.refusal) << other.error.toStdString();
    EXPECT_EQ(other.refusal->reasons(), QStringLiteral("certificate not trusted"));
    EXPECT_EQ(other.refusal->fingerprint(),
              TestCertificates::sha256Fingerprint(certificates().otherSelfSigned()));
    // Guards the test itself: with equal fingerprints, the refusal above would prove nothing.
    EXPECT_NE(other.refusal->fingerprint(), refused.refusal->fingerprint());
}

TEST_F(Tls, HandshakesWithSilentOrPlainPeersEndWithClearTexts) {
    // Far shorter than the server's wait of 3000, so that the client is the one to give up.
    constexpr int kTimeoutMs = 300;
    {
        ScriptedServer silent({"WAIT 3000"});
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = sendOver("smtps://" + silent.address(), TlsTrust{}, kTimeoutMs);
        EXPECT_EQ(outcome.error,
                  tlsTimedOutText(QStringLiteral("127.0.0.1:%1").arg(silent.port())));
        // The limit lies between the client's 300 ms and the server's 3000. Staying below it shows
        // that the client's own timeout ended the handshake and not the server going away.
        EXPECT_LT(clock.elapsed(), 2'500);
    }
    {
        // A peer that speaks in the clear where TLS was expected: the library's reason at once.
        ScriptedServer plain({"S: +OK a POP3 server without TLS", "WAIT 3000"});
        QElapsedTimer clock;
        clock.start();
        // Here the timeout is 2000 ms but the limit below is 1500, so a client that merely waited
        // would fail the test. The plain greeting has to be recognised as no TLS at once.
        const Outcome outcome = logInOver("pop3s://" + plain.address(), {}, 2'000);
        const QString start =
            QStringLiteral("The secure connection (TLS) with 127.0.0.1:%1 failed: ")
                .arg(plain.port());
        EXPECT_TRUE(outcome.error.startsWith(start)) << outcome.error.toStdString();
        // The fixed start alone would pass the check above. At least three more characters must
        // follow, which rules out a text that ends after the colon.
        EXPECT_GT(outcome.error.size(), start.size() + 2) << "no reason given";
        EXPECT_NE(outcome.error, tlsTimedOutText(QStringLiteral("127.0.0.1:%1").arg(plain.port())));
        EXPECT_LT(clock.elapsed(), 1'500);
    }
}

TEST_F(Tls, APeerGoneDuringAWriteIsAnErrorTheProgramSurvives) {
    ScriptedServer server({"TLS", "CLOSE"}, certificates().server());
    // The transport is used without a session, so that the amount written and the moment of
    // writing are under the test's control.
    auto transport = makeSocketTransport(2'000);
    // The 25 is only a default; the server's address brings its own port.
    transport->open(parseHostPort(server.address(), 25));
    transport->startTls(authorityTrusted());
    // The write must come after the server has closed. Without this wait it could start while the
    // peer is still there, and the outcome would depend on timing.
    ASSERT_TRUE(server.waitFinished());
    QString error;
    // The data is 64 lines of 64 KiB, 4 MiB in all.
    try {
        // Far more than the socket buffers hold: the write meets the closed connection.
        transport->writeLines(QList<QByteArray>(64, QByteArray(64 * 1024, 'x')));
    } catch (const MailError& failure) {
        error = failure.text();
    }
    // Which of the two errors appears depends on whether the reset has already been seen when the
    // write is made. Getting here at all matters as well: a write to a closed socket raises
    // SIGPIPE, which by default ends the process.
    EXPECT_TRUE(error == socketErrorText(EPIPE) || error == socketErrorText(ECONNRESET))
        << error.toStdString();
    // A failed write leaves the transport closed, so nothing can go on using a TLS stream broken
    // off in the middle.
    EXPECT_FALSE(transport->isOpen());
}

TEST_F(Tls, Pop3CapabilitiesLearntInTheClearAreAskedAgainOverTls) {
    // RFC 2595: what the server said before the handshake no longer counts, so the header
    // reading asks CAPA again to learn whether it may pipeline.
    ScriptedServer server(
        {"S: +OK ready", "C: CAPA",        "S: +OK",    "S: STLS", "S: PIPELINING",
         "S: .",         "C: STLS",        "S: +OK go", "TLS",     "C: USER bob",
         "S: +OK",       "C: PASS pw-bob", "S: +OK",    "C: STAT", "S: +OK 1 90",
         "C: CAPA",      "S: +OK",         "S: TOP",    "S: .",    "C: TOP 1 0",
         "S: +OK",       "S: Subject: hi", "S: ",       "S: .",    "C: Quit"},
        certificates().server());
    Pop3Session session(makeSocketTransport(5'000));
    session.connect({server.address(), QStringLiteral("bob"), QStringLiteral("pw-bob")},
                    authorityTrusted());
    QStringList subjects;
    // messageCount() is evaluated first, which puts STAT before the second CAPA in the script. It
    // returns 1, and the one message is fetched with "TOP 1 0", headers without body lines.
    session.readHeaders(session.messageCount(),
                        [&](int, bool read, const QList<QByteArray>& lines) {
                            // value(0) gives an empty array when there are no lines, where an
                            // index would be out of range.
                            if (read) subjects << QString::fromLatin1(lines.value(0));
                            return false;
                        });
    session.disconnect();
    EXPECT_EQ(subjects, QStringList{QStringLiteral("Subject: hi")});
    EXPECT_TRUE(server.waitFinished());
    EXPECT_EQ(server.failure(), QString());
}

namespace {

// The outcome of a handshake with a server presenting `identity`, its certificate checked as if
// `host` had been typed; the connection itself goes to 127.0.0.1. Empty when accepted, else the
// refusal's reasons or the failure's text.
QString handshakeAs(const QString& host, const TestCertificates::Identity& identity) {
    // The script ends with the handshake, as no mail dialogue follows.
    ScriptedServer server({"TLS"}, identity);
    // A plain socket separates the address connected to from the name checked. A host such as
    // "other.velkin.test" can thus be tested without being looked up.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(server.port());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        // Neither empty nor a certificate reason, so a failed connection cannot match any expected
        // value in the table.
        return QStringLiteral("<no connection>");
    }
    QString outcome;
    try {
        // The constructor does the handshake and the certificate check and throws when either
        // fails. The channel lives only inside this block, so it is gone before the descriptor is
        // closed below.
        TlsChannel channel(fd, {host, server.port()}, authorityTrusted(), 5'000);
    } catch (const CertificateError& refused) {
        outcome = refused.reasons();
    } catch (const MailError& failure) {
        outcome = failure.text();
    }
    ::close(fd);
    // Called after the descriptor is closed, so the server is not left waiting for a client that
    // is still connected.
    server.waitFinished();
    return outcome;
}

}  // namespace

// Every form an address can be typed in is checked as the address it reaches, and a name with
// the root's trailing dot as the name: no form escapes the host check.
TEST_F(Tls, TheCertificateIsCheckedAgainstTheHostWhateverFormItIsTypedIn) {
    // Named objects, because the rows hold references to the identities and these must outlive the
    // table.
    const TestCertificates::Identity loopback = certificates().server();
    const TestCertificates::Identity other = certificates().otherHost();
    const QString mismatch = QStringLiteral("issued for another host");
    // Parts of an address may be hexadecimal or octal: 0x7f and 0177 are both 127. "::1%1" matches
    // a certificate for the loopback address, so the zone after the percent sign plays no part in
    // the check. One trailing dot is dropped from a name, but only one: "localhost.." remains a
    // different name and is refused. Most forms appear with both certificates, so that neither
    // accepting nor refusing everything could pass.
    const struct {
        const char* host;
        const TestCertificates::Identity& identity;
        QString expected;  // empty: accepted
    } rows[] = {
        {"127.0.0.1", loopback, {}},
        {"127.0.0.1", other, mismatch},
        {"127.1", loopback, {}},
        {"127.1", other, mismatch},
        {"2130706433", loopback, {}},
        {"2130706433", other, mismatch},
        {"0x7f.0.0.1", loopback, {}},
        {"0x7f.0.0.1", other, mismatch},
        {"0177.0.0.1", other, mismatch},
        {"::1%1", loopback, {}},
        {"::1%1", other, mismatch},
        {"::ffff:127.0.0.1", other, mismatch},
        {"localhost.", loopback, {}},
        {"localhost.", other, mismatch},
        {"other.velkin.test.", other, {}},
        {"OTHER.velkin.test", other, {}},
        {"other.velkin.test.", loopback, mismatch},
        {"localhost..", loopback, mismatch},
    };
    for (const auto& row : rows)
        EXPECT_EQ(handshakeAs(QString::fromLatin1(row.host), row.identity), row.expected)
            << row.host << " with the certificate " << row.identity.certificateFile.toStdString();
}

TEST(ServerAddress, ServersAreTheSameWhateverFormTheirHostIsTypedIn) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } rows[] = {
        {"127.0.0.1", "127.1", true},
        {"127.0.0.1:25", "2130706433", true},
        {"0x7f.0.0.1:2525", "127.0.0.1:2525", true},
        {"[::1]:25", "[0:0::1]", true},
        {"Mail.Velkin.Test.", "mail.velkin.test:25", true},
        {"smtps://mail.velkin.test", "mail.velkin.test:465", true},
        {"mail.velkin.test", "mail.velkin.test:587", false},
        {"mail.velkin.test", "mail.velkin.test.example", false},
        {"127.0.0.1", "127.0.0.2", false},
        {"localhost", "127.0.0.1", false},
        {"[::1%1]", "[::1]", false},
        {"", "", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(
            sameServer(QString::fromLatin1(row.a), QString::fromLatin1(row.b), MailProtocol::Smtp),
            row.same)
            << row.a << " / " << row.b;
}

// Mail has no use for a renegotiation; a server asking for one may mean to present a certificate
// never checked. The session ends before the log-in.
TEST_F(Tls, ARenegotiationIsRefusedBeforeAnyLogIn) {
    const QString refusal =
        QStringLiteral("the server asked for a renegotiation, which Velkin refuses");
    {
        // The request comes after a good handshake and before the greeting, so the client meets it
        // while reading its first line. The certificate is a valid one, which leaves the
        // renegotiation as the only reason to stop.
        ScriptedServer server(QStringList() << "TLS"
                                            << "RENEGOTIATE"
                                            << "S: +OK ready" << kPop3Session,
                              certificates().server());
        const Outcome outcome = logInOver("pop3s://" + server.address(), authorityTrusted());
        EXPECT_EQ(outcome.error.toStdString(),
                  tlsFailedText(QStringLiteral("127.0.0.1:%1").arg(server.port()), refusal)
                      .toStdString());
        EXPECT_TRUE(server.waitFinished());
        // Checks what reached the server as well as the error text: an error raised after the
        // log-in would come too late.
        EXPECT_EQ(server.received().filter(QRegularExpression("^(USER|PASS)")), QStringList());
    }
    {
        // The same after an upgrade. The script goes on with "C: *" lines and favourable replies,
        // so a client that carried on would be led through the whole log-in, and its password
        // would show in the lines checked below.
        ScriptedServer server(
            withHostName({"S: 220 ready", "C: ehlo %HOST%", "S: 250-x", "S: 250 STARTTLS",
                          "C: STARTTLS", "S: 220 go", "TLS", "RENEGOTIATE", "C: ehlo %HOST%",
                          "S: 250-x", "S: 250 AUTH PLAIN LOGIN", "C: Rset", "S: 250 ok", "C: *",
                          "S: 334 ok", "C: *", "S: 334 ok", "C: *", "S: 235 ok"}),
            certificates().server());
        const Outcome outcome = sendOver(server.address(), authorityTrusted());
        EXPECT_EQ(outcome.error.toStdString(),
                  tlsFailedText(QStringLiteral("127.0.0.1:%1").arg(server.port()), refusal)
                      .toStdString());
        EXPECT_TRUE(server.waitFinished());
        // Two signs of a log-in are looked for: a line starting with "auth", which covers PLAIN,
        // and the base64 of "pw-alice" without its padding, which LOGIN sends on a line of its
        // own.
        for (const QString& line : server.received())
            EXPECT_FALSE(line.startsWith(QLatin1String("auth")) ||
                         line.contains(QLatin1String("cHctYWxpY2U")))
                << line.toStdString();
    }
}

// A server that ends the connection right after its go-ahead is named, with the step.
TEST_F(Tls, AConnectionEndedDuringTheHandshakeNamesTheServerAndTheSecureConnection) {
    const QString reason = QStringLiteral("the server closed the connection during the handshake");
    // An orderly close and a reset reach the client as different socket events, but both must give
    // the same text.
    for (const char* end : {"CLOSE", "RESET"}) {
        // The server says "220 go" and leaves without a handshake, so it needs no certificate.
        ScriptedServer smtp(withHostName({"S: 220 ready", "C: ehlo %HOST%", "S: 250-x",
                                          "S: 250 STARTTLS", "C: STARTTLS", "S: 220 go", end}));
        EXPECT_EQ(sendOver(smtp.address(), authorityTrusted()).error.toStdString(),
                  tlsFailedText(smtp.address(), reason).toStdString())
            << end;
        // POP3 reaches the same point after "+OK go" to STLS, and the text must not differ by
        // protocol.
        ScriptedServer pop3(
            {"S: +OK", "C: CAPA", "S: +OK", "S: STLS", "S: .", "C: STLS", "S: +OK go", end});
        EXPECT_EQ(logInOver(pop3.address(), authorityTrusted()).error.toStdString(),
                  tlsFailedText(pop3.address(), reason).toStdString())
            << end;
    }
}

TEST_F(Tls, Pop3IdsAndHeadersOverTlsAskCapaOnce) {
    // The capabilities learnt in the clear say nothing of UIDL after the handshake; the one CAPA
    // asked for the listing serves the header reading too.
    ScriptedServer server(
        {"S: +OK ready",   "C: CAPA",        "S: +OK",        "S: STLS",     "S: .",
         "C: STLS",        "S: +OK go",      "TLS",           "C: USER bob", "S: +OK",
         "C: PASS pw-bob", "S: +OK",         "C: STAT",       "S: +OK 2 90", "C: CAPA",
         "S: +OK",         "S: UIDL",        "S: PIPELINING", "S: .",        "C: UIDL",
         "S: +OK",         "S: 1 old",       "S: 2 new",      "S: .",        "C: TOP 2 0",
         "S: +OK",         "S: Subject: hi", "S: ",           "S: .",        "C: Quit"},
        certificates().server());
    Pop3Session session(makeSocketTransport(5'000));
    session.connect({server.address(), QStringLiteral("bob"), QStringLiteral("pw-bob")},
                    authorityTrusted());
    // The count of 2 is fetched first, then CAPA and UIDL follow. UIDL is sent because the list
    // asked for over TLS contains it; the one given in the clear had only STLS.
    const std::optional<UniqueIdListing> ids = session.uniqueIds(session.messageCount());
    // Fatal, since the result is read through the optional on the next line.
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->usable, (QList<UniqueIdLine>{{1, "old"}, {2, "new"}}));
    QStringList subjects;
    // Only message 2 is asked for, as when message 1 is already known, so the script has "TOP 2 0"
    // and no "TOP 1 0". It also has no further CAPA before it: a second question would not match
    // the script and would show in failure().
    session.readHeaders(QList<int>{2}, [&](int, bool read, const QList<QByteArray>& lines) {
        if (read) subjects << QString::fromLatin1(lines.value(0));
        return false;
    });
    session.disconnect();
    EXPECT_EQ(subjects, QStringList{QStringLiteral("Subject: hi")});
    EXPECT_TRUE(server.waitFinished());
    EXPECT_EQ(server.failure(), QString());
}
