/*
 * Holds the `send` command to what the composer window does: both send from the same settings, and
 * the delivered messages are compared line by line without the headers that change from one send
 * to the next. The fixture fills in the settings dialog, and saveSettings() writes its values to
 * the file the child reads, so a change in the dialog reaches the command only after another
 * saveSettings(). Further tests cover the exit status for bad input, servers out of reach and
 * refused recipients. Two tests do without the fixture: one runs the child on a folder of its own,
 * the other calls exitCodeOf directly.
 */
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include "cli/ExitCodes.h"
#include "core/ProfileFile.h"
#include "core/StoredSettings.h"
#include "tests/cli/VelkinProcess.h"
#include "tests/composer/ComposerWindows.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/MailServers.h"
#include "tests/support/TestFiles.h"

namespace {

const QString kAlice = QStringLiteral("alice@velkin.test");
const QString kBob = QStringLiteral("bob@velkin.test");
const QString kCarol = QStringLiteral("carol@velkin.test");
const QString kDave = QStringLiteral("dave@velkin.test");
const QString kText = QStringLiteral("Lunch at noon?");

// A delivered message without what differs from one send to the next: the lines the servers
// add, the date and the message's identity.
QStringList comparableLines(const QByteArray& raw) {
    QStringList kept;
    // Stays true over the folded lines of a dropped header, so they go with it: "Received: from a"
    // followed by "\tby b" drops both lines, and a "Subject:" line after them ends the skipping.
    bool skippingFolded = false;
    for (QString line : QString::fromUtf8(raw).split(QLatin1Char('\n'))) {
        // Mail lines end in CRLF, and splitting at the line feed leaves the carriage return
        // behind.
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        // A header line that begins with a space or a tab continues the one before it.
        const bool folded = line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t'));
        if (folded && skippingFolded) continue;
        skippingFolded = false;
        // Header names are compared without regard to case. The body passes through the same test,
        // so a text used here should not begin a line with one of these names.
        for (const char* name :
             {"Received:", "Return-Path:", "Delivered-To:", "Date:", "Message-ID:"})
            if (line.startsWith(QLatin1String(name), Qt::CaseInsensitive)) skippingFolded = true;
        if (!skippingFolded) kept << line;
    }
    return kept;
}

}  // namespace

// `velkin send` run as a child process against the private Postfix, beside the composer's own
// send from the same settings.
class SendCommand : public ComposerWindows {
protected:
    void SetUp() override {
        ComposerWindows::SetUp();
        if (HasFatalFailure()) return;
        servers = &MailServers::shared();
        if (!servers->available()) GTEST_SKIP() << servers->whyUnavailable().toStdString();
        // The servers are shared between tests, and the counts below need mailboxes that start
        // empty.
        for (const QString& box : {kAlice, kBob, kCarol, kDave}) servers->clearMailbox(box);
        // Set through the dialog rather than straight into the file, so that the window's own send
        // uses the same values as the command.
        control<QLineEdit>(settingsDialog(), "senderNameField")->setText(QStringLiteral("Alice"));
        control<QLineEdit>(settingsDialog(), "smtpServerField")->setText(servers->smtpAddress());
        control<QLineEdit>(form, "velkinText")->setText(kText);
        // Comes after the fields are filled, since it copies what the dialog holds at that moment.
        saveSettings();
    }

    // The settings file the command reads: the settings dialog's values.
    void saveSettings() {
        StoredSettings settings;
        settings.mail = settingsDialog()->values();
        ProfileFile file(dataFile(QStringLiteral("velkin.ini")));
        writeSettings(file, settings);
    }

    // Without a session bus, as under cron.
    VelkinRun send(const QStringList& arguments, const QByteArray& input = {}) {
        // The arguments follow the data folder, so a caller passes the options, the recipients and
        // the "--" that comes before the text.
        return runVelkin(
            QStringList{QStringLiteral("send"), QStringLiteral("--data-dir"), dataDir.path()} +
                arguments,
            {QStringLiteral("DBUS_SESSION_BUS_ADDRESS=")}, input);
    }

