/*
 * Checks logging in to SMTP and POP3 with an access token through the SASL mechanisms OAUTHBEARER
 * and XOAUTH2. Each row holds a script for a local server; playRows starts that server, lets
 * smtpLogIn or pop3LogIn run a real session against it, and then compares the error, the decoded
 * initial response and the lines the server received. The rows cover the choice of mechanism, the
 * answers to error challenges and the cases where the token must not be sent at all. The last test
 * opens real sockets to check how a transport tells a loopback peer from another address, since
 * that decides whether the token may travel without TLS.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QNetworkInterface>

#include "mail/OAuthSasl.h"
#include "mail/Pop3Session.h"
#include "mail/SmtpSession.h"
#include "tests/mail/DialogueScript.h"
#include "tests/support/FarTransport.h"
#include "tests/support/QtPrinters.h"

namespace {

const QString kUser = QStringLiteral("alice@velkin.test");
// The same text is written out in expectedBearer and kExpectedXOAuth2, so the three have to change
// together.
const QString kToken = QStringLiteral("ya29.token-of-alice");

// What a server puts in an error challenge, base64-encoded JSON.
QString challenge(const char* json) {
    // SASL challenges travel as base64 in both protocols, so the JSON is encoded here and the rows
    // can show it readable.
    return QString::fromLatin1(QByteArray(json).toBase64());
}

// The initial response the server must get, decoded, for a server on `port`.
QByteArray expectedBearer(quint16 port, const QByteArray& gs2User = "alice@velkin.test") {
    // Host and port are part of this response, so it can only be built once the server has its
    // port. `gs2User` is expected with its escapes already in place. The "\x01" before "auth" is a
    // literal of its own because a hex escape takes in all hex digits that follow, and the "a"
    // would become part of it.
    return "n,a=" + gs2User + ",\x01host=127.0.0.1\x01port=" + QByteArray::number(port) + "\x01" +
           "auth=Bearer ya29.token-of-alice\x01\x01";
}
// XOAUTH2 names neither host nor port, so one constant serves all servers. It is split before
// "auth" for the same reason as above.
const QByteArray kExpectedXOAuth2 =
    "user=alice@velkin.test\x01"
    "auth=Bearer ya29.token-of-alice\x01\x01";

// QByteArray::fromBase64 skips characters that are not base64 by default, so this can be applied
// to any received line, even a plain command.
QByteArray decoded(const QString& base64) {
    return QByteArray::fromBase64(base64.toLatin1());
}

// Members after the script have defaults, so a row can stop early. They are filled by position: a
// row that sets `far` has to spell out the response and the user before it.
struct SaslRow {
    const char* name;
    QStringList script;
    // May contain %PORT%, which playRows replaces with the server's port.
    QString expectedError = {};
    // The decoded initial response the server must have received; empty when none was sent.
    std::function<QByteArray(quint16 port)> expectedResponse = {};
    QString user = kUser;
    bool far = false;  // the server counts as beyond loopback
};

// FarTransport lets the refusal for remote servers be tested although the scripted server itself
// runs on 127.0.0.1.
std::unique_ptr<LineTransport> transportFor(const SaslRow& row) {
    if (row.far) return std::make_unique<FarTransport>();
    return makeSocketTransport(5'000);
}

// The initial response the client sent: SMTP, the AUTH command's argument; POP3, the line after
// the AUTH command.
QString initialResponseSent(const QStringList& received) {
    // The blank at the end of each prefix tells the SMTP form, which has an argument, from the
    // bare POP3 command. In "AUTH XOAUTH2 abc" the section from index 2 is "abc".
    for (const QString& line : received) {
        if (line.startsWith(QLatin1String("AUTH OAUTHBEARER ")) ||
            line.startsWith(QLatin1String("AUTH XOAUTH2 ")))
            return line.section(QLatin1Char(' '), 2);
    }
    // A mechanism that was not used gives -1, so the larger index is the position of the one that
    // was.
    const qsizetype at = std::max(received.indexOf(QStringLiteral("AUTH OAUTHBEARER")),
                                  received.indexOf(QStringLiteral("AUTH XOAUTH2")));
    // When the server refuses the mechanism itself, the next line is the client's Quit and not a
    // response. The bound check covers a dialogue that ended right after the command.
    if (at < 0 || at + 1 >= received.size() || received[at + 1] == QLatin1String("Quit")) return {};
    return received[at + 1];
}

// Plays each row against a fresh server. `client` gets the row and the server's address, and
// reports failure by throwing a MailError.
template <typename Client>
void playRows(const std::vector<SaslRow>& rows, Client client) {
    for (const SaslRow& row : rows) {
        ScriptedServer server(withHostName(row.script));
        bool refusedToken = false;
        const QString error = playDialogue(server, [&](const QString& address) {
            try {
                client(row, address);
            } catch (const TokenRefused&) {
                // playDialogue keeps only the text of the error, so the exception type is noted
                // here before it is thrown on.
                refusedToken = true;
                throw;
            }
        });
        // The replacement works on a copy, since the row is const and the port is known only after
        // the server was created.
        EXPECT_EQ(error, QString(row.expectedError)
                             .replace(QLatin1String("%PORT%"), QString::number(server.port())))
            << row.name;
        // The type and the text have to agree: TokenRefused is thrown exactly when the message
        // says that the access token was refused. Other failures, such as a server without OAuth,
        // must come as a different MailError.
        EXPECT_EQ(refusedToken, row.expectedError.contains(QLatin1String("refused the access")))
            << row.name;
        // The script has to be played to its end before the failure text and the received lines
        // are judged.
        EXPECT_TRUE(server.waitFinished()) << row.name;
        EXPECT_EQ(server.failure(), QString()) << row.name;
        const QByteArray sent = decoded(initialResponseSent(server.received()));
        // A row without an expected response demands that none was sent, because the empty
        // function leads to an empty byte array.
        EXPECT_EQ(sent, row.expectedResponse ? row.expectedResponse(server.port()) : QByteArray())
            << row.name;
        for (const QString& line : server.received()) {
            EXPECT_FALSE(line.contains(kToken)) << row.name << ": the token went out unencoded";
            // Rows that expect no response also decode each received line, so a token sent in
            // base64 would be noticed there as well. In the other rows the decoded response
            // contains it by design.
            if (!row.expectedResponse) {
                EXPECT_FALSE(decoded(line).contains(kToken.toLatin1())) << row.name;
            }
        }
    }
}

void smtpLogIn(const SaslRow& row, const QString& address) {
    SmtpSession session(transportFor(row));
    SmtpSettings settings{address, true, row.user, QString(), kToken};
    session.connect(settings);
    // connect() does not log in for SMTP, so authenticate() is a separate step. After a failure
    // the session is still closed before the error goes on, because the scripts expect Quit in
    // those rows too.
    try {
        session.authenticate();
    } catch (const MailError&) {
        session.disconnect();
        throw;
    }
    session.disconnect();
}

void pop3LogIn(const SaslRow& row, const QString& address) {
    Pop3Session session(transportFor(row));
    // For POP3 the log-in is part of connect(). When it throws, disconnect() below is not reached,
    // so the Quit that the scripts expect after a refusal has to come from the session itself.
    session.connect({address, row.user, QString(), kToken});
    session.disconnect();
}

// The opening that the SMTP scripts share. "250-" marks a reply line with more to follow and "250
// " the last one, which here carries the offered mechanisms.
QStringList smtpGreeting(const char* authLine) {
    return {"S: 220 ready", "C: ehlo %HOST%", "S: 250-mail.velkin.test",
            QStringLiteral("S: 250 %1").arg(QLatin1String(authLine))};
}

}  // namespace

TEST(OAuthSasl, SmtpSendsTheTokenOnTheAuthLine) {
    const auto bearer = [](quint16 port) { return expectedBearer(port); };
    const auto xoauth2 = [](quint16) { return kExpectedXOAuth2; };
    // "C: *" stands where the initial response is due; its content is checked afterwards through
    // the row's function, as it may depend on the port. After an error challenge the client has to
    // answer once more before the server sends its final reply: OAUTHBEARER with the byte ^A,
    // which is "AQ==" in base64, XOAUTH2 with an empty line. The reported text is the last line of
    // the final reply, followed by status and scope in brackets when the challenge could be read.
    playRows(
        {
            {"OAUTHBEARER preferred when both are offered",
             QStringList() << smtpGreeting("AUTH PLAIN XOAUTH2 OAUTHBEARER") << "C: *"
                           << "S: 235 2.7.0 accepted"
                           << "C: Quit",
             {},
             bearer},
            {"XOAUTH2 when it alone is offered",
             QStringList() << smtpGreeting("AUTH LOGIN PLAIN XOAUTH2") << "C: *"
                           << "S: 235 2.7.0 accepted"
                           << "C: Quit",
             {},
             xoauth2},
            {"a comma and an equals sign in the user name are escaped in the GS2 header",
             QStringList() << smtpGreeting("AUTH OAUTHBEARER") << "C: *"
                           << "S: 235 2.7.0 accepted"
                           << "C: Quit",
             {},
             [](quint16 port) { return expectedBearer(port, "a=2Cb=3Dc"); },
             QStringLiteral("a,b=c")},
            {"OAUTHBEARER error challenge: answered with ^A, the final reply reported",
             QStringList() << smtpGreeting("AUTH OAUTHBEARER") << "C: *"
                           << "S: 334 " + challenge(R"({"status":"invalid_token","scope":"mail",)"
                                                    R"("openid-configuration":"https://a.test/"})")
                           << "C: AQ=="
                           << "S: 535 5.7.8 Authentication failed"
                           << "C: Quit",
             QStringLiteral("The server refused the access token: 535 5.7.8 Authentication "
                            "failed (invalid_token, scope mail)"),
             bearer},
            {"XOAUTH2 error challenge: answered with an empty line",
             QStringList() << smtpGreeting("AUTH XOAUTH2") << "C: *"
                           << "S: 334 " + challenge(R"({"status":"401","schemes":"bearer",)"
                                                    R"("scope":"https://mail.test/"})")
                           << "C: "
                           << "S: 535-5.7.8 Username and Password not accepted."
                           << "S: 535 5.7.8 Learn more"
                           << "C: Quit",
             QStringLiteral("The server refused the access token: 535 5.7.8 Learn more (401, "
                            "scope https://mail.test/)"),
             xoauth2},
            {"a challenge that is not base64 JSON still gets its answer",
             QStringList() << smtpGreeting("AUTH XOAUTH2") << "C: *"
                           << "S: 334 not~json"
                           << "C: "
                           << "S: 535 5.7.8 no"
                           << "C: Quit",
             QStringLiteral("The server refused the access token: 535 5.7.8 no"), xoauth2},
            {"refused at once, without a challenge",
             QStringList() << smtpGreeting("AUTH XOAUTH2") << "C: *"
                           << "S: 535 5.7.139 Authentication unsuccessful, SmtpClientAuth is "
                              "disabled"
                           << "C: Quit",
             QStringLiteral("The server refused the access token: 535 5.7.139 Authentication "
                            "unsuccessful, SmtpClientAuth is disabled"),
             xoauth2},
            {"no OAuth mechanism offered: nothing sent, no fallback to another",
             QStringList() << smtpGreeting("AUTH PLAIN LOGIN") << "C: Quit",
             QStringLiteral("The SMTP server offers no OAuth log-in (OAUTHBEARER or XOAUTH2).")},
            {"a server beyond loopback without TLS never gets the token",
             QStringList() << smtpGreeting("AUTH OAUTHBEARER") << "C: Quit",
             QStringLiteral("127.0.0.1:%PORT% offers no secure connection (TLS): the access token "
                            "was not sent, since it would cross the network readable."),
             {},
             kUser,
             true},
        },
        smtpLogIn);
}

TEST(OAuthSasl, SmtpLogsInWithTheTokenBeforeSending) {
    // The order matters: send() resets the session first, then logs in, and only then names the
    // sender. XOAUTH2 is used because its response does not depend on the port, so the AUTH line
    // can be compared in full.
    ScriptedServer server(withHostName(
        QStringList() << smtpGreeting("AUTH XOAUTH2") << "C: Rset"
                      << "S: 250 ok"
                      << "C: AUTH XOAUTH2 " + QString::fromLatin1(kExpectedXOAuth2.toBase64())
                      << "S: 235 ok"
                      << "C: Mail from:<alice@velkin.test>"
                      << "S: 550 stop here"
                      << "C: Quit"));
    SmtpSession session(makeSocketTransport(5'000));
    session.connect({server.address(), true, kUser, QString(), kToken});
    OutgoingMessage message;
    message.sender = {QString(), kUser};
    message.to = {{QString(), QStringLiteral("bob@velkin.test")}};
    // The server's 550 to the sender ends the test early; the error is expected, and what counts
    // is that the script was followed up to there.
    EXPECT_THROW(session.send(message, sendingTimeNow(), HeaderLanguage::Other), MailError);
    session.disconnect();
    EXPECT_TRUE(server.waitFinished());
    EXPECT_EQ(server.failure(), QString());
}

TEST(OAuthSasl, Pop3SendsTheTokenInTheTwoLineForm) {
    const auto bearer = [](quint16 port) { return expectedBearer(port); };
    const auto xoauth2 = [](quint16) { return kExpectedXOAuth2; };
    // The lone "." ends the list of capabilities. The order in the SASL line puts XOAUTH2 first,
    // so choosing OAUTHBEARER cannot be a matter of taking the first match.
    const QStringList capaBoth = {
        "S: +OK ready", "C: CAPA", "S: +OK", "S: USER", "S: SASL PLAIN XOAUTH2 OAUTHBEARER",
        "S: ."};
    const QStringList capaXOAuth2 = {"S: +OK ready", "C: CAPA", "S: +OK", "S: SASL XOAUTH2",
                                     "S: ."};
    // The end of a dialogue in which the server turns the response down at once, without an error
    // challenge.
    const QStringList refusedToken = {"C: *", "S: -ERR [AUTH] Authentication failed."};
    // The client names the mechanism, waits for "+" and sends the response on the next line. If
    // CAPA is refused, the offer is unknown and XOAUTH2 is tried; if CAPA answers without an OAuth
    // mechanism, no AUTH command may follow. A "-ERR" to the AUTH command comes before the token
    // was sent, so it is reported as it stands and not as a refused token. The remote server
    // without TLS must see nothing after CAPA but Quit.
    playRows(
        {
            {"OAUTHBEARER when the SASL line offers it",
             QStringList() << capaBoth << "C: AUTH OAUTHBEARER"
                           << "S: + "
                           << "C: *"
                           << "S: +OK Logged in."
                           << "C: Quit",
             {},
             bearer},
            {"XOAUTH2 when the SASL line offers it alone",
             QStringList() << capaXOAuth2 << "C: AUTH XOAUTH2"
                           << "S: +"
                           << "C: *"
                           << "S: +OK Logged in."
                           << "C: Quit",
             {},
             xoauth2},
            {"XOAUTH2 when CAPA is refused",
             QStringList() << "S: +OK ready"
                           << "C: CAPA"
                           << "S: -ERR what"
                           << "C: AUTH XOAUTH2"
                           << "S: +"
                           << "C: *"
                           << "S: +OK Logged in."
                           << "C: Quit",
             {},
             xoauth2},
            {"XOAUTH2 error challenge: an empty line, then the final reply",
             QStringList() << capaXOAuth2 << "C: AUTH XOAUTH2"
                           << "S: +"
                           << "C: *"
                           << "S: + " + challenge(R"({"status":"401","schemes":"bearer"})") << "C: "
                           << "S: -ERR [AUTH] Authentication failed."
                           << "C: Quit",
             QStringLiteral(
                 "The server refused the access token: -ERR [AUTH] Authentication failed. (401)"),
             xoauth2},
            {"OAUTHBEARER error challenge: ^A, then the final reply",
             QStringList() << capaBoth << "C: AUTH OAUTHBEARER"
                           << "S: +"
                           << "C: *"
                           << "S: + " + challenge(R"({"status":"invalid_token"})") << "C: AQ=="
                           << "S: -ERR [AUTH] Authentication failed."
                           << "C: Quit",
             QStringLiteral("The server refused the access token: -ERR [AUTH] Authentication "
                            "failed. (invalid_token)"),
             bearer},
            {"refused without a challenge",
             QStringList() << capaXOAuth2 << "C: AUTH XOAUTH2"
                           << "S: +" << refusedToken << "C: Quit",
             QStringLiteral(
                 "The server refused the access token: -ERR [AUTH] Authentication failed."),
             xoauth2},
            {"the mechanism itself refused: no token sent",
             QStringList() << capaXOAuth2 << "C: AUTH XOAUTH2"
                           << "S: -ERR Unsupported authentication mechanism."
                           << "C: Quit",
             QStringLiteral("-ERR Unsupported authentication mechanism.")},
            {"a SASL line without OAuth: nothing sent",
             QStringList() << "S: +OK ready"
                           << "C: CAPA"
                           << "S: +OK"
                           << "S: SASL PLAIN"
                           << "S: ."
                           << "C: Quit",
             QStringLiteral("The POP3 server offers no OAuth log-in (OAUTHBEARER or XOAUTH2).")},
            {"a server beyond loopback without TLS never gets the token",
             QStringList() << capaXOAuth2 << "C: Quit",
             QStringLiteral("127.0.0.1:%PORT% offers no secure connection (TLS): the access token "
                            "was not sent, since it would cross the network readable."),
             {},
             kUser,
             true},
        },
        pop3LogIn);
}

namespace {

// A listening socket on `address`, port chosen by the system; -1 when it cannot be had.
int listenOn(const QHostAddress& address, quint16& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroed, so the port is 0 and the system picks a free one.
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(address.toIPv4Address());
    socklen_t length = sizeof where;
    // getsockname comes last because the chosen port is known only after bind. A failed socket()
    // also ends up here, since bind fails on the descriptor -1.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&where), length) != 0 || ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(where.sin_port);
    // The caller owns the descriptor and has to close it.
    return fd;
}

}  // namespace

// The guard rests on the address the socket is connected to, whatever name led there.
TEST(OAuthSasl, TellsALoopbackPeerFromAnotherAddressOfThisMachine) {
    QList<QHostAddress> addresses = {QHostAddress(QStringLiteral("127.0.0.1")),
                                     QHostAddress(QStringLiteral("127.8.9.10"))};
    // Adds the first IPv4 address of this machine that is not loopback. IPv6 addresses are passed
    // over because listenOn opens IPv4 sockets only.
    for (const QHostAddress& own : QNetworkInterface::allAddresses())
        if (own.protocol() == QAbstractSocket::IPv4Protocol && !own.isLoopback()) {
            addresses.append(own);
            break;
        }
    // Two addresses are fixed, so fewer than three means that the loop found none and the negative
    // case cannot be tested.
    if (addresses.size() < 3) GTEST_SKIP() << "this machine has no address beyond loopback";
    for (const QHostAddress& address : addresses) {
        quint16 port = 0;
        const int listener = listenOn(address, port);
        ASSERT_GE(listener, 0) << address.toString().toStdString();
        const auto transport = makeSocketTransport(5'000);
        // Before a connection exists the answer has to be no, so that an unopened transport does
        // not count as local.
        EXPECT_FALSE(transport->peerOnLoopback()) << "not open yet";
        // Nobody calls accept: the system completes the connection from the listening queue, which
        // is enough to know the peer's address.
        transport->open({address.toString(), port});
        EXPECT_EQ(transport->peerOnLoopback(), address.isLoopback())
            << address.toString().toStdString();
        transport->close();
        ::close(listener);
    }
}
