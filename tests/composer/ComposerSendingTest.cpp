/*
 * Runs whole sends from the composer window, over a socket transport, against small servers that
 * follow a script. A test fills the widgets, points the SMTP field at a server or at a port nobody
 * listens on, starts the send and reads what the fake message boxes collected. The send returns
 * only when it is over, so its outcome can be checked on the next line. Expected scripts are built
 * from the widgets' current contents, so the fields that go into the mail must be set before the
 * script is made.
 */
#include <QCheckBox>
#include <QTcpServer>
#include <QTimer>
#include <algorithm>

#include "mail/NameLookup.h"
#include "tests/composer/ComposerWindows.h"
#include "tests/sending/SendScripts.h"
#include "tests/support/ScriptedServer.h"
#include "ui/ProgressBox.h"

using namespace sendscripts;

namespace {

QString closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

}  // namespace

// Sends started by the composer's buttons against scripted servers.
class ComposerSending : public ComposerWindows {
protected:
    // The base class comes first because form is used right after it. Text, single address and
    // list are all filled, so a test can start either kind of send by switching the mode alone.
    void SetUp() override {
        ComposerWindows::SetUp();
        form->setTransportFactory([] { return makeSocketTransport(600); });
        control<QLineEdit>(form, "velkinText")->setText(QStringLiteral("hello"));
        control<QLineEdit>(form, "addressField")->setText(QStringLiteral("bob@velkin.test"));
        control<QListWidget>(form, "recipientsList")
            ->addItems({QStringLiteral("carol@velkin.test")});
    }

    // Collects from the widgets what a send would use at this moment, so that dataLineCount can
    // tell the script how many lines of mail to expect. A later change to one of these fields
    // makes an earlier count stale.
    SendValues currentValues(SendKind kind) const {
        SendValues values;
        values.text = control<QLineEdit>(form, "velkinText")->text();
        values.address = control<QLineEdit>(form, "addressField")->text();
        values.senderAddress = control<QLineEdit>(settingsDialog(), "senderAddressField")->text();
        values.hideSig = control<QCheckBox>(form, "hideSignatureBox")->isChecked();
        if (kind == SendKind::List)
            values.recipients = entries(control<QListWidget>(form, "recipientsList"));
        values.charset = control<QComboBox>(settingsDialog(), "charsetList")->currentText();
        return values;
    }

    // Index 2 is the mode in which a POP3 log-in precedes the SMTP session. The name and password
    // must match those given to pop3LogIn in the scripts.
    void usePop3Login(const QString& server) {
        control<QComboBox>(settingsDialog(), "smtpAccessList")->setCurrentIndex(2);
        control<QLineEdit>(settingsDialog(), "pop3ServerField")->setText(server);
        control<QLineEdit>(settingsDialog(), "pop3UserField")->setText(QStringLiteral("bob"));
        control<QLineEdit>(settingsDialog(), "pop3PasswordField")
            ->setText(QStringLiteral("pw-bob"));
    }

    void expectUsableAfterwards(SendKind kind) {
        EXPECT_TRUE(form->isEnabled());
        EXPECT_FALSE(progressBox()->isVisible());
        EXPECT_TRUE((kind == SendKind::OneAddress ? control<QPushButton>(form, "sendButton")
                                                  : control<QPushButton>(form, "sendToListButton"))
                        ->isEnabled());
    }
};

