/*
 * Drives an SmtpSession over a real socket against a scripted server and checks both the dialogue
 * and the resulting error text. In a script, "C:" lines are expected from the client, "S:" lines
 * are sent whole, "P:" sends text without ending the line, and "WAIT" and "CLOSE" delay or end the
 * connection. The table tests pass rows to playRows, which calls sendOnce for each and compares
 * the error and the server's own findings with the row. Shared line lists are cut with mid() to
 * splice in other replies, so positions in them matter.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "mail/MailLimits.h"
#include "mail/MailTexts.h"
#include "mail/NameLookup.h"
#include "mail/SmtpSession.h"
#include "tests/mail/DialogueScript.h"
#include "tests/support/QtPrinters.h"

namespace {

// Expected texts are compared whole, so wording and punctuation count. This one belongs to a
// connection the server ended; a read that gets no answer in time gives the next one.
const QString kClosed = QStringLiteral("La connexion s'est terminée proprement.");
// The number is the Linux errno ETIMEDOUT, and the break inside the text is CR LF, not a bare LF.
const QString kTimedOut = QStringLiteral("Erreur de socket # 110\r\nDélai de connexion dépassé.");

// Covers the awkward parts of a send. With one To and one Bcc recipient there are two RCPT lines,
// but the header in kDataLines names only the first. Two body lines begin with a dot, which is
// doubled on the wire: "." becomes ".." and so cannot be taken for the end of the message, while
// "plain" is sent as it is.
OutgoingMessage shortMessage() {
    OutgoingMessage message;
    message.sender = {QStringLiteral("Me"), QStringLiteral("me@velkin.test")};
    message.charsetName = QStringLiteral("US-ASCII");
    message.to = {{QString(), QStringLiteral("you@velkin.test")}};
    message.bcc = {{QString(), QStringLiteral("hidden@velkin.test")}};
    message.subject = QStringLiteral("hello");
    message.body = {QStringLiteral("."), QStringLiteral(".hidden"), QStringLiteral("plain")};
    return message;
}

// What the server reads after "Data" for shortMessage(), dot-stuffed, up to the final ".".
const QStringList kDataLines = {
    "C: From: \"Me\" <me@velkin.test>",
    "C: Subject: hello",
    "C: To: you@velkin.test",
    "C: Content-Type: text/plain; charset=\"US-ASCII\"",
    "C: Date: Tue, 5 Mar 2024 14:07:09 +0100",
    "C: X-Priority: 3",
    "C: X-Library: Velkin mail library 1.0",
    "C: ",
    "C: ..",
    "C: ..hidden",
    "C: plain",
    "C: .",
};

// The ehlo reply lists no extensions, so the session waits for each reply before its next line.
// The client's host name depends on the machine, hence the %HOST% mark, which withHostName handles
// before the script is played.
const QStringList kGreeting = {"S: 220 mail.velkin.test ready", "C: ehlo %HOST%",
                               "S: 250 mail.velkin.test"};
// Tests cut this list by position: commands stand at even indexes, each followed by its reply.
// mid(2) drops Rset and its reply, mid(0, 5) ends after the first RCPT line, mid(0, 7) after the
// second and mid(0, 9) after Data, so a row can supply its own reply there. Adding or moving a
// line shifts all of these cuts.
const QStringList kEnvelope = {"C: Rset",
                               "S: 250 ok",
                               "C: Mail from:<me@velkin.test>",
                               "S: 250 ok",
                               "C: RCPT to:<you@velkin.test>",
                               "S: 250 ok",
                               "C: RCPT to:<hidden@velkin.test>",
                               "S: 250 ok",
                               "C: Data",
                               "S: 354 go ahead"};

// The caller's order: connect, send, and disconnect whatever happened to the send.
void sendOnce(const QString& address, SmtpSettings settings, OutgoingMessage message,
              int timeoutMs = 5'000) {
    SmtpSession session(makeSocketTransport(timeoutMs));
    // settings is a copy, so every run can fill in its own server's address without changing the
    // settings the rows share.
    settings.server = address;
    // Stands outside the try: if it throws, nothing here calls disconnect, so the Quit expected
    // after a refused greeting has to come from the session itself.
    session.connect(settings);
    // A fixed time keeps the Date line predictable: the offset of 3600 seconds is written as
    // "+0100" in kDataLines.
    const SendingTime when{QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)), 3600};
    try {
        session.send(message, when, HeaderLanguage::Other);
    } catch (const MailError&) {
        // The send's error must be the one that gets out. If disconnect threw here, the rethrow
        // below would not be reached and the caller would see the goodbye's error instead of the
        // refusal.
        session.disconnect();
        throw;
    }
    session.disconnect();
}

// The server stays empty because sendOnce sets it; a test that connects by itself has to fill it
// in. The login scripts hold the encoded forms of this name and password, so they must change
// together.
SmtpSettings withLogin() {
    return {QString(), true, QStringLiteral("alice@velkin.test"), QStringLiteral("pw-alice")};
}

// Gives each row a server and a session of its own. EXPECT rather than ASSERT lets the remaining
// rows run after a mismatch, and the row name in the message tells which one failed. An empty
// expectedError means the send must succeed.
void playRows(const std::vector<DialogueRow>& rows, const SmtpSettings& settings,
              int timeoutMs = 5'000) {
    for (const DialogueRow& row : rows) {
        ScriptedServer server(withHostName(row.script));
        const QString error = playDialogue(server, [&](const QString& address) {
            sendOnce(address, settings, shortMessage(), timeoutMs);
        });
        EXPECT_EQ(error, row.expectedError) << row.name;
        // Waits first, so that the script has been played to its end when failure() is read.
        EXPECT_TRUE(server.waitFinished()) << row.name;
        EXPECT_EQ(server.failure(), QString()) << row.name;
    }
}

}  // namespace

// These settings ask for no login, so the first row expects no auth command although the server
// offers AUTH LOGIN.
TEST(SmtpDialogue, SendsWithoutAuthentication) {
    // After a refused ehlo the session tries Helo and then goes on to the envelope. In the last
    // row Rset is answered by an empty line and a 500, yet Mail follows as usual; kEnvelope.mid(2)
    // leaves out the normal Rset pair because the row spells out its own.
    playRows({{"plain send",
               QStringList() << "S: 220 ready"
                             << "C: ehlo %HOST%"
                             << "S: 250-mail.velkin.test"
                             << "S: 250-SIZE 1000"
                             << "S: 250 AUTH LOGIN" << kEnvelope << kDataLines << "S: 250 queued"
                             << "C: Quit",
               {}},
              {"extension greeting refused: Helo, and no mechanisms",
               QStringList() << "S: 220 ready"
                             << "C: ehlo %HOST%"
                             << "S: 502 unknown"
                             << "C: Helo %HOST%"
                             << "S: 250 hi" << kEnvelope << kDataLines << "S: 250 queued"
                             << "C: Quit",
               {}},
              {"a reply to Rset is not judged, and empty reply lines are skipped",
               QStringList() << kGreeting << "C: Rset"
                             << "S: "
                             << "S: 500 what" << kEnvelope.mid(2) << kDataLines << "S: 250 queued"
                             << "C: Quit",
               {}}},
             SmtpSettings{});
}

// The mechanism is picked from the ehlo reply: LOGIN if it is offered, even when PLAIN is listed
// before it, else PLAIN, else none. The offer may stand on any later line of the reply, not just
// the last.
TEST(SmtpDialogue, AuthenticatesWithLoginWhenOffered) {
    // Stops before the server's verdict on the password, so that a row can add 235 or 535. Rset
    // goes ahead of auth and is not repeated, which is why the successful rows continue with
    // kEnvelope.mid(2).
    const QStringList logIn = {
        "C: Rset",
        "S: 250 ok",
        "C: auth LOGIN",
        "S: 334 VXNlcm5hbWU6",          // "Username:"
        "C: YWxpY2VAdmVsa2luLnRlc3Q=",  // "alice@velkin.test"
        "S: 334 UGFzc3dvcmQ6",          // "Password:"
        "C: cHctYWxpY2U=",              // "pw-alice"
    };
    // PLAIN needs no 334 exchange, as the credentials travel with the command. With only CRAM-MD5
    // on offer the session goes straight from Rset to Mail, and the 530 given to Mail becomes the
    // error.
    playRows({{"AUTH LOGIN offered",
               QStringList() << "S: 220 ready"
                             << "C: ehlo %HOST%"
                             << "S: 250-x"
                             << "S: 250 AUTH PLAIN LOGIN" << logIn << "S: 235 ok"
                             << kEnvelope.mid(2) << kDataLines << "S: 250 queued"
                             << "C: Quit",
               {}},
              {"old AUTH= form, lower case",
               QStringList() << "S: 220 ready"
                             << "C: ehlo %HOST%"
                             << "S: 250-x"
                             << "S: 250-auth=login"
                             << "S: 250 ok" << logIn << "S: 235 ok" << kEnvelope.mid(2)
                             << kDataLines << "S: 250 queued"
                             << "C: Quit",
               {}},
              {"password refused",
               QStringList() << "S: 220 ready"
                             << "C: ehlo %HOST%"
                             << "S: 250-x"
                             << "S: 250 AUTH LOGIN" << logIn << "S: 535 5.7.8 authentication failed"
                             << "C: Quit",
               "535 5.7.8 authentication failed"},
              {"LOGIN not offered but PLAIN: AUTH PLAIN with the credentials in one line",
               QStringList() << "S: 220 ready"
                             << "C: ehlo %HOST%"
                             << "S: 250-x"
                             << "S: 250 AUTH PLAIN CRAM-MD5"
                             << "C: Rset"
                             << "S: 250 ok"
                             // "\0alice@velkin.test\0pw-alice"
                             << "C: auth PLAIN AGFsaWNlQHZlbGtpbi50ZXN0AHB3LWFsaWNl"
                             << "S: 235 ok" << kEnvelope.mid(2) << kDataLines << "S: 250 queued"
                             << "C: Quit",
               {}},
              {"neither LOGIN nor PLAIN: no AUTH, the server's refusal is what the user sees",
               QStringList() << "S: 220 ready"
                             << "C: ehlo %HOST%"
                             << "S: 250-x"
                             << "S: 250 AUTH CRAM-MD5"
                             << "C: Rset"
                             << "S: 250 ok"
                             << "C: Mail from:<me@velkin.test>"
                             << "S: 530 5.7.0 Authentication required"
                             << "C: Quit",
               "530 5.7.0 Authentication required"}},
             withLogin());
}

// A refusal becomes the error text with its code kept in front, and the connection still ends with
// Quit. Recipients differ: their refusals are collected until the last RCPT is answered, then
// reported with their addresses under a count.
TEST(SmtpDialogue, RefusalsEndTheOperationWithTheServersLine) {
    // In the 251 row, mid(0, 5) stops after the first RCPT line and mid(6, 2) adds the second
    // recipient with its 250; no Data follows. In the multi-line refusal, blanks at the end are
    // dropped while those after the code stay. "2x0" is a refusal despite its leading 2. In the
    // last row the NUL and the 0x01 byte each become one blank, hence the two blanks in the
    // expected text.
    playRows({{"greeting refused: Quit and close",
               {"S: 554 no service here", "C: Quit"},
               "554 no service here"},
              {"Helo refused after the extension greeting was",
               QStringList() << "S: 220 ready"
                             << "C: ehlo %HOST%"
                             << "S: 500 no"
                             << "C: Helo %HOST%"
                             << "S: 501 go away"
                             << "C: Quit",
               "501 go away"},
              {"251 is not good enough for a recipient; the next one is still asked",
               QStringList() << kGreeting << kEnvelope.mid(0, 5) << "S: 251 will forward"
                             << kEnvelope.mid(6, 2) << "C: Quit",
               "The server refused 1 of the 2 recipients; nothing was sent:\n"
               "you@velkin.test: 251 will forward"},
              {"multi-line refusal: the last line is the text",
               QStringList() << kGreeting << kEnvelope.mid(0, 7) << "S: 550-first line"
                             << "S: 550-second line"
                             << "S: 550   no such user   "
                             << "C: Quit",
               "The server refused 1 of the 2 recipients; nothing was sent:\n"
               "hidden@velkin.test: 550   no such user"},
              {"Data refused",
               QStringList() << kGreeting << kEnvelope.mid(0, 9) << "S: 554 no data"
                             << "C: Quit",
               "554 no data"},
              {"message refused after the final dot",
               QStringList() << kGreeting << kEnvelope << kDataLines << "S: 552 too big"
                             << "C: Quit",
               "552 too big"},
              {"a code that is not a number",
               QStringList() << "S: 2x0 hmm"
                             << "C: Quit",
               "2x0 hmm"},
              {"binary and NUL bytes in a refusal are shown as blanks",
               QStringList() << "S: 554 bad" + QString(QChar(0)) + "\x01reply"
                             << "C: Quit",
               "554 bad  reply"}},
             SmtpSettings{});
}

// A reply cut short does not count as a reply: "250-" promises more lines, so a close at that
// point gives kClosed, not a successful ehlo.
TEST(SmtpDialogue, BrokenConnectionsAndSilentServers) {
    // The 300 ms timeout is well below the server's 1500 ms wait, so the read gives up while the
    // connection is still open. Keep that order when changing either number, or the last row no
    // longer tests the timeout.
    playRows({{"server closes in the middle of a multi-line reply",
               {"S: 220 ready", "C: ehlo %HOST%", "S: 250-mail.velkin.test", "CLOSE"},
               kClosed},
              {"server closes before greeting", {"CLOSE"}, kClosed},
              {"server closes during the send; Quit finds the connection gone",
               QStringList() << kGreeting << "C: Rset"
                             << "CLOSE",
               kClosed},
              {"silent server: the read gives up",
               {"S: 220 ready", "C: ehlo %HOST%", "WAIT 1500"},
               kTimedOut}},
             SmtpSettings{}, 300);
}

// The expected texts come from lineTooLongText() and replyTooLongText(), so the rows check which
// limit was hit, not how it is worded.
TEST(SmtpDialogue, RefusesOverlongAndEndlessReplies) {
    const QString megabyteLine = "S: 220 " + QString(2 * 1024 * 1024, QLatin1Char('x'));
    QStringList endless = {"S: 220 ready", "C: ehlo %HOST%"};
    // Counts up to kMaxReplyLines inclusive, which gives one line more than the limit; were it 3,
    // four lines would be sent. Each carries the "-" that announces another.
    for (int i = 0; i <= kMaxReplyLines; ++i) endless << "S: 250-line";
    playRows({{"a greeting line of two megabytes", {megabyteLine}, lineTooLongText()},
              {"a multi-line reply that never ends", endless, replyTooLongText()}},
             SmtpSettings{});
}

// A line break inside an address would let the rest of it reach the server as a separate command;
// the To value here contains a whole second RCPT line. The check must therefore come before the
// first line of the send, Rset included.
TEST(SmtpDialogue, RefusesLineBreaksInCommandArgumentsBeforeSending) {
    const QString hostile = QStringLiteral("you@velkin.test>\r\nRCPT to:<evil@x.test");
    struct Case {
        const char* name;
        OutgoingMessage message;
        QString error;
    };
    OutgoingMessage toHostile = shortMessage();
    toHostile.to = {{QString(), hostile}};
    OutgoingMessage bccHostile = shortMessage();
    // A bare LF, without a CR before it, must be refused too.
    bccHostile.bcc = {{QString(), QStringLiteral("a@x.test\nDATA")}};
    OutgoingMessage senderHostile = shortMessage();
    senderHostile.sender.address = QStringLiteral("me@x.test") + QChar(0) + QStringLiteral("x");
    // In the error text a CR LF pair or a lone LF appears as one blank, which keeps the message on
    // one line, while the NUL stays in the address as it is.
    const Case cases[] = {
        {"To address", toHostile,
         "The address \"you@velkin.test> RCPT to:<evil@x.test\" must not contain a line break or a "
         "NUL character."},
        {"Bcc address", bccHostile,
         "The address \"a@x.test DATA\" must not contain a line break or a NUL character."},
        {"sender address", senderHostile,
         "The address \"me@x.test" + QString(QChar(0)) +
             "x\" must not contain a line break or a NUL character."},
    };
    for (const Case& c : cases) {
        // Nothing of the send reaches the server; the disconnect still says goodbye.
        ScriptedServer server(withHostName(QStringList() << kGreeting << "C: Quit"));
        const QString error = playDialogue(
            server, [&](const QString& address) { sendOnce(address, SmtpSettings{}, c.message); });
        EXPECT_EQ(error, c.error) << c.name;
        ASSERT_TRUE(server.waitFinished());
        EXPECT_EQ(server.failure(), QString()) << c.name;
        // The two lines are ehlo and Quit.
        EXPECT_EQ(server.received().size(), 2) << c.name;
    }
}

// The check has to come before the socket is opened: otherwise the attempt on port 1 would decide
// the outcome, and a socket error would take the place of the expected text.
TEST(SmtpDialogue, RefusesLineBreaksInCredentialsBeforeConnecting) {
    SmtpSettings settings = withLogin();
    settings.server = QStringLiteral("127.0.0.1:1");  // never reached
    settings.password = QStringLiteral("pw\r\nQuit");
    SmtpSession session(makeSocketTransport(300));
    try {
        session.connect(settings);
        // FAIL returns from the test, so the check of connected() at the end is reached only
        // through the catch.
        FAIL() << "connect accepted a password with a line break";
    } catch (const MailError& error) {
        EXPECT_EQ(error.text(),
                  QStringLiteral("The password must not contain a line break or a NUL character."));
    }
    EXPECT_FALSE(session.connected());
}

// The host name is accepted in either case, and a numeric address works in its place. Connecting
// and disconnecting without a send makes a complete dialogue of greeting, ehlo and Quit; Rset is
// not part of it.
TEST(SmtpDialogue, ServerFieldForms) {
    for (const QString& form : {QStringLiteral("LOCALHOST:%1"), QStringLiteral("localhost:%1"),
                                QStringLiteral("127.0.0.1:%1")}) {
        ScriptedServer server(withHostName(QStringList() << kGreeting << "C: Quit"));
        SmtpSession session(makeSocketTransport(5'000));
        session.connect({form.arg(server.port()), false, {}, {}});
        EXPECT_TRUE(session.connected());
        session.disconnect();
        EXPECT_FALSE(session.connected());
        ASSERT_TRUE(server.waitFinished());
        EXPECT_EQ(server.failure(), QString()) << form.toStdString();
    }
}

TEST(SmtpDialogue, ConnectionFailuresCarryTheSocketError) {
    // A port that was just free: bind, read the number, close.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0, which makes bind choose a free one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
    // Reads back the port that bind chose. It is in network byte order, hence the ntohs where the
    // address text is built.
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(fd);
    // The names are looked up by a stand-in that knows none, so no lookup leaves the machine.
    QStringList lookedUp;
    // Records each host it is asked for. The list is captured by reference, so it has to outlive
    // the sessions that use this lookup.
    const NameLookup knowsNone = [&lookedUp](const char* host, const char*, const addrinfo&,
                                             addrinfo**) {
        lookedUp << QString::fromUtf8(host);
        return EAI_NONAME;
    };
    struct Case {
        QString server;
        QString error;
        MailFailure failure;
    };
    // 111 is ECONNREFUSED on Linux. An empty server name has its own text but the same failure
    // kind as an unknown host.
    const Case cases[] = {
        {QStringLiteral("127.0.0.1:%1").arg(ntohs(address.sin_port)),
         QStringLiteral("Erreur de socket # 111\r\nConnexion refusée."), MailFailure::Unreachable},
        {QStringLiteral("nohost.invalid:587"),
         QStringLiteral("Cannot find the server \"nohost.invalid\"."), MailFailure::HostNotFound},
        {QString(), QStringLiteral("No server name is set."), MailFailure::HostNotFound},
    };
    for (const Case& c : cases) {
        SmtpSession session(makeSocketTransport(2'000, knowsNone));
        try {
            session.connect({c.server, false, {}, {}});
            ADD_FAILURE() << "connected to " << c.server.toStdString();
        } catch (const MailError& error) {
            EXPECT_EQ(error.text(), c.error) << c.server.toStdString();
            EXPECT_EQ(error.failure(), c.failure) << c.server.toStdString();
        }
        EXPECT_FALSE(session.connected());
        session.disconnect();  // nothing to say goodbye to; must not throw
    }
    // One lookup for three cases: the numeric address does not go through the lookup, and the
    // empty name is refused before it.
    EXPECT_EQ(lookedUp, QStringList{QStringLiteral("nohost.invalid")});
}

// When PIPELINING is offered, Rset, Mail and both RCPT lines go out without waiting, and then one
// reply is read for each, in order. Data stays out of the group because sending it depends on
// those replies.
TEST(SmtpDialogue, PipelinesTheEnvelopeWhenOffered) {
    const QStringList pipelining = {"S: 220 ready", "C: ehlo %HOST%", "S: 250-mail.velkin.test",
                                    "S: 250-PIPELINING", "S: 250 AUTH LOGIN"};
    // The client's whole envelope arrives before the first reply is sent.
    const QStringList group = {"C: Rset", "C: Mail from:<me@velkin.test>",
                               "C: RCPT to:<you@velkin.test>", "C: RCPT to:<hidden@velkin.test>"};
    // All four replies are read even after a refusal; one left unread would be taken for the
    // answer to a later command. When the sender is refused, the two 503 lines merely follow from
    // that, so only the 553 is reported. In the split row "25" and "0 ok" join into "250 ok", the
    // next two lines form one reply, and "250 o" and "k" make the third. In the last row the
    // fourth reply is missing, so the error is the closed connection.
    playRows({{"the envelope in one group, Data after its replies",
               QStringList() << pipelining << group << "S: 250 ok"
                             << "S: 250 ok"
                             << "S: 250 ok"
                             << "S: 250 ok"
                             << "C: Data"
                             << "S: 354 go ahead" << kDataLines << "S: 250 queued"
                             << "C: Quit",
               {}},
              {"a refused recipient inside the group: its address and line, and no Data",
               QStringList() << pipelining << group << "S: 250 ok"
                             << "S: 250 ok"
                             << "S: 550 5.1.1 <you@velkin.test>: User unknown"
                             << "S: 250 ok"
                             << "C: Quit",
               "The server refused 1 of the 2 recipients; nothing was sent:\n"
               "you@velkin.test: 550 5.1.1 <you@velkin.test>: User unknown"},
              {"two refusals: both are named",
               QStringList() << pipelining << group << "S: 250 ok"
                             << "S: 250 ok"
                             << "S: 550 first"
                             << "S: 550 second"
                             << "C: Quit",
               "The server refused all 2 recipients; nothing was sent:\n"
               "you@velkin.test: 550 first\nhidden@velkin.test: 550 second"},
              {"the sender refused: the recipients' replies are still read",
               QStringList() << pipelining << group << "S: 250 ok"
                             << "S: 553 bad sender"
                             << "S: 503 need MAIL"
                             << "S: 503 need MAIL"
                             << "C: Quit",
               "553 bad sender"},
              {"replies split and in bursts, multi-line among them",
               QStringList() << pipelining << group << "P: 25"
                             << "WAIT 50"
                             << "S: 0 ok"
                             << "S: 250-ok then"
                             << "S: 250 more"
                             << "P: 250 o"
                             << "WAIT 50"
                             << "S: k"
                             << "S: 250 ok"
                             << "C: Data"
                             << "S: 354 go ahead" << kDataLines << "S: 250 queued"
                             << "C: Quit",
               {}},
              {"server closes before the last reply",
               QStringList() << pipelining << group << "S: 250 ok"
                             << "S: 250 ok"
                             << "S: 250 ok"
                             << "CLOSE",
               kClosed}},
             SmtpSettings{});
    // The login goes step by step, since each line answers a reply. Rset was sent before it, so
    // group.mid(1) leaves three commands, matched by three 250 replies.
    playRows({{"after LOGIN the rest of the envelope is one group",
               QStringList() << pipelining << "C: Rset"
                             << "S: 250 ok"
                             << "C: auth LOGIN"
                             << "S: 334 VXNlcm5hbWU6"          // "Username:"
                             << "C: YWxpY2VAdmVsa2luLnRlc3Q="  // "alice@velkin.test"
                             << "S: 334 UGFzc3dvcmQ6"          // "Password:"
                             << "C: cHctYWxpY2U="              // "pw-alice"
                             << "S: 235 ok" << group.mid(1) << "S: 250 ok"
                             << "S: 250 ok"
                             << "S: 250 ok"
                             << "C: Data"
                             << "S: 354 go ahead" << kDataLines << "S: 250 queued"
                             << "C: Quit",
               {}}},
             withLogin());
}
