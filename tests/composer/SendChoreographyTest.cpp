/*
 * Runs whole sends through sendFromComposer and checks, in order, what they asked of the windows.
 * A test fills the values, builds a server script that matches them, starts the scripted SMTP or
 * POP3 server, and only then can put the server's address into the values and start the send.
 * RecordingUi supplies the values and answers and turns the calls it receives into lines of text.
 * When the send has returned, the test waits for the server to finish, checks that it noted no
 * failure, and compares the recorded lines.
 */
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QThread>

#include "composer/SendChoreography.h"
#include "core/AppInfo.h"
#include "mail/MailTexts.h"
#include "tests/sending/SendScripts.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestCertificates.h"

using namespace sendscripts;

namespace {

// Plays the windows' part and writes down, in order, everything the send asked of them.
class RecordingUi : public ComposerSendControls {
public:
    // Must be complete before the send starts, the server address included, as readValues hands it
    // out as it stands.
    SendValues values;
    // Set by setPop3LoginDone and read back by pop3LoginDone, so a log-in is remembered as long as
    // this object lives. A fresh object starts without one.
    bool pop3Done = false;
    // The single answer given to whatever question comes, be it the confirmation, the certificate
    // or the refused recipients.
    bool confirmAnswer = true;
    // The first word tells the kind of entry, and the tests pick entries by it, so a changed
    // prefix must be changed in visibleSteps and in the filters as well.
    QStringList trace;
    // Rows of the latest report, replaced rather than appended. Stays empty when no report was
    // shown.
    QList<RecipientReply> reported;
    std::function<void()> whileAsked;  // runs while a question waits for its answer

    // Only what the user sees of the progress and the outcome.
    QStringList visibleSteps() const {
        QStringList steps;
        // The blank belongs to each prefix, which leaves the text after it free. "step Sending" is
        // kept, while "pump", "send off" and "confirm ..." are dropped, so questions have to be
        // checked on the full trace.
        for (const QString& entry : trace)
            if (entry.startsWith("step ") || entry.startsWith("message ") ||
                entry.startsWith("error ") || entry.startsWith("report "))
                steps << entry;
        return steps;
    }

