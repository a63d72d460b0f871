/*
 * Presses the composer's send buttons against running mail servers and checks what reaches the
 * mailboxes. SetUp empties the mailboxes and points the settings at the servers, sendTo() or
 * sendToList() fills the window and clicks, and only() waits for the delivery and has Received
 * split the raw message into headers and body. What the user would be shown lands in `fake`, while
 * the SMTP log tells how the composer connected and logged in. Where the servers are not available
 * the tests are skipped.
 */
#include <QCheckBox>
#include <QLabel>
#include <QThread>

#include "core/AppInfo.h"
#include "tests/composer/ComposerWindows.h"
#include "tests/support/MailServers.h"

namespace {

// SetUp empties these four mailboxes before each test, so the message counts start at zero. The
// first is also the sender the messages carry.
const QString kAlice = QStringLiteral("alice@velkin.test");
const QString kBob = QStringLiteral("bob@velkin.test");
const QString kCarol = QStringLiteral("carol@velkin.test");
const QString kDave = QStringLiteral("dave@velkin.test");

// The header lines of a raw message, folded lines joined, and its body lines.
struct Received {
    QStringList headers;
    QStringList body;

    explicit Received(const QByteArray& raw) {
        // The mailbox stores lines with LF alone.
        QStringList lines = QString::fromUtf8(raw).split(QLatin1Char('\n'));
        for (QString& line : lines)
            if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        qsizetype i = 0;
        for (; i < lines.size() && !lines[i].isEmpty(); ++i) {
            // A line that starts with a blank or a tab continues the header before it, whitespace
            // kept: "To: a," and " b" become "To: a, b". The isEmpty() check keeps last() from
            // being called on an empty list.
            if ((lines[i].startsWith(' ') || lines[i].startsWith('\t')) && !headers.isEmpty())
                headers.last() += lines[i];
            else
                headers << lines[i];
        }
        // Skips the empty line that ends the headers; if there was none, i + 1 is past the end and
        // mid() gives an empty body.
        body = lines.mid(i + 1);
        while (!body.isEmpty() && body.last().isEmpty()) body.removeLast();
    }
    // Returns the first header of that name, or an empty string if there is none. For "Subject:
    // Hi" the value starts at 7 + 2 = 9, after the colon and the blank.
    QString header(const QString& name) const {
        for (const QString& line : headers)
            if (line.startsWith(name + ": ", Qt::CaseInsensitive)) return line.mid(name.size() + 2);
        return {};
    }
};

}  // namespace

// The composer's buttons against the private Postfix and Dovecot.
class ComposerRealServers : public ComposerWindows {
protected:
    void SetUp() override {
        ComposerWindows::SetUp();
        servers = &MailServers::shared();
        // GTEST_SKIP returns from SetUp and the test body then does not run, so the tests use
        // `servers` only when it is available.
        if (!servers->available()) GTEST_SKIP() << servers->whyUnavailable().toStdString();
        for (const QString& box : {kAlice, kBob, kCarol, kDave}) servers->clearMailbox(box);
        control<QLineEdit>(settingsDialog(), "senderNameField")->setText(QStringLiteral("Alice"));
        control<QLineEdit>(settingsDialog(), "smtpServerField")->setText(servers->smtpAddress());
        control<QLineEdit>(form, "velkinText")->setText(QStringLiteral("  Lunch at noon?  "));
    }

    void sendTo(const QString& address) {
        switchTo(control<QRadioButton>(form, "uniqueRecipientButton"));
        control<QLineEdit>(form, "addressField")->setText(address);
        QTest::mouseClick(control<QPushButton>(form, "sendButton"), Qt::LeftButton);
    }

    void sendToList(const QStringList& addresses) {
        control<QListWidget>(form, "recipientsList")->clear();
        control<QListWidget>(form, "recipientsList")->addItems(addresses);
        switchTo(control<QRadioButton>(form, "manyRecipientsButton"));
        QTest::mouseClick(control<QPushButton>(form, "sendToListButton"), Qt::LeftButton);
    }

