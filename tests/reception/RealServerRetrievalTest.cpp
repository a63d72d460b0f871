/*
 * Clicks the reception desk's buttons against a live POP3 mailbox and compares the list, the
 * status label, the saved files and the mailbox with what is expected. The fixture keeps the
 * settings in a temporary folder, builds an Application, enters the server's address and log-in in
 * the settings dialog and refills the mailbox with six known messages. A click on the get button
 * returns once the retrieval is over, so the tests check results straight after it. The servers
 * are shared between tests, so a mailbox or server option changed by one is still changed for the
 * next unless reset.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/Application.h"
#include "core/Paths.h"
#include "dialogs/SettingsDialog.h"
#include "receiving/ReceivedListFile.h"
#include "receiving/ReceivedListModel.h"
#include "reception/ReceivedListView.h"
#include "reception/ReceptionDesk.h"
#include "tests/support/Controls.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/MailServers.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestFiles.h"
#include "ui/Look.h"

namespace {

const QString kUser = QStringLiteral("carol@velkin.test");

// `headers` must end in CRLF, because the To line is appended directly to it. The Message-ID comes
// from a hash of the headers, so two messages differ in it as long as their headers do.
QByteArray message(const QByteArray& headers) {
    return headers + "To: carol@velkin.test\r\nMessage-ID: <" + QByteArray::number(qHash(headers)) +
           "@velkin.test>\r\n\r\nBody.\r\n";
}

// Velkins with encoded words, several zones, a two-digit year and no date, and two others.
const QList<QByteArray> kMailbox = {
    message("Subject: [T] =?ISO-8859-1?Q?caf=E9?=\r\n"
            "From: =?ISO-8859-1?Q?Ren=E9?= <rene@velkin.test>\r\n"
            "Date: Tue, 5 Mar 2024 14:07:09 +0100\r\n"),
    message("Subject: small [t] mark\r\nFrom: x@velkin.test\r\n"
            "Date: Tue, 5 Mar 2024 14:07:09 +0100\r\n"),
    message("Subject: [T] zone\r\nFrom: bob@velkin.test\r\n"
            "Date: Wed, 6 Mar 2024 09:00:00 -0500\r\n"),
    message(
        "Subject: =?ISO-8859-1?B?W1RdIGJhc2U2NA==?=\r\nFrom: \"Old Timer\" <old@velkin.test>\r\n"
        "Date: 1 Apr 99 10:30:00 +0000\r\n"),
    message("Subject: Hello\r\nFrom: y@velkin.test\r\nDate: Thu, 7 Mar 2024 10:00:00 +0000\r\n"),
    message("Subject: [T] no date\r\nFrom: DAVE@velkin.test\r\n"),
};

// Sorted as the list keeps them; dates in local time at an offset of one hour east of UTC.
const QStringList kExpected = {
    QStringLiteral("0189912300100DAVE@velkin.test\tDAVE@velkin.test\t30/12/1899 01:00\t[T] no "
                   "date\t"),
    QStringLiteral("0199904011130Old Timer <old@velkin.test>\tOld Timer <old@velkin.test>\t"
                   "01/04/1999 11:30\t[T] base64\t"),
    QStringLiteral("0202403051407Ren\u00e9 <rene@velkin.test>\tRen\u00e9 <rene@velkin.test>\t"
                   "05/03/2024 14:07\t[T] caf\u00e9\t"),
    QStringLiteral("0202403061500bob@velkin.test\tbob@velkin.test\t06/03/2024 15:00\t[T] zone\t"),
};

class RealServerRetrieval : public ::testing::Test {
protected:
    // When the servers are unavailable the skip leaves before the application exists; the test
    // body does not run, but TearDown still does and resets an empty pointer.
    void SetUp() override {
        servers = &MailServers::shared();
        if (!servers->available()) GTEST_SKIP() << servers->whyUnavailable().toStdString();
        ASSERT_TRUE(dir.isValid());
        // Set before the application is built, so that it starts on this folder; the id file and
        // the saved list are read back from the same folder below.
        paths::setCurrentSettingsFile(dir.filePath(QStringLiteral("velkin.ini")));
        fake.fixedNow = QDateTime(QDate(2024, 1, 15), QTime(12, 0));  // one hour east of UTC
        app = std::make_unique<Application>();
        desk = app->receptionDesk();
        list = control<ReceivedListView>(desk, "receivedList")->list();
        control<QLineEdit>(app->settingsDialog(), "pop3ServerField")
            ->setText(servers->pop3Address());
        control<QLineEdit>(app->settingsDialog(), "pop3UserField")->setText(kUser);
        control<QLineEdit>(app->settingsDialog(), "pop3PasswordField")
            ->setText(MailServers::password(kUser));
        // Messages left by an earlier test would otherwise be counted in the status texts and
        // message counts.
        servers->clearMailbox(kUser);
        for (const QByteArray& raw : kMailbox) servers->dropMessage(kUser, raw);
    }
    void TearDown() override { app.reset(); }

    // Dovecot applies the deletions once it has handled the QUIT, just after the client left.
    bool waitForMessageCount(int n) {
        // Polls every 20 ms for up to 10 seconds, with qWait keeping events running. The count is
        // asked for once more at the end, so running out of time gives false unless the number has
        // just been reached.
        QElapsedTimer clock;
        clock.start();
        while (servers->messageCount(kUser) != n && clock.elapsed() < 10'000) QTest::qWait(20);
        return servers->messageCount(kUser) == n;
    }

    // Declared before `app`, as is `dir`, so both outlive the application that uses them.
    FakePlatform fake;
    QTemporaryDir dir;
    MailServers* servers = nullptr;
    std::unique_ptr<Application> app;
    ReceptionDesk* desk = nullptr;
    ReceivedListModel* list = nullptr;
};

TEST_F(RealServerRetrieval, KeepsExactlyTheVelkinsAsNewEntries) {
    // The leading 0 marks a new entry, 1 a regular one; this one starts as new to show that a
    // retrieval makes it regular.
    list->add(QStringLiteral("0200001010000a\ta\t01/01/2000 00:00\t[T] earlier\t"));
    control<QPushButton>(desk, "getVelkinsButton")->click();
    ASSERT_EQ(fake.errors, QStringList());
    // The two others are "small [t] mark", with a lower-case mark inside the subject, and "Hello",
    // with none.
    EXPECT_EQ(control<QLabel>(desk, "statusLabel")->text(),
              QStringLiteral("4 velkin(s) , 2 other message(s) "));
    // The earlier entry now starts with 1 and so sorts after the new ones, though its year 2000
    // precedes 2024.
    EXPECT_EQ(list->texts(),
              kExpected + QStringList{"1200001010000a\ta\t01/01/2000 00:00\t[T] earlier\t"});
    EXPECT_EQ(servers->messageCount(kUser), 6);  // nothing deleted without the option

    // The next retrieval turns these regular and adds nothing: every message was met before.
    control<QPushButton>(desk, "getVelkinsButton")->click();
    ASSERT_EQ(fake.errors, QStringList());
    EXPECT_EQ(control<QLabel>(desk, "statusLabel")->text(),
              QStringLiteral("0 velkin(s) , 6 other message(s) "));
    EXPECT_EQ(list->rowCount(), 5);
    EXPECT_EQ(list->texts().filter(QRegularExpression(QStringLiteral("^0"))), QStringList());
    // The count in the account line is 6, not 4: ids are kept for the other messages too.
    const QByteArray ids = readFile(dir.filePath(QStringLiteral("Uidlvelkin.ini")));
    EXPECT_TRUE(
        ids.startsWith("account 6 " + servers->pop3Address().toUtf8() + " carol@velkin.test\n"))
        << ids.toStdString();

    // One delivered in between is added once.
    servers->dropMessage(kUser, message("Subject: [T] later\r\nFrom: eve@velkin.test\r\n"
                                        "Date: Fri, 8 Mar 2024 10:00:00 +0000\r\n"));
    // The first pass adds the message as new, the second finds it known and turns it regular,
    // hence the leading 1 expected below. Its 10:00 UTC is listed as 11:00.
    for (int retrieval = 0; retrieval < 2; ++retrieval)
        control<QPushButton>(desk, "getVelkinsButton")->click();
    ASSERT_EQ(fake.errors, QStringList());
    EXPECT_EQ(list->rowCount(), 6);
    EXPECT_EQ(list->texts().filter(QStringLiteral("[T] later")),
              QStringList{"1202403081100eve@velkin.test\teve@velkin.test\t08/03/2024 11:00\t[T] "
                          "later\t"});
}

TEST_F(RealServerRetrieval, IdsAllAlikeHideNoMessage) {
    // The mailbox's validity alone: every message gets the same id, which tells nothing.
    ASSERT_TRUE(servers->setPop3UidlFormat(kUser, QStringLiteral("%08Xv")));
    // Restores the shared server's format even when an ASSERT leaves the test early.
    const auto restore = qScopeGuard([this] { servers->setPop3UidlFormat(kUser, QString()); });
    control<QPushButton>(desk, "getVelkinsButton")->click();
    ASSERT_EQ(fake.errors, QStringList());
    EXPECT_EQ(control<QLabel>(desk, "statusLabel")->text(),
              QStringLiteral("4 velkin(s) , 2 other message(s) "));

    servers->dropMessage(kUser, message("Subject: [T] later\r\nFrom: eve@velkin.test\r\n"
                                        "Date: Fri, 8 Mar 2024 10:00:00 +0000\r\n"));
    control<QPushButton>(desk, "getVelkinsButton")->click();
    ASSERT_EQ(fake.errors, QStringList());
    EXPECT_EQ(control<QLabel>(desk, "statusLabel")->text(),
              QStringLiteral("5 velkin(s) , 2 other message(s) "))
        << "every header read again, the new velkin among them";
    EXPECT_EQ(list->texts().filter(QStringLiteral("[T] later")).size(), 1);
}

TEST_F(RealServerRetrieval, DeletesExactlyTheKeptMessagesAtTheEnd) {
    control<QCheckBox>(desk, "deleteOnServerBox")->setChecked(true);
    control<QPushButton>(desk, "getVelkinsButton")->click();
    ASSERT_EQ(fake.errors, QStringList());
    EXPECT_EQ(list->texts(), kExpected);
    // Six messages less four velkins. The wait must succeed before going on, since the checks
    // below index two messages; they accept either order.
    ASSERT_TRUE(waitForMessageCount(2));
    const QList<QByteArray> left = servers->messages(kUser);
    EXPECT_TRUE(left[0].contains("Subject: small [t] mark") ||
                left[1].contains("Subject: small [t] mark"));
    EXPECT_TRUE(left[0].contains("Subject: Hello") || left[1].contains("Subject: Hello"));
}

TEST_F(RealServerRetrieval, ARefusedLogInLeavesTheStatusAtConnectionAndTheTimerOff) {
    control<QLineEdit>(app->settingsDialog(), "pop3PasswordField")
        ->setText(QStringLiteral("wrong"));
    // With a period set, the idle timer checked below follows from the refused log-in, not from an
    // untouched period.
    control<QSpinBox>(desk, "periodSpin")->setValue(5);
    control<QPushButton>(desk, "getVelkinsButton")->click();
    ASSERT_EQ(fake.errors.size(), 1);
    EXPECT_TRUE(fake.errors[0].startsWith(QStringLiteral("-ERR"))) << fake.errors[0].toStdString();
    EXPECT_EQ(control<QLabel>(desk, "statusLabel")->text(), QStringLiteral("POP3 connection"));
    EXPECT_FALSE(control<QTimer>(desk, "retrievalTimer")->isActive());
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_EQ(servers->messageCount(kUser), 6);
}

// The numbers of the generated messages named by `texts` (their senders carry the number).
QSet<int> generatedNumbers(const QStringList& texts) {
    static const QRegularExpression number(QStringLiteral("sender(\\d+)@example\\.test"));
    QSet<int> numbers;
    for (const QString& text : texts) {
        const QRegularExpressionMatch match = number.match(text);
        if (match.hasMatch()) numbers.insert(match.captured(1).toInt());
    }
    return numbers;
}

// Quitting half-way through a long retrieval that deletes: whatever the server has deleted must
// be in the saved list, so each velkin is either still on the server or in the file.
TEST_F(RealServerRetrieval, QuittingHalfWayLosesNoVelkin) {
    // Large enough for the quit to come in mid-retrieval: at a share of 7/12, about 7,000 are
    // velkins and 5,000 are not.
    constexpr int kMessages = 12'000;
    servers->clearMailbox(kUser);
    const QList<int> velkins = servers->fillMailbox(kUser, kMessages, 7.0 / 12);
    control<QCheckBox>(desk, "deleteOnServerBox")->setChecked(true);

    QElapsedTimer sinceQuit;
    QTimer watch;
    // Runs from inside the get button's click below, while the retrieval handles events. The valid
    // clock also serves as the flag that quit was already clicked, so later ticks do nothing.
    QObject::connect(&watch, &QTimer::timeout, desk, [&] {
        if (list->rowCount() < 1000 || sinceQuit.isValid()) return;
        sinceQuit.start();
        control<QPushButton>(desk, "quitButton")->click();
    });
    // Must start before the click, which does not return until the retrieval has ended.
    watch.start(1);
    control<QPushButton>(desk, "getVelkinsButton")->click();
    ASSERT_TRUE(sinceQuit.isValid()) << "the retrieval ended before the quit";
    // Measured from just before the quit click until the get click has returned.
    EXPECT_LT(sinceQuit.elapsed(), 2000);
    EXPECT_EQ(fake.errors, QStringList());

    QFile saved(dir.filePath(QStringLiteral("Receptionen.ini")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QStringList savedTexts;
    for (const ReceivedRow& row : readReceivedList(saved.readAll())) savedTexts << row.text;
    const QSet<int> savedVelkins = generatedNumbers(savedTexts);
    // The quit waited for 1,000 rows, so at least that many must have reached the file.
    EXPECT_GE(savedVelkins.size(), 1000);
    EXPECT_LT(savedVelkins.size(), velkins.size()) << "the quit came after the last velkin";

    // Deletions would land once the server has seen the session end; give it time to.
    QTest::qWait(1000);
    QStringList left;
    for (const QByteArray& raw : servers->messages(kUser)) left << QString::fromLatin1(raw);
    const QSet<int> onServer = generatedNumbers(left);
    // At least the non-velkins must remain; velkins not yet deleted may add to them.
    EXPECT_GE(onServer.size(), kMessages - velkins.size()) << "a message that is no velkin went";
    QStringList lost;
    for (const int velkin : velkins)
        if (!savedVelkins.contains(velkin) && !onServer.contains(velkin))
            lost << QString::number(velkin);
    // A velkin may be in both places, as when it was saved but its deletion never took effect;
    // being in neither is the failure. At most ten numbers are printed.
    EXPECT_TRUE(lost.isEmpty()) << lost.size() << " velkins lost, among them "
                                << lost.mid(0, 10).join(' ').toStdString();
}

}  // namespace