    // The two messages of a mailbox that got the window's send and then the command's.
    void expectSameMessages(const QString& mailbox) {
        // Index 0 is taken for the window's message and index 1 for the command's, so a caller has
        // to wait for the first delivery before it runs the command. A failed assertion leaves
        // this function only, and the caller goes on.
        ASSERT_TRUE(servers->waitForMessages(mailbox, 2));
        const QList<QByteArray> messages = servers->messages(mailbox);
        ASSERT_EQ(messages.size(), 2) << mailbox.toStdString();
        EXPECT_EQ(comparableLines(messages[1]), comparableLines(messages[0]))
            << mailbox.toStdString();
    }

    // Not owned; set in SetUp before any test body runs.
    MailServers* servers = nullptr;
};

TEST_F(SendCommand, OneAddressArrivesAsTheWindowSendsIt) {
    control<QCheckBox>(form, "urgentBox")->setChecked(true);
    switchTo(control<QRadioButton>(form, "uniqueRecipientButton"));
    control<QLineEdit>(form, "addressField")->setText(kBob);
    QTest::mouseClick(control<QPushButton>(form, "sendButton"), Qt::LeftButton);
    // A failure of the window's send is caught here, where it would otherwise look like a missing
    // delivery.
    ASSERT_EQ(fake.errors, QStringList());
    // Delivery is asynchronous; without this wait the command's message could arrive first and the
    // order in the mailbox would be open.
    ASSERT_TRUE(servers->waitForMessages(kBob, 1));

    // The words after "--" are joined with a space and trimmed at both ends: "  Lunch" and "at
    // noon?  " make "Lunch at noon?", the text the window sent.
    const VelkinRun run = send({QStringLiteral("--urgent"), kBob, QStringLiteral("--"),
                                QStringLiteral("  Lunch"), QStringLiteral("at noon?  ")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QString());
    EXPECT_EQ(run.err, QString()) << "silent without --verbose";
    expectSameMessages(kBob);
    // Equal messages could both be wrong in the same way, so the subject is also checked against a
    // fixed text. value(1) gives an empty message instead of reading past the end if the second
    // one is missing.
    EXPECT_TRUE(comparableLines(servers->messages(kBob).value(1))
                    .contains(QStringLiteral("Subject: [T] Lunch at noon?")));
}

// "-- -" reads the text's one line from standard input, as a script pipes it.
TEST_F(SendCommand, TheTextMayComeFromStandardInput) {
    // Only the first line counts, without its blanks and its carriage return; the second line must
    // not reach the message.
    const VelkinRun run =
        send({QStringLiteral("--quiet"), kBob, QStringLiteral("--"), QStringLiteral("-")},
             "  Lunch at noon?  \r\nnot this line\n");
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out + run.err, QString());
    ASSERT_TRUE(servers->waitForMessages(kBob, 1));
    const QStringList lines = comparableLines(servers->messages(kBob).value(0));
    EXPECT_TRUE(lines.contains(QStringLiteral("Subject: [T] Lunch at noon?")))
        << lines.join('\n').toStdString();

    // No input is given here, so the text read is empty and is refused like an empty one on the
    // command line.
    const VelkinRun empty = send({kBob, QStringLiteral("--"), QStringLiteral("-")});
    EXPECT_EQ(empty.exitCode, 65);
    EXPECT_TRUE(empty.err.contains(QStringLiteral("The velkin's text is empty.")));
    // The one message is from the first send; the refused one added nothing.
    EXPECT_EQ(servers->messageCount(kBob), 1);
}