    // value(0) gives an empty message when nothing arrived, so the test reports failed
    // expectations instead of reading past the end. ASSERT macros cannot be used here, as they
    // return void.
    Received only(const QString& mailbox) const {
        EXPECT_TRUE(servers->waitForMessages(mailbox, 1));
        const QList<QByteArray> messages = servers->messages(mailbox);
        EXPECT_EQ(messages.size(), 1) << mailbox.toStdString();
        return Received(messages.value(0));
    }

    MailServers* servers = nullptr;
};

TEST_F(ComposerRealServers, OneAddressArrivesWithItsSubjectBodyAndHeaders) {
    control<QCheckBox>(form, "urgentBox")->setChecked(true);
    sendTo(kBob);
    EXPECT_EQ(fake.messages, QStringList{"Velkin sent!"});
    EXPECT_EQ(fake.errors, QStringList());

    const Received message = only(kBob);
    // The blanks around the text set in SetUp are gone and the tag "[T] " stands in front.
    EXPECT_EQ(message.header("Subject"), QStringLiteral("[T] Lunch at noon?"));
    EXPECT_EQ(message.header("From"), QStringLiteral("\"Alice\" <alice@velkin.test>"));
    EXPECT_EQ(message.header("To"), kBob);
    EXPECT_EQ(message.header("X-Priority"), QStringLiteral("1"));
    EXPECT_EQ(message.header("X-Mailer"), appinfo::kTitle);
    EXPECT_EQ(message.body,
              QStringList({"The subject of this \"Velkin\" says everything there is to say !",
                           "--> Message sent with Velkin: " + appinfo::kProductPage}));
}

TEST_F(ComposerRealServers, HiddenRecipientGetsItWhileNoHeaderNamesIt) {
    control<QCheckBox>(form, "hideRecipientsBox")->setChecked(true);
    sendTo(kCarol);
    EXPECT_EQ(fake.messages, QStringList{"Velkin sent!"});

    const Received hidden = only(kCarol);
    EXPECT_EQ(hidden.header("To"), kAlice);
    for (const char* name : {"From", "To", "Cc", "Bcc", "Subject"})
        EXPECT_FALSE(hidden.header(name).contains(kCarol)) << name;
    // The sender, standing in To, gets the same message.
    EXPECT_EQ(only(kAlice).header("Subject"), hidden.header("Subject"));
}

TEST_F(ComposerRealServers, ListOfThreeIsOneMessageToThree) {
    // The log may already hold earlier connections, so only the difference counts. The colon and
    // blank before "connect" keep "disconnect from" lines out.
    const int connectionsBefore = int(servers->smtpLog().count(QStringLiteral(": connect from")));
    sendToList({kDave, kBob, kCarol});
    EXPECT_EQ(fake.messages, QStringList{"Message(s) sent!"});

    QString messageId;
    for (const QString& box : {kBob, kCarol, kDave}) {
        const Received message = only(box);
        // The list's own order, which is sorted.
        EXPECT_EQ(message.header("To"), kBob + ", " + kCarol + ", " + kDave);
        if (messageId.isEmpty()) messageId = message.header("Message-ID");
        EXPECT_EQ(message.header("Message-ID"), messageId) << "one message, delivered thrice";
    }
    EXPECT_EQ(servers->smtpLog().count(QStringLiteral(": connect from")) - connectionsBefore, 1);
}

TEST_F(ComposerRealServers, AccessModeOneAuthenticatesWithLogin) {
    control<QComboBox>(settingsDialog(), "smtpAccessList")->setCurrentIndex(1);
    control<QLineEdit>(settingsDialog(), "smtpUserField")->setText(kAlice);
    control<QLineEdit>(settingsDialog(), "smtpPasswordField")
        ->setText(MailServers::password(kAlice));
    sendTo(kBob);
    EXPECT_EQ(fake.messages, QStringList{"Velkin sent!"});
    // Called for its checks and for the wait: the log is read after the message has arrived.
    only(kBob);
    EXPECT_TRUE(servers->smtpLog().contains("sasl_method=LOGIN, sasl_username=" + kAlice))
        << servers->smtpLog().right(2000).toStdString();
}