// Each of the four server states is tried with both kinds of send, eight passes in all, in one
// composer. A pass therefore also shows that the failure before it left the window able to send
// again.
TEST_F(ComposerSending, FailuresLeaveTheComposerUsableAndShowTheirOwnText) {
    enum class Server { Unknown, NotListening, Closes, Silent };
    struct Case {
        const char* name;
        Server server;
        QString error;
    };
    // 111 and 110 are Linux's numbers for a refused and a timed-out connection, so these two texts
    // tie the test to that platform.
    const Case cases[] = {
        {"unknown host", Server::Unknown, "Cannot find the server \"nohost.invalid\"."},
        {"nothing listens", Server::NotListening, "Erreur de socket # 111\r\nConnexion refusée."},
        {"server closes", Server::Closes, "La connexion s'est terminée proprement."},
        {"silent server", Server::Silent, "Erreur de socket # 110\r\nDélai de connexion dépassé."},
    };
    for (const SendKind kind : {SendKind::OneAddress, SendKind::List}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (kind == SendKind::List ? ", list" : ", one"));
            std::optional<ScriptedServer> server;
            // The closed port serves the NotListening case as it is; the other three replace it
            // below.
            QString address = closedPort();
            // The unknown name is looked up by a stand-in, so no lookup leaves the machine.
            form->setTransportFactory([] {
                return makeSocketTransport(600, [](const char*, const char*, const addrinfo&,
                                                   addrinfo**) { return EAI_NONAME; });
            });
            if (c.server == Server::Unknown) address = QStringLiteral("nohost.invalid");
            if (c.server == Server::Closes) server.emplace(QStringList{"CLOSE"});
            // The server's wait of 2000 ms has to outlast the transport's 600, or the client would
            // see something other than a time-out.
            if (c.server == Server::Silent) server.emplace(QStringList{"WAIT 2000"});
            if (server) address = server->address();
            control<QLineEdit>(settingsDialog(), "smtpServerField")->setText(address);
            switchTo(kind == SendKind::OneAddress
                         ? control<QRadioButton>(form, "uniqueRecipientButton")
                         : control<QRadioButton>(form, "manyRecipientsButton"));
            // The fake is shared by all passes, and without this the second would find two errors
            // instead of one.
            fake.errors.clear();

            QTest::mouseClick(kind == SendKind::OneAddress
                                  ? control<QPushButton>(form, "sendButton")
                                  : control<QPushButton>(form, "sendToListButton"),
                              Qt::LeftButton);

            ASSERT_EQ(fake.errors.size(), 1);
            EXPECT_EQ(fake.errors[0], c.error);
            EXPECT_TRUE(fake.messages.isEmpty());
            expectUsableAfterwards(kind);
        }
    }
}

TEST_F(ComposerSending, WindowsKeepRunningWhileTheServerIsSilent) {
    // Longer than the fixture's 600 ms to give the 50 ms timer room: 1200 / 50 is about 24 ticks.
    form->setTransportFactory([] { return makeSocketTransport(1200); });
    ScriptedServer silent({"WAIT 2000"});
    control<QLineEdit>(settingsDialog(), "smtpServerField")->setText(silent.address());
    struct Seen {
        bool boxVisible;
        QString step;
        bool composerEnabled;
    };
    QList<Seen> seen;
    QTimer watcher;
    // The lambda runs while sendToAddress is still on the stack, from the events it lets through.
    // It writes to seen by reference, which is why seen is declared before the timer and outlives
    // it.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        seen << Seen{progressBox()->isVisible(), progressBox()->stepText(), form->isEnabled()};
    });
    watcher.start(50);

    form->sendToAddress();
    watcher.stop();

    // The event loop ran all along the wait, with the composer disabled and the step shown; a
    // tick may also land on the pump after the time-out, at the last step of the send.
    const auto waiting = std::count_if(seen.begin(), seen.end(), [](const Seen& s) {
        return s.step == QStringLiteral("SMTP Connection");
    });
    // Ten of about 24 possible ticks leaves a margin for a slow machine, yet a send that blocked
    // the event loop would give none.
    EXPECT_GE(waiting, 10);
    for (const Seen& s : seen) {
        EXPECT_TRUE(s.step == QStringLiteral("SMTP Connection") ||
                    s.step == QStringLiteral("End of transmission"))
            << s.step.toStdString();
        // A late tick may find the box already hidden at the end; during the wait it shows.
        if (s.step != QStringLiteral("SMTP Connection")) continue;
        EXPECT_TRUE(s.boxVisible);
        EXPECT_FALSE(s.composerEnabled);
    }
    expectUsableAfterwards(SendKind::OneAddress);
}

TEST_F(ComposerSending, Pop3LogInHappensOncePerRunAndAgainAfterAFailure) {
    const QString sender = control<QLineEdit>(settingsDialog(), "senderAddressField")->text();
    const int dataLines = dataLineCount(currentValues(SendKind::OneAddress), SendKind::OneAddress);

    {  // Refused: no SMTP connection (nothing listens there), and the flag stays down.
        ScriptedServer pop3(pop3LogIn("bob", "pw-bob", false));
        usePop3Login(pop3.address());
        // Had the send gone on to SMTP after the refusal, this port would have added a socket
        // error to the list compared below.
        control<QLineEdit>(settingsDialog(), "smtpServerField")->setText(closedPort());
        form->sendToAddress();
        EXPECT_EQ(fake.errors, QStringList{"-ERR refused"});
        EXPECT_FALSE(form->pop3LoginDone());
        EXPECT_EQ(pop3.failure(), QString());
    }
    {  // Accepted: logged in first, then sent.
        ScriptedServer pop3(pop3LogIn("bob", "pw-bob", true));
        ScriptedServer smtp(acceptingSmtp(sender, {"bob@velkin.test"}, dataLines));
        usePop3Login(pop3.address());
        control<QLineEdit>(settingsDialog(), "smtpServerField")->setText(smtp.address());
        form->sendToAddress();
        ASSERT_TRUE(smtp.waitFinished());
        EXPECT_EQ(smtp.failure(), QString());
        EXPECT_EQ(pop3.failure(), QString());
        EXPECT_TRUE(form->pop3LoginDone());
    }
    {  // Later sends of the run, either kind, no longer log in, whatever the POP3 settings.
        ScriptedServer smtp(
            acceptingSmtp(sender, {"carol@velkin.test"},
                          dataLineCount(currentValues(SendKind::List), SendKind::List)));
        // A POP3 log-in tried now would meet a closed port and fail, so a completed send shows
        // that the flag alone was enough to skip it.
        usePop3Login(closedPort());
        control<QLineEdit>(settingsDialog(), "smtpServerField")->setText(smtp.address());
        switchTo(control<QRadioButton>(form, "manyRecipientsButton"));
        form->sendToList();
        ASSERT_TRUE(smtp.waitFinished());
        EXPECT_EQ(smtp.failure(), QString());
    }
    EXPECT_EQ(fake.messages, QStringList({"Velkin sent!", "Message(s) sent!"}));
}