TEST_F(SendCommand, AddressAndGroupMakeTheWindowsListMessage) {
    // A line without a tab names a group, and the lines below it with one tab are its addresses.
    writeFile(dataFile(QStringLiteral("Grpsvelkin.ini")),
              "Friends\n\tcarol@velkin.test\n\tdave@velkin.test\nOthers\n\talice@velkin.test\n");
    // The same addresses in the same order as the command gets them: Bob typed, then Carol and
    // Dave from the group Friends.
    control<QListWidget>(form, "recipientsList")->addItems({kBob, kCarol, kDave});
    switchTo(control<QRadioButton>(form, "manyRecipientsButton"));
    QTest::mouseClick(control<QPushButton>(form, "sendToListButton"), Qt::LeftButton);
    ASSERT_EQ(fake.errors, QStringList());
    // The window's message has to be in each mailbox before the command runs, as
    // expectSameMessages relies on that order.
    for (const QString& box : {kBob, kCarol, kDave}) ASSERT_TRUE(servers->waitForMessages(box, 1));

    const VelkinRun run = send({QStringLiteral("--verbose"), kBob, QStringLiteral("--group"),
                                QStringLiteral("Friends"), QStringLiteral("--"), kText});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // These two steps have to follow each other directly; other progress lines may stand around
    // them.
    EXPECT_TRUE(run.err.contains(QStringLiteral("SMTP Connection\nSending\n")))
        << run.err.toStdString();
    for (const QString& box : {kBob, kCarol, kDave}) expectSameMessages(box);
    EXPECT_EQ(servers->messageCount(kAlice), 0) << "another group's address";
}