    void checkSettings() override { trace << "check"; }
    // Leaves no trace entry, like pop3LoginDone, so the expected traces don't depend on how often
    // the send reads its inputs.
    SendValues readValues() override { return values; }
    bool confirm(const QString& question) override {
        trace << "confirm " + question;
        // Called after the question is recorded and before the answer is returned, so the send is
        // still held at the question. Most tests set no hook, and calling an empty std::function
        // would throw.
        if (whileAsked) whileAsked();
        return confirmAnswer;
    }
    void setComposerEnabled(bool enabled) override { trace << on("composer", enabled); }
    void setStepText(const QString& text) override { trace << "step " + text; }
    void showProgress() override { trace << "show box"; }
    void hideProgress() override { trace << "hide box"; }
    void pumpMessages() override { trace << "pump"; }
    void setSendEnabled(bool enabled) override { trace << on("send", enabled); }
    void setSendToListEnabled(bool enabled) override { trace << on("send to list", enabled); }
    // Recorded apart from "send on", so that a trace shows whether the send button was switched on
    // outright or left to the windows' own rule.
    void reapplySendRule() override { trace << "send by rule"; }
    bool pop3LoginDone() const override { return pop3Done; }
    void setPop3LoginDone() override {
        pop3Done = true;
        trace << "pop3 done";
    }
    void showMessage(const QString& text) override { trace << "message " + text; }
    void showError(const QString& text) override { trace << "error " + text; }
    void showRecipientsReport(const QString& heading,
                              const QList<RecipientReply>& recipients) override {
        // The heading goes into the trace, where its place among the steps can be checked. The
        // rows are kept as data for checks on single recipients.
        trace << "report " + heading;
        reported = recipients;
    }

private:
    // Gives entries such as "send to list off" for ("send to list", false).
    static QString on(const QString& what, bool enabled) {
        return what + (enabled ? " on" : " off");
    }
};

const QString kSender = QStringLiteral("alice@velkin.test");
const QString kRecipient = QStringLiteral("bob@velkin.test");
// Doesn't contain kRecipient, so the envelope of a list send differs from that of a send to one
// address.
const QStringList kList = {QStringLiteral("carol@velkin.test"), QStringLiteral("dave@velkin.test")};

// Fills both the single address and the list, so the same values serve either kind of send. The
// confirmation, the access mode and the POP3 fields keep their defaults until a test sets them.
// Callers pass an empty server when the real address is known only after the script has been
// built.
SendValues valuesFor(const QString& smtpServer) {
    SendValues values;
    values.text = QStringLiteral("hello");
    values.address = kRecipient;
    values.recipients = kList;
    values.senderAddress = kSender;
    values.senderName = QStringLiteral("Alice");
    values.charset = QStringLiteral("ISO-8859-1");
    values.smtpServer = smtpServer;
    return values;
}

// An address where nothing listens.
QString closedPort() {
    QTcpServer probe;
    // No port is given, so the system picks a free one. It has to be read before close(), since
    // serverPort() returns 0 once the socket no longer listens.
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

// The 400 has to stay well below the 1500 in the silent server's script, or the server would stop
// waiting before the client gives up. The rest of the environment keeps its defaults.
SendEnvironment shortTimeouts() {
    SendEnvironment environment;
    environment.transport = [] { return makeSocketTransport(400); };
    return environment;
}

}  // namespace

// The steps of the mail work reach the windows as posts the event loop shows as it turns: the
// worker never waits for a pump of this thread.
TEST(SendChoreography, OneAddressSuccessDoesEveryStepInOrder) {
    RecordingUi ui;
    ui.values = valuesFor({});
    // The script states how many data lines the message will have, so the fields that shape the
    // message must be set before this point. The server's address and the confirmation flag can
    // follow later.
    ScriptedServer smtp(
        acceptingSmtp(kSender, {kRecipient}, dataLineCount(ui.values, SendKind::OneAddress)));
    ui.values.smtpServer = smtp.address();
    ui.values.confirm = true;

    sendFromComposer(SendKind::OneAddress, ui, SendEnvironment{});

    // The failure text is read only after the server has come to the end of its script, as an
    // earlier look could miss a mismatch that is still to come.
    ASSERT_TRUE(smtp.waitFinished());
    EXPECT_EQ(smtp.failure(), QString());
    // The whole trace is compared, so an extra, missing or swapped call fails the test. Here the
    // box is hidden before the composer comes back, and the send button returns only after the
    // message.
    EXPECT_EQ(
        ui.trace,
        (QStringList{"check", "confirm Do you really want to send this velkin ?", "composer off",
                     "step Velkin 1.0", "show box", "pump", "send off", "step Message Preparation",
                     "pump", "step SMTP Connection", "step Sending", "step End of transmission",
                     "hide box", "composer on", "message Velkin sent!", "send on"}));
}

TEST(SendChoreography, ListSuccessDoesEveryStepInOrder) {
    RecordingUi ui;
    ui.values = valuesFor({});
    ScriptedServer smtp(acceptingSmtp(kSender, kList, dataLineCount(ui.values, SendKind::List)));
    ui.values.smtpServer = smtp.address();
    ui.values.confirm = true;

    sendFromComposer(SendKind::List, ui, SendEnvironment{});

    ASSERT_TRUE(smtp.waitFinished());
    EXPECT_EQ(smtp.failure(), QString());
    // Differs from the single send in more than its texts: both buttons go off, the composer comes
    // back before the box is hidden, and at the end the list button is switched on while the send
    // button is left to its rule.
    EXPECT_EQ(
        ui.trace,
        (QStringList{"check", "confirm Do you really want to send these velkins ?", "composer off",
                     "step Velkin 1.0", "show box", "pump", "send to list off", "send off",
                     "step Message Preparation ", "pump", "step SMTP Connection", "step Sending",
                     "step End of transmission", "composer on", "hide box",
                     "message Message(s) sent!", "send to list on", "send by rule"}));
}

TEST(SendChoreography, StepTextsOfEachOutcome) {
    // None means that the case neither starts a POP3 server nor fills in the POP3 fields.
    enum class Pop3 { None, Accepts, Refuses };
    // What the SMTP side does. The last three end the attempt before "step Sending" is reached.
    enum class Smtp { Accepts, RefusesRecipient, NotListening, ClosesAtGreeting, Silent };
    struct Case {
        const char* name;
        SendKind kind;
        Pop3 pop3;
        Smtp smtp;
        QStringList steps;
    };
    const QString title = "step Velkin 1.0";
    const QString prepareOne = "step Message Preparation";
    // The trailing blank is part of the list send's text. The comparison is exact, so it must not
    // be trimmed away.
    const QString prepareList = "step Message Preparation ";
    const QString pop3 = "step POP3 Authentification...";
    const QString connect = "step SMTP Connection";
    const QString sending = "step Sending";
    const QString end = "step End of transmission";
    const QString refused = "error 550 5.1.1 no such user";
    // A list whose recipients are refused ends in a report, where a single refused address ends in
    // an error with the server's reply.
    const QString refusedList = "report The server refused all 2 recipients; nothing was sent.";
    const QString notListening = "error Erreur de socket # 111\r\nConnexion refusée.";
    const QString closed = "error La connexion s'est terminée proprement.";
    const QString timedOut = "error Erreur de socket # 110\r\nDélai de connexion dépassé.";
    const QString pop3Refused = "error -ERR refused";
    const QString sentOne = "message Velkin sent!";
    const QString sentList = "message Message(s) sent!";
    const SendKind one = SendKind::OneAddress;
    const SendKind list = SendKind::List;

    // The two kinds part ways on failure. A single send shows "End of transmission" before its
    // error in each failing case here. A list send goes straight to the error when the POP3 log-in
    // or the connection fails, and shows that step only if the session got as far as the
    // recipients.
    const Case cases[] = {
        {"one sent",
         one,
         Pop3::None,
         Smtp::Accepts,
         {title, prepareOne, connect, sending, end, sentOne}},
        {"one after POP3",
         one,
         Pop3::Accepts,
         Smtp::Accepts,
         {title, prepareOne, pop3, connect, sending, end, sentOne}},
        {"one, POP3 refused",
         one,
         Pop3::Refuses,
         Smtp::Accepts,
         {title, prepareOne, pop3, end, pop3Refused}},
        {"one, recipient refused",
         one,
         Pop3::None,
         Smtp::RefusesRecipient,
         {title, prepareOne, connect, sending, end, refused}},
        {"one, nothing listens",
         one,
         Pop3::None,
         Smtp::NotListening,
         {title, prepareOne, connect, end, notListening}},
        {"one, closed at greeting",
         one,
         Pop3::None,
         Smtp::ClosesAtGreeting,
         {title, prepareOne, connect, end, closed}},
        {"one, silent server",
         one,
         Pop3::None,
         Smtp::Silent,
         {title, prepareOne, connect, end, timedOut}},
        {"list sent",
         list,
         Pop3::None,
         Smtp::Accepts,
         {title, prepareList, connect, sending, end, sentList}},
        {"list after POP3",
         list,
         Pop3::Accepts,
         Smtp::Accepts,
         {title, prepareList, pop3, connect, sending, end, sentList}},
        {"list, POP3 refused",
         list,
         Pop3::Refuses,
         Smtp::Accepts,
         {title, prepareList, pop3, pop3Refused}},
        {"list, recipients refused",
         list,
         Pop3::None,
         Smtp::RefusesRecipient,
         {title, prepareList, connect, sending, end, refusedList}},
        {"list, nothing listens",
         list,
         Pop3::None,
         Smtp::NotListening,
         {title, prepareList, connect, notListening}},
        {"list, closed at greeting",
         list,
         Pop3::None,
         Smtp::ClosesAtGreeting,
         {title, prepareList, connect, closed}},
        {"list, silent server",
         list,
         Pop3::None,
         Smtp::Silent,
         {title, prepareList, connect, timedOut}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, as a POP3 log-in or trace entries left from the case before
        // would spoil the checks.
        RecordingUi ui;
        ui.values = valuesFor({});
        const QStringList recipients = c.kind == one ? QStringList{kRecipient} : kList;
        QStringList smtpScript;
        switch (c.smtp) {
            case Smtp::Accepts:
                smtpScript = acceptingSmtp(kSender, recipients, dataLineCount(ui.values, c.kind));
                break;
            case Smtp::RefusesRecipient:
                // One reply is needed per recipient: the single send gets one copy of the refusal,
                // the list send two.
                smtpScript = refusingRecipients(
                    kSender, recipients,
                    QStringList(recipients.size(), QStringLiteral("550 5.1.1 no such user")));
                break;
            case Smtp::ClosesAtGreeting:
                smtpScript = {"CLOSE"};
                break;
            case Smtp::Silent:
                // Outlasts the 400 of shortTimeouts, so the client's own timeout ends this case.
                smtpScript = {"WAIT 1500"};
                break;
            case Smtp::NotListening:
                break;
        }
        // Optional because the case where nothing listens must have no server at all. It is
        // destroyed at the end of each turn of the loop.
        std::optional<ScriptedServer> smtp;
        if (c.smtp != Smtp::NotListening) smtp.emplace(smtpScript);
        // After a refused POP3 log-in no SMTP connection may be made at all.
        ui.values.smtpServer = smtp && c.pop3 != Pop3::Refuses ? smtp->address() : closedPort();
        std::optional<ScriptedServer> pop3Server;
        if (c.pop3 != Pop3::None) {
            pop3Server.emplace(pop3LogIn("bob", "pw-bob", c.pop3 == Pop3::Accepts));
            // Set together with the POP3 server and log-in. Cases without POP3 leave the mode at
            // its default.
            ui.values.accessMode = 2;
            ui.values.pop3Server = pop3Server->address();
            ui.values.pop3User = QStringLiteral("bob");
            ui.values.pop3Password = QStringLiteral("pw-bob");
        }

        sendFromComposer(c.kind, ui, shortTimeouts());

        EXPECT_EQ(ui.visibleSteps(), c.steps);
        // The log-in may be marked done only if the server accepted it. Neither a refusal nor a
        // send without POP3 may set the flag.
        EXPECT_EQ(ui.pop3Done, c.pop3 == Pop3::Accepts);
        if (pop3Server) {
            ASSERT_TRUE(pop3Server->waitFinished());
            EXPECT_EQ(pop3Server->failure(), QString());
        }
        // Two kinds of case are left out. The silent server is abandoned by the client midway, and
        // after a refused POP3 log-in the SMTP server is running but was never given as the
        // address, so its script can't be played to the end.
        if (smtp && c.smtp != Smtp::Silent && c.pop3 != Pop3::Refuses) {
            ASSERT_TRUE(smtp->waitFinished());
            EXPECT_EQ(smtp->failure(), QString());
        }
        // Whatever happened, the composer and the button that started the send come back.
        EXPECT_EQ(ui.trace.lastIndexOf("composer on") > ui.trace.lastIndexOf("composer off"), true);
        // contains() compares whole entries, so "send to list on" can't pass for "send on".
        EXPECT_TRUE(ui.trace.contains(c.kind == one ? "send on" : "send to list on"));
        EXPECT_TRUE(ui.trace.contains("hide box"));
    }
}

TEST(SendChoreography, EndsSilentlyBeforeAnythingWhenTheListSendCannotStart) {
    struct Case {
        const char* name;
        QStringList recipients;
        QString sender;
        QString smtpServer;
    };
    // Each case spoils one value and keeps the other two usable, so the value named is the one
    // that stops the send.
    const Case cases[] = {
        {"empty list", {}, kSender, "127.0.0.1:1"},
        {"no sender", kList, "", "127.0.0.1:1"},
        {"no SMTP server", kList, kSender, ""},
    };
    for (const Case& c : cases) {
        RecordingUi ui;
        ui.values = valuesFor(c.smtpServer);
        ui.values.recipients = c.recipients;
        ui.values.senderAddress = c.sender;
        // Turned on to show that the question isn't even asked: the trace must end at "check".
        ui.values.confirm = true;
        sendFromComposer(SendKind::List, ui, SendEnvironment{});
        EXPECT_EQ(ui.trace, QStringList{"check"}) << c.name;
    }
}

TEST(SendChoreography, ConfirmationAnsweredNoChangesNothing) {
    for (const SendKind kind : {SendKind::OneAddress, SendKind::List}) {
        RecordingUi ui;
        ui.values = valuesFor("127.0.0.1:1");
        ui.values.confirm = true;
        ui.confirmAnswer = false;
        sendFromComposer(kind, ui, SendEnvironment{});
        // Two entries, the check and the question, mean that the composer was never disabled and
        // no box was shown. Being an assertion, it also guards the index on the next line.
        ASSERT_EQ(ui.trace.size(), 2);
        EXPECT_TRUE(ui.trace[1].startsWith("confirm "));
    }
}

TEST(SendChoreography, BlankSenderPassesTheListCheckAndIsSentEmpty) {
    RecordingUi ui;
    ui.values = valuesFor({});
    // A single blank is not an empty string, so it gets past the check that stops a list send with
    // sender "". The script nevertheless expects an empty sender in the envelope.
    ui.values.senderAddress = QStringLiteral(" ");
    ScriptedServer smtp(acceptingSmtp({}, kList, dataLineCount(ui.values, SendKind::List)));
    ui.values.smtpServer = smtp.address();

    sendFromComposer(SendKind::List, ui, SendEnvironment{});

    ASSERT_TRUE(smtp.waitFinished());
    EXPECT_EQ(smtp.failure(), QString());
    EXPECT_EQ(ui.visibleSteps().last(), QStringLiteral("message Message(s) sent!"));
}

namespace {

// The program's memory of servers' TLS, kept in a set and a map instead of the settings file.
struct RecordingTlsMemory {
    // Endpoints that have once shown they speak TLS. trustFor demands TLS for them from then on.
    QSet<QString> reachedOverTls;
    // Accepted certificate fingerprint by endpoint. A later one for the same endpoint replaces it.
    QMap<QString, QString> trusted;

    // The three functions keep a pointer to this object, so it must outlive the environment they
    // are put into and must not be moved meanwhile.
    TlsMemory access() {
        TlsMemory memory;
        memory.trustFor = [this](const QString& endpoint) {
            TlsTrust trust;
            trust.requireTls = reachedOverTls.contains(endpoint);
            // An endpoint without an entry yields an empty fingerprint, meaning that none is
            // stored.
            trust.trustedFingerprint = trusted.value(endpoint);
            return trust;
        };
        memory.rememberTls = [this](const QString& endpoint) { reachedOverTls.insert(endpoint); };
        memory.trustCertificate = [this](const QString& endpoint, const QString& fingerprint) {
            trusted.insert(endpoint, fingerprint);
        };
        return memory;
    }
};

}  // namespace

TEST(SendChoreography, ARefusedCertificateTrustedByTheUserIsStoredAndTheSendRunsOnceMore) {
    const TestCertificates& certificates = TestCertificates::shared();
    // Stops here with the reason when the certificates could not be made, since nothing below
    // works without them.
    ASSERT_TRUE(certificates.available()) << certificates.whyUnavailable().toStdString();
    const TestCertificates::Identity selfSigned = certificates.selfSigned();
    const QString fingerprint = TestCertificates::sha256Fingerprint(selfSigned);
    for (const bool trustIt : {true, false}) {
        SCOPED_TRACE(trustIt ? "trusted" : "not trusted");
        RecordingUi ui;
        ui.values = valuesFor({});
        ui.confirmAnswer = trustIt;
        // The first connection gets no further than TLS, because the client turns the certificate
        // down. If the user trusts it, "NEXT" opens a second connection with TLS and a full mail
        // session. Otherwise the script ends, as no second connection is expected.
        QStringList script = {"TLS"};
        if (trustIt)
            script << "NEXT"
                   << "TLS"
                   << acceptingSmtp(kSender, {kRecipient},
                                    dataLineCount(ui.values, SendKind::OneAddress));
        ScriptedServer smtp(script, selfSigned);
        ui.values.smtpServer = "smtps://" + smtp.address();
        const QString endpoint = smtp.address();
        RecordingTlsMemory memory;
        SendEnvironment environment;
        environment.tls = memory.access();

        sendFromComposer(SendKind::OneAddress, ui, environment);

        ASSERT_TRUE(smtp.waitFinished());
        EXPECT_EQ(smtp.failure(), QString());
        const QString refusal = certificateRefusedText(
            endpoint, QStringLiteral("certificate not trusted"), fingerprint);
        const QString question =
            trustQuestionText(endpoint, QStringLiteral("certificate not trusted"), fingerprint);
        // Exactly one question in both runs: the repeated send must not ask about the same
        // certificate again.
        EXPECT_EQ(ui.trace.filter(QStringLiteral("confirm ")), QStringList{"confirm " + question});
        if (trustIt) {
            EXPECT_EQ(memory.trusted, (QMap<QString, QString>{{endpoint, fingerprint}}));
            EXPECT_EQ(memory.reachedOverTls, QSet<QString>{endpoint});
            EXPECT_EQ(ui.visibleSteps().filter(QStringLiteral("message ")),
                      QStringList{QStringLiteral("message Velkin sent!")});
        } else {
            EXPECT_TRUE(memory.trusted.isEmpty());
            // Held to TLS all the same: the server showed it has it.
            EXPECT_EQ(memory.reachedOverTls, QSet<QString>{endpoint});
            // Answering no shows the refusal itself as the error, with the same endpoint, reason
            // and fingerprint as the question had.
            EXPECT_EQ(ui.visibleSteps().filter(QStringLiteral("error ")),
                      QStringList{"error " + refusal});
        }
    }
}

// The server refuses some recipients of a list and accepts the others: the user is asked, once
// the session has ended (its "Quit" sent), whether to send to those; yes sends them the velkin
// over a new connection, no sends nothing. Either way the report follows, in place of the
// message or the error.
TEST(SendChoreography, SomeRecipientsRefusedAskWhetherToSendToTheOthers) {
    const QString erin = QStringLiteral("erin@velkin.test");
    const QStringList list = kList + QStringList{erin};
    const QString unknown = QStringLiteral("550 5.1.1 no such user");
    // With carol alone refused, the numbers come out as 1 of 3 and 2 others.
    const QString question = "confirm The server refused 1 of the 3 recipients:\n" + kList[0] +
                             ": " + unknown + "\n\nSend to the 2 others?";
    // Common to the three cases, as the first session reaches its end even when each recipient is
    // refused. A second attempt starts again at "step SMTP Connection", without the title and the
    // preparation.
    const QStringList firstSteps = {"step Velkin 1.0", "step Message Preparation ",
                                    "step SMTP Connection", "step Sending",
                                    "step End of transmission"};
    struct Case {
        const char* name;
        QStringList replies;
        bool answer;
        QStringList questions;
        QStringList steps;  // after the first attempt's
        // Follows the server's replies, not the delivery: after a no, the two others still count
        // as accepted although nothing was sent to them.
        QList<bool> accepted;
    };
    const Case cases[] = {
        {"yes: sent to the others",
         {unknown, "250 ok", "250 ok"},
         true,
         {question},
         {"step SMTP Connection", "step Sending", "step End of transmission",
          "report The velkin was sent to 2 of the 3 recipients; the server refused 1."},
         {false, true, true}},
        {"no: nothing sent",
         {unknown, "250 ok", "250 ok"},
         false,
         {question},
         {"report The server refused 1 of the 3 recipients; nothing was sent."},
         {false, true, true}},
        {"all refused: no question",
         {unknown, unknown, unknown},
         true,
         {},
         {"report The server refused all 3 recipients; nothing was sent."},
         {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingUi ui;
        ui.values = valuesFor({});
        ui.values.recipients = list;
        ui.confirmAnswer = c.answer;
        QStringList script = refusingRecipients(kSender, list, c.replies);
        // A second session is scripted only where the question is asked and answered yes. The case
        // with all refused also has the answer true, but no question ever uses it. list.mid(1)
        // leaves dave and erin, while the line count is still taken from the values with all three
        // recipients.
        if (c.answer && !c.questions.isEmpty())
            script << "NEXT"
                   << acceptingSmtp(kSender, list.mid(1), dataLineCount(ui.values, SendKind::List));
        ScriptedServer smtp(script);
        ui.values.smtpServer = smtp.address();
        bool sessionEndedFirst = false;
        // Runs inside confirm, on the thread of the send, and looks for "Quit" every 10 ms for up
        // to 3 seconds. The captured locals last long enough because the hook is called only
        // during the send below.
        ui.whileAsked = [&smtp, &sessionEndedFirst] {
            // Were the session still open, waiting on the answer, its "Quit" would never come.
            const QDeadlineTimer deadline(3'000);
            while (!smtp.received().contains(QStringLiteral("Quit")) && !deadline.hasExpired())
                QThread::msleep(10);
            // Looked up once more, as the loop may have ended by running out of time.
            sessionEndedFirst = smtp.received().contains(QStringLiteral("Quit"));
        };

        sendFromComposer(SendKind::List, ui, shortTimeouts());

        ASSERT_TRUE(smtp.waitFinished());
        EXPECT_EQ(smtp.failure(), QString());
        // The anchor ties the match to the start of an entry, and the full text of the question is
        // then compared.
        EXPECT_EQ(ui.trace.filter(QRegularExpression(QStringLiteral("^confirm "))), c.questions);
        // The flag stays false if the hook never ran, which is what the case without a question
        // expects.
        EXPECT_EQ(sessionEndedFirst, !c.questions.isEmpty());
        EXPECT_EQ(ui.visibleSteps(), firstSteps + c.steps);
        // Must hold before the loop indexes the rows. The report covers the whole list in its
        // order, including those who were sent the velkin.
        ASSERT_EQ(ui.reported.size(), list.size());
        for (qsizetype i = 0; i < list.size(); ++i) {
            EXPECT_EQ(ui.reported[i].address, list[i]);
            EXPECT_EQ(ui.reported[i].accepted, c.accepted[i]);
        }
        // Carol, the first on the list, is refused in each of the cases, so her row must carry the
        // server's reply word for word.
        EXPECT_EQ(ui.reported[0].reply, unknown);
        EXPECT_TRUE(ui.trace.contains("send to list on"));
    }
}