TEST_F(ComposerSending, LoginModeWithoutPasswordSendsWithoutAuthentication) {
    const QString sender = control<QLineEdit>(settingsDialog(), "senderAddressField")->text();
    // The server offers LOGIN; the script has no room for an AUTH command.
    QStringList script =
        acceptingSmtp(sender, {"bob@velkin.test"},
                      dataLineCount(currentValues(SendKind::OneAddress), SendKind::OneAddress));
    // Entry 2 is the server's reply to the client's first command. It becomes a two-line reply:
    // "250-" says that more follows and "250 " ends it, so the AUTH offer has to go in right
    // behind it.
    script[2] = QStringLiteral("S: 250-scripted");
    script.insert(3, QStringLiteral("S: 250 AUTH PLAIN LOGIN"));
    ScriptedServer smtp(script);
    control<QLineEdit>(settingsDialog(), "smtpServerField")->setText(smtp.address());
    // Index 1 is the log-in mode. Only the user name is filled in, and the password field is left
    // alone.
    control<QComboBox>(settingsDialog(), "smtpAccessList")->setCurrentIndex(1);
    control<QLineEdit>(settingsDialog(), "smtpUserField")
        ->setText(QStringLiteral("alice@velkin.test"));

    form->sendToAddress();

    ASSERT_TRUE(smtp.waitFinished());
    EXPECT_EQ(smtp.failure(), QString());
    EXPECT_EQ(fake.messages, QStringList{"Velkin sent!"});
}

TEST_F(ComposerSending, ConfirmationAnsweredNoSendsNothing) {
    control<QCheckBox>(settingsDialog(), "confirmBox")->setChecked(true);
    // A closed port turns any attempt to connect into an error, so the empty error list below
    // shows that none was made.
    control<QLineEdit>(settingsDialog(), "smtpServerField")->setText(closedPort());
    fake.defaultConfirm = false;
    form->sendToAddress();
    switchTo(control<QRadioButton>(form, "manyRecipientsButton"));
    form->sendToList();
    EXPECT_EQ(fake.confirmations, QStringList({"Do you really want to send this velkin ?",
                                               "Do you really want to send these velkins ?"}));
    EXPECT_TRUE(fake.errors.isEmpty());
    EXPECT_TRUE(fake.messages.isEmpty());
    EXPECT_FALSE(progressBox()->isVisible());
}

TEST_F(ComposerSending, AfterAListSendTheSendButtonFollowsTheRule) {
    const QString sender = control<QLineEdit>(settingsDialog(), "senderAddressField")->text();
    ScriptedServer smtp(
        acceptingSmtp(sender, {"carol@velkin.test"},
                      dataLineCount(currentValues(SendKind::List), SendKind::List)));
    control<QLineEdit>(settingsDialog(), "smtpServerField")->setText(smtp.address());
    switchTo(control<QRadioButton>(form, "manyRecipientsButton"));

    QTest::mouseClick(control<QPushButton>(form, "sendToListButton"), Qt::LeftButton);

    ASSERT_TRUE(smtp.waitFinished());
    EXPECT_EQ(fake.messages, QStringList{"Message(s) sent!"});
    EXPECT_TRUE(control<QPushButton>(form, "sendToListButton")->isEnabled());
    // The address field is disabled in this mode, so "> &Send" stays off.
    EXPECT_FALSE(control<QPushButton>(form, "sendButton")->isEnabled());
}