TEST_F(SendCommand, ExitStatusTellsWhyNothingWasSent) {
    // Declared before the table because a lambda in it holds a reference to this object, which has
    // to outlive the loop.
    const ClosedPort closed;
    struct Case {
        const char* name;
        int exitCode;
        QStringList arguments;
        // Changes the dialog for one row. The loop runs it before saveSettings() and undoes it
        // afterwards, so it need not clean up.
        std::function<void()> arrange;
    };
    const QString longText(101, QLatin1Char('x'));
    const std::function<void()> asIs = [] {};
    // The rows fix which number tells what: 64 for a wrong command line, 65 for a text, address or
    // group that cannot be used, 67 for a recipient the server does not know, 69 for a server or
    // keyring out of reach, 77 for a refused password and 78 for incomplete settings.
    const Case cases[] = {
        {"text after no --", 64, {kBob, kText}, asIs},
        {"no recipient", 64, {QStringLiteral("--"), kText}, asIs},
        {"101 characters", 65, {kBob, QStringLiteral("--"), longText}, asIs},
        {"blank text", 65, {kBob, QStringLiteral("--"), QStringLiteral("   ")}, asIs},
        {"address without at sign", 65, {QStringLiteral("bob"), QStringLiteral("--"), kText}, asIs},
        {"unknown group",
         65,
         {QStringLiteral("--group"), QStringLiteral("Nobody"), QStringLiteral("--"), kText},
         asIs},
        {"unknown user",
         67,
         {QStringLiteral("nobody@velkin.test"), QStringLiteral("--"), kText},
         asIs},
        {"unknown format",
         64,
         {QStringLiteral("--format"), QStringLiteral("xml"), kBob, QStringLiteral("--"), kText},
         asIs},
        {"closed port",
         69,
         {kBob, QStringLiteral("--"), kText},
         [this, &closed] {
             control<QLineEdit>(settingsDialog(), "smtpServerField")->setText(closed.address());
         }},
        {"wrong password",
         77,
         {kBob, QStringLiteral("--"), kText},
         [this] {
             // Index 1 is the access with an SMTP user and password of its own, so these two
             // fields are filled in.
             control<QComboBox>(settingsDialog(), "smtpAccessList")->setCurrentIndex(1);
             control<QLineEdit>(settingsDialog(), "smtpUserField")->setText(kAlice);
             control<QLineEdit>(settingsDialog(), "smtpPasswordField")
                 ->setText(QStringLiteral("not-the-password"));
         }},
        {"keyring out of reach",
         69,
         {kBob, QStringLiteral("--"), kText},
         [this] {
             // The file leaves the password to the keyring, which cannot be reached.
             control<QComboBox>(settingsDialog(), "smtpAccessList")->setCurrentIndex(1);
             control<QLineEdit>(settingsDialog(), "smtpUserField")->setText(kAlice);
             control<QLineEdit>(settingsDialog(), "smtpPasswordField")->clear();
         }},
        {"keyring out of reach for the log-in first",
         69,
         {kBob, QStringLiteral("--"), kText},
         [this] {
             // Index 2 logs in to the POP3 server first, so it is the POP3 password whose absence
             // leads to the keyring.
             control<QComboBox>(settingsDialog(), "smtpAccessList")->setCurrentIndex(2);
             control<QLineEdit>(settingsDialog(), "pop3ServerField")
                 ->setText(servers->pop3Address());
             control<QLineEdit>(settingsDialog(), "pop3UserField")->setText(kAlice);
             control<QLineEdit>(settingsDialog(), "pop3PasswordField")->clear();
         }},
        {"quiet and verbose",
         64,
         {QStringLiteral("--quiet"), QStringLiteral("--verbose"), kBob, QStringLiteral("--"),
          kText},
         asIs},
        {"no sender",
         78,
         {kBob, QStringLiteral("--"), kText},
         [this] { setSettings(QString(), servers->smtpAddress()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before arrange() runs, so that restore() puts back the values of SetUp for the
        // next row. The checks in between are EXPECT, which does not return, so the restoring is
        // reached even when a row fails.
        const MailSettings before = settingsDialog()->values();
        c.arrange();
        // The command reads the file and not the dialog, so the row's change has to be written out
        // first.
        saveSettings();
        const VelkinRun run = send(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_FALSE(run.err.trimmed().isEmpty()) << "the reason is shown";
        EXPECT_FALSE(run.err.contains(QStringLiteral("not-the-password")));
        settingsDialog()->restore(before);
    }
    // Checked once after the loop, because no row may deliver anything to this mailbox.
    EXPECT_EQ(servers->messageCount(kBob), 0);
}

// A groups file whose reading stops at a faulty line could miss the very group asked for: the
// send is refused, naming the file and the fault, before any server is reached.
TEST(SendCommandGroups, ADamagedGroupsFileIsNamedWithItsFault) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        // The block ends the life of the ProfileFile before the child opens the same file.
        StoredSettings settings;
        settings.mail.senderAddress = kAlice;
        // Nothing is expected to answer on this port. A run that tried it should end with 69, as
        // for a closed port, so the 65 below shows that the groups were judged first.
        settings.mail.smtpServer = QStringLiteral("127.0.0.1:1");
        ProfileFile file(dir.filePath(QStringLiteral("velkin.ini")));
        writeSettings(file, settings);
    }
    const QString groups = dir.filePath(QStringLiteral("Grpsvelkin.ini"));
    // The third line has three tabs where an address has one, hence "level 3" in the message. The
    // group and its first address can still be read before the fault, and the send is refused all
    // the same.
    writeFile(groups, "colleagues\r\n\tbob@velkin.test\r\n\t\t\tcarol@velkin.test\r\n");

    const VelkinRun run = runVelkin({QStringLiteral("send"), QStringLiteral("--data-dir"),
                                     dir.path(), QStringLiteral("--group"),
                                     QStringLiteral("colleagues"), QStringLiteral("--"), kText});

    EXPECT_EQ(run.exitCode, 65);
    // The whole text is compared, so a second message beside this one would fail the test.
    EXPECT_EQ(run.err.trimmed(),
              groups + QStringLiteral(": Invalid level 3 for \"carol@velkin.test\"; nothing "
                                      "was sent."));
}

// Postfix refuses the users it does not know. By default nothing is sent; --partial sends to the
// others. Either way each refused address is named with its line on standard error and the
// exit status is 67; --format json gives every recipient's reply on standard output.
TEST_F(SendCommand, RefusedRecipientsAreNamedAndPartialSendsToTheOthers) {
    const QString nobody = QStringLiteral("nobody@velkin.test");
    const QString ghost = QStringLiteral("ghost@velkin.test");
    // This is Postfix's own wording, passed on unchanged by the command; a server with other
    // wording or another kind of mailbox table needs another text here.
    const auto refusal = [](const QString& address) {
        return "550 5.1.1 <" + address +
               ">: Recipient address rejected: User unknown in virtual mailbox table";
    };
    // Known and unknown addresses alternate, so the test also shows that the refused ones are
    // named in the order typed and that a refusal does not stop the recipients after it.
    const QStringList typed = {kBob, nobody, kCarol, ghost};
    const QString named = nobody + ": " + refusal(nobody) + "\n" + ghost + ": " + refusal(ghost);
    struct Case {
        const char* name;
        QStringList options;
        QStringList recipients;
        int exitCode;
        // Compared whole, so the row where nothing is refused also requires a silent standard
        // error.
        QString err;
        // Whether Bob and Carol each get the message; the refused addresses have no mailbox to
        // look into.
        bool delivered;
    };
    // --partial ends with 67 although mail went out, and --quiet does not silence the refusals.
    const Case cases[] = {
        {"by default nothing is sent",
         {},
         typed,
         67,
         "The server refused 2 of the 4 recipients; nothing was sent:\n" + named,
         false},
        {"--partial",
         {QStringLiteral("--partial")},
         typed,
         67,
         "The velkin was sent to 2 of the 4 recipients; the server refused 2:\n" + named,
         true},
        {"--partial --quiet --format json",
         {QStringLiteral("--partial"), QStringLiteral("--quiet"), QStringLiteral("--format"),
          QStringLiteral("json")},
         typed,
         67,
         "The velkin was sent to 2 of the 4 recipients; the server refused 2:\n" + named,
         true},
        {"--format json, nothing refused",
         {QStringLiteral("--format"), QStringLiteral("json")},
         {kBob, kCarol},
         0,
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so the count at the end is 0 or 1 whatever the rows before
        // delivered.
        for (const QString& box : {kBob, kCarol}) servers->clearMailbox(box);
        const VelkinRun run = send(c.options + c.recipients + QStringList{"--", kText});
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err.trimmed(), c.err);
        if (c.options.contains(QStringLiteral("json"))) {
            // Output that does not parse gives an empty array, which the size check then reports.
            const QJsonArray replies = QJsonDocument::fromJson(run.out.toUtf8()).array();
            ASSERT_EQ(replies.size(), c.recipients.size()) << run.out.toStdString();
            // The replies are expected in the order typed, accepted ones included, so index i
            // means the same recipient in both lists.
            for (qsizetype i = 0; i < c.recipients.size(); ++i) {
                const QJsonObject reply = replies[i].toObject();
                const bool known = c.recipients[i] == kBob || c.recipients[i] == kCarol;
                EXPECT_EQ(reply.value("address").toString(), c.recipients[i]);
                EXPECT_EQ(reply.value("accepted").toBool(), known);
                EXPECT_EQ(reply.value("reply").toString(),
                          known ? QStringLiteral("250 2.1.5 Ok") : refusal(c.recipients[i]));
            }
        } else {
            EXPECT_EQ(run.out, QString());
        }
        if (c.delivered) {
            // This wait ends with the first message; the pause after it is what lets a duplicate
            // show.
            for (const QString& box : {kBob, kCarol}) ASSERT_TRUE(servers->waitForMessages(box, 1));
        }
        QThread::msleep(1000);  // a delivery, or a second one, would be asynchronous
        for (const QString& box : {kBob, kCarol})
            EXPECT_EQ(servers->messageCount(box), c.delivered ? 1 : 0) << box.toStdString();
    }
}

// Refused recipients end with 67 when a lasting refusal is among them, with 75 when each
// refusal was a passing one, so a script may try those again later.
TEST(SendCommandExitStatus, RefusedRecipientsTellLastingFromPassingRefusals) {
    // In SMTP a reply that begins with 5 is a lasting refusal and one that begins with 4 a passing
    // one; the text of each reply carries that code.
    const RecipientReply accepted{kBob, true, QStringLiteral("250 ok")};
    const RecipientReply lasting{kCarol, false, QStringLiteral("550 5.1.1 unknown")};
    const RecipientReply passing{kDave, false, QStringLiteral("450 4.2.0 greylisted")};
    // Accepted recipients do not change the status. With passing before lasting the result is
    // still 67, so it does not hang on the first refusal in the list.
    EXPECT_EQ(exitCodeOf(RecipientsRefused({accepted, lasting})), 67);
    EXPECT_EQ(exitCodeOf(RecipientsRefused({passing, accepted})), 75);
    EXPECT_EQ(exitCodeOf(RecipientsRefused({passing, lasting})), 67);
    EXPECT_EQ(exitCodeOf(RecipientsRefused({lasting})), 67);
}