// Three sends, with the password changed before each: a refused POP3 login stops the first, a good
// one is remembered by the second, and the third succeeds with a wrong password because the login
// is not repeated.
TEST_F(ComposerRealServers, AccessModeTwoLogsInToPop3OncePerRun) {
    control<QComboBox>(settingsDialog(), "smtpAccessList")->setCurrentIndex(2);
    control<QLineEdit>(settingsDialog(), "pop3ServerField")->setText(servers->pop3Address());
    control<QLineEdit>(settingsDialog(), "pop3UserField")->setText(kAlice);
    control<QLineEdit>(settingsDialog(), "pop3PasswordField")->setText(QStringLiteral("wrong"));
    sendTo(kBob);
    ASSERT_EQ(fake.errors.size(), 1);
    EXPECT_TRUE(fake.errors[0].startsWith("-ERR")) << fake.errors[0].toStdString();
    EXPECT_FALSE(form->pop3LoginDone());

    control<QLineEdit>(settingsDialog(), "pop3PasswordField")
        ->setText(MailServers::password(kAlice));
    sendTo(kBob);
    EXPECT_TRUE(form->pop3LoginDone());
    // A wrong password no longer matters: the run does not log in again.
    control<QLineEdit>(settingsDialog(), "pop3PasswordField")->setText(QStringLiteral("wrong"));
    sendTo(kBob);
    EXPECT_EQ(fake.messages, QStringList({"Velkin sent!", "Velkin sent!"}));
    EXPECT_EQ(fake.errors.size(), 1);
    EXPECT_TRUE(servers->waitForMessages(kBob, 2));
}

// Postfix refuses the unknown user: the user is asked whether to send to the others, and the
// report follows. Answered no, nobody gets the velkin; answered yes, the others get it once.
TEST_F(ComposerRealServers, RefusedRecipientsAreAskedAboutAndReported) {
    const QString nobody = QStringLiteral("nobody@velkin.test");
    const QString refusal =
        "nobody@velkin.test: 550 5.1.1 <nobody@velkin.test>: Recipient "
        "address rejected: User unknown in virtual mailbox table";
    QStringList headings;
    // Stands in for running the report dialog: it keeps the heading and returns the dialog's
    // result. The lambda refers to the local list, which must outlive the sends below.
    fake.onModal = [&headings](QDialog* report) {
        headings << control<QLabel>(report, "reportHeading")->text();
        return int(QDialog::Accepted);
    };
    // The one question is the server's refusal.
    control<QCheckBox>(settingsDialog(), "confirmBox")->setChecked(false);
    fake.confirmAnswers = {false, true};

    sendToList({kBob, nobody, kCarol});
    QThread::msleep(1000);  // delivery would be asynchronous
    EXPECT_EQ(servers->messageCount(kBob), 0);
    EXPECT_EQ(servers->messageCount(kCarol), 0);
    sendToList({kBob, nobody, kCarol});
    // The header names the whole list still; only the envelope left the refused one out.
    for (const QString& mailbox : {kBob, kCarol})
        EXPECT_TRUE(only(mailbox).header("To").contains(nobody)) << mailbox.toStdString();
    // only() returns as soon as one message is there, so a second copy could still be under way;
    // the pause gives it time to show up.
    QThread::msleep(1000);
    EXPECT_EQ(servers->messageCount(kBob), 1);

    const QString question =
        "The server refused 1 of the 3 recipients:\n" + refusal + "\n\nSend to the 2 others?";
    EXPECT_EQ(fake.confirmations, QStringList({question, question}));
    // Both answers lead to a report: no gives the first heading, yes the second.
    EXPECT_EQ(headings,
              QStringList({"The server refused 1 of the 3 recipients; nothing was sent.",
                           "The velkin was sent to 2 of the 3 recipients; the server refused 1."}));
    EXPECT_TRUE(fake.errors.isEmpty()) << fake.errors.join('\n').toStdString();
    EXPECT_TRUE(fake.messages.isEmpty());
    EXPECT_TRUE(form->isEnabled());
}
