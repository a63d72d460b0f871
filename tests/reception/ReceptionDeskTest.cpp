/*
 * Drives the reception window of a whole application through its named widgets, then checks the
 * list model, the status label, the retrieval timer, the settings file and what the fake platform
 * recorded. Each test gets a new application over a settings file in its own temporary directory,
 * with the clock fixed. Answers to file dialogs and questions are put into the fake before the
 * click that needs them, and the recorded requests are read afterwards. Retrieval tests set the
 * account in the settings dialog and run against a scripted POP3 conversation. Layout tests show
 * the window and wait for it to be exposed first, because the columns come into being with
 * drawing.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/Application.h"
#include "composer/ComposerWindow.h"
#include "core/Paths.h"
#include "core/ProfileFile.h"
#include "dialogs/SettingsDialog.h"
#include "receiving/ReceivedListFile.h"
#include "receiving/ReceivedListModel.h"
#include "receiving/VelkinRetrieval.h"
#include "reception/ColumnHeader.h"
#include "reception/ReceivedListView.h"
#include "reception/ReceptionDesk.h"
#include "tests/support/Controls.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestFiles.h"

namespace {

// A list entry is a flag, a sort key and tab-ended fields. Here 0 means new, 202403051407 is the
// date 05/03/2024 14:07 written so that it sorts as text, and the sender follows it. The visible
// fields after that are sender, date and text. Tests get the seen form by replacing the first
// character with 1.
const QString kEntry = QStringLiteral(
    "0202403051407Ann <ann@x.test>\tAnn <ann@x.test>\t05/03/2024 14:07\t[T] hello\t");

class ReceptionDeskWindow : public ::testing::Test {
protected:
    // The settings path and the clock are set before the application is built, so whatever it
    // reads at construction already comes from the temporary directory and the fixed time. A
    // failed ASSERT here keeps the test body from running, so the still null desk and list are not
    // used.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        paths::setCurrentSettingsFile(dir.filePath(QStringLiteral("velkin.ini")));
        fake.fixedNow = QDateTime(QDate(2024, 1, 15), QTime(12, 0));
        app = std::make_unique<Application>();
        desk = app->receptionDesk();
        list = control<ReceivedListView>(desk, "receivedList")->list();
    }
    // Destroys the application while the fake platform and the temporary directory still exist.
    // The desk and list pointers were obtained through it and must not be used afterwards.
    void TearDown() override { app.reset(); }

    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    // Looks the button up by object name through all levels of children; push buttons and check
    // boxes both match. The result is null when the name is unknown, and most callers use it
    // unchecked, so a renamed widget crashes the test instead of failing an expectation.
    QAbstractButton* button(const char* name) const {
        return desk->findChild<QAbstractButton*>(QLatin1String(name));
    }
    // Opens the settings file anew for each call, to see what the window has stored. The default
    // of -1 tells a key that was not written from a stored width of 0, which is a legal value.
    int postab(int section) const {
        return ProfileFile(paths::currentSettingsFile())
            .readInteger(QStringLiteral("Reception"), QStringLiteral("postab%1").arg(section), -1);
    }

    // Members are destroyed in reverse order, so the fake platform and the directory, declared
    // before the application, outlive it.
    FakePlatform fake;
    QTemporaryDir dir;
    std::unique_ptr<Application> app;
    ReceptionDesk* desk = nullptr;
    ReceivedListModel* list = nullptr;
};

TEST_F(ReceptionDeskWindow, ShowsItsControlsUnderTheirNames) {
    EXPECT_EQ(desk->windowTitle(), QStringLiteral("Reception Desk"));
    EXPECT_EQ(desk->size(), QSize(592, 375));
    EXPECT_EQ(desk->minimumSize(), QSize(592, 375));
    EXPECT_FALSE(desk->windowFlags() & Qt::WindowMaximizeButtonHint);
    const QList<std::pair<const char*, QString>> captions = {
        {"getVelkinsButton", "Get the &Velkins I have..."},
        {"deleteOnServerBox", "&Delete Velkins on server"},
        {"testModeBox", "Test"},
        {"replyButton", "&Reply"},
        {"checkAllButton", "ALL"},
        {"checkNoneButton", "NONE"},
        {"deleteButton", "D&elete"},
        {"saveButton", "S&ave"},
        {"loadButton", "&Load"},
        {"settingsButton", "Settings"},
        {"helpButton", "&Help"},
        {"closeButton", "&Close"},
        {"quitButton", "&Quit Velkin"},
    };
    for (const auto& [name, caption] : captions) {
        // Stops the test before a null button is dereferenced on the next line, and names the
        // missing one.
        ASSERT_NE(button(name), nullptr) << name;
        EXPECT_EQ(button(name)->text(), caption) << name;
    }
    // isHidden() reports an explicit hide. The window has not been shown yet, so isVisible() would
    // be false for the other children too and prove nothing.
    EXPECT_TRUE(control<QCheckBox>(desk, "testModeBox")->isHidden());
    EXPECT_EQ(control<QLabel>(desk, "statusLabel")->text(), QStringLiteral("****"));
    EXPECT_FALSE(control<QTimer>(desk, "retrievalTimer")->isActive());
    EXPECT_EQ(control<QSpinBox>(desk, "periodSpin")->minimum(), 0);
    EXPECT_EQ(control<QSpinBox>(desk, "periodSpin")->maximum(), 30);
    EXPECT_EQ(control<QSpinBox>(desk, "periodSpin")->accessibleName(), QStringLiteral("Get every"));
    // The header has no sections until the list is first drawn.
    EXPECT_EQ(desk->findChild<QHeaderView*>(QStringLiteral("columnHeader"))->count(), 0);
}

TEST_F(ReceptionDeskWindow, PeriodChangeArmsTheTimerFromNow) {
    // The period is in minutes and the interval in milliseconds: 5 * 60 * 1000 = 300000.
    // Neighbouring values differ because a spin box reports only real changes; a repeated value
    // would not rearm the timer.
    const QList<std::pair<int, int>> cases = {{5, 300000}, {30, 1800000}, {1, 60000}};
    for (const auto& [period, interval] : cases) {
        control<QSpinBox>(desk, "periodSpin")->setValue(period);
        EXPECT_TRUE(control<QTimer>(desk, "retrievalTimer")->isActive()) << period;
        EXPECT_EQ(control<QTimer>(desk, "retrievalTimer")->interval(), interval) << period;
    }
    // Zero means no automatic retrieval, so the timer has to stop instead of running with an
    // interval of 0.
    control<QSpinBox>(desk, "periodSpin")->setValue(0);
    EXPECT_FALSE(control<QTimer>(desk, "retrievalTimer")->isActive());
}

TEST_F(ReceptionDeskWindow, CloseStopsAutomaticRetrievalButTheCloseButtonOnlyHides) {
    control<QSpinBox>(desk, "periodSpin")->setValue(5);
    desk->show();
    // Planted text, so that the empty label after the next show() proves that showing the window
    // clears it.
    control<QLabel>(desk, "statusLabel")->setText(QStringLiteral("old"));

    desk->close();  // the title bar's close
    EXPECT_FALSE(control<QTimer>(desk, "retrievalTimer")->isActive());
    // The period of 5 survived the close, and showing the window starts the timer from it again.
    desk->show();
    EXPECT_TRUE(control<QTimer>(desk, "retrievalTimer")->isActive());
    EXPECT_EQ(control<QLabel>(desk, "statusLabel")->text(), QString());

    // Unlike the title bar's close, this button leaves the timer running behind the hidden window.
    button("closeButton")->click();
    EXPECT_TRUE(desk->isHidden());
    EXPECT_TRUE(control<QTimer>(desk, "retrievalTimer")->isActive());

    // The period drops to 0 while the window is hidden; showing it must then not start the timer.
    control<QSpinBox>(desk, "periodSpin")->setValue(0);
    desk->show();
    EXPECT_FALSE(control<QTimer>(desk, "retrievalTimer")->isActive());
}

TEST_F(ReceptionDeskWindow, TestModeAddsTwentyNewEntriesAndTurnsEarlierOnesSeen) {
    control<QCheckBox>(desk, "testModeBox")->setChecked(true);
    control<QSpinBox>(desk, "periodSpin")->setValue(5);
    list->add(kEntry);

    button("getVelkinsButton")->click();
    // One earlier entry plus twenty generated ones. The generated keys take their date from the
    // fixed clock, 15 January 2024, with 0000 in place of the time.
    EXPECT_EQ(list->rowCount(), 21);
    EXPECT_EQ(
        list->texts().filter(QRegularExpression(QStringLiteral("^0202401150000Monadr"))).size(),
        20);
    // The flag is the first character compared, so rows starting with 0 sort ahead of those
    // starting with 1. The twenty new rows take 0 to 19 and the earlier entry, now seen, lands on
    // 20.
    EXPECT_EQ(list->text(20), QStringLiteral("1") + kEntry.mid(1));
    EXPECT_EQ(control<QLabel>(desk, "statusLabel")->text(), QStringLiteral("0 velkin(s) "));
    EXPECT_TRUE(control<QTimer>(desk, "retrievalTimer")->isActive());
    EXPECT_TRUE(fake.errors.isEmpty());

    // The second run turns the first one's entries regular; the new ones sort above them.
    button("getVelkinsButton")->click();
    // 20 new + 20 from the first run + the original entry = 41. Only the latest twenty still carry
    // the 0 flag, so row 20 is the first seen one.
    EXPECT_EQ(list->rowCount(), 41);
    EXPECT_EQ(list->texts().filter(QRegularExpression(QStringLiteral("^0"))).size(), 20);
    EXPECT_TRUE(list->text(0).startsWith(QLatin1Char('0')));
    EXPECT_TRUE(list->text(20).startsWith(QLatin1Char('1')));
}

TEST_F(ReceptionDeskWindow, RetrievalTakesTheSettingsAsTypedAndRearmsTheTimer) {
    // The spaces in this script matter. USER is followed by its separator and then the user name
    // with its own leading and trailing space, so trimming either field would break the
    // conversation. The refused CAPA must not end the session, and an empty mailbox goes from STAT
    // straight to Quit.
    ScriptedServer server({"S: +OK ready", "C: CAPA", "S: -ERR", "C: USER  ann ", "S: +OK",
                           "C: PASS pw ", "S: +OK", "C: STAT", "S: +OK 0 0", "C: Quit"});
    // The values are only typed into the fields. The dialog is not accepted, yet the retrieval has
    // to use them.
    control<QLineEdit>(app->settingsDialog(), "pop3ServerField")->setText(server.address());
    control<QLineEdit>(app->settingsDialog(), "pop3UserField")->setText(QStringLiteral(" ann "));
    control<QLineEdit>(app->settingsDialog(), "pop3PasswordField")->setText(QStringLiteral("pw "));
    control<QSpinBox>(desk, "periodSpin")->setValue(5);
    list->add(kEntry);

    button("getVelkinsButton")->click();
    ASSERT_TRUE(server.waitFinished());
    EXPECT_EQ(server.failure(), QString());
    EXPECT_EQ(control<QLabel>(desk, "statusLabel")->text(),
              QStringLiteral("0 velkin(s)  - (No message)"));
    // The row was added with flag 0; a retrieval turns existing rows seen even when the server has
    // nothing to deliver.
    EXPECT_EQ(list->text(0).left(1), QStringLiteral("1"));
    EXPECT_TRUE(control<QTimer>(desk, "retrievalTimer")->isActive());
    EXPECT_TRUE(fake.errors.isEmpty());
}

TEST_F(ReceptionDeskWindow, WhenTheServerChangedItsIdsAVelkinAlreadyListedIsNotAddedAgain) {
    // Gives the same sender, date and text as kEntry, so this message counts as already listed
    // although its id is unknown.
    const QStringList header = {"S: +OK",
                                "S: Subject: [T] hello",
                                "S: From: Ann <ann@x.test>",
                                "S: Date: Tue, 5 Mar 2024 14:07:00 +0100",
                                "S: ",
                                "S: ."};
    const QStringList fresh = {"S: +OK",
                               "S: Subject: [T] fresh",
                               "S: From: bob@x.test",
                               "S: Date: Wed, 6 Mar 2024 10:00:00 +0100",
                               "S: ",
                               "S: ."};
    // TOP n 0 asks for the headers of a message without any body lines. All three messages are
    // looked at because none of the server's ids matches a remembered one. The third has no [T] in
    // its subject and must not become a row.
    ScriptedServer server(
        QStringList{"S: +OK ready", "C: CAPA", "S: -ERR", "C: USER ann", "S: +OK", "C: PASS pw",
                    "S: +OK", "C: STAT", "S: +OK 3 900", "C: UIDL", "S: +OK", "S: 1 new-a",
                    "S: 2 new-b", "S: 3 new-c", "S: .", "C: TOP 1 0"} +
        header + QStringList{"C: TOP 2 0"} + fresh +
        QStringList{"C: TOP 3 0", "S: +OK", "S: Subject: other", "S: ", "S: .", "C: Quit"});
    // Ids remembered for the same server and user, written before the retrieval starts. They share
    // nothing with new-a, new-b and new-c, which is what makes the status end with the text about
    // changed ids.
    writeFile(path("Uidlvelkin.ini"),
              "account 3 " + server.address().toUtf8() + " ann\nold-a\nold-b\nold-c\n");
    control<QLineEdit>(app->settingsDialog(), "pop3ServerField")->setText(server.address());
    control<QLineEdit>(app->settingsDialog(), "pop3UserField")->setText(QStringLiteral("ann"));
    control<QLineEdit>(app->settingsDialog(), "pop3PasswordField")->setText(QStringLiteral("pw"));
    list->add(kEntry);

    button("getVelkinsButton")->click();
    ASSERT_TRUE(server.waitFinished());
    EXPECT_EQ(server.failure(), QString());
    EXPECT_TRUE(fake.errors.isEmpty()) << fake.errors.join('\n').toStdString();
    EXPECT_TRUE(control<QLabel>(desk, "statusLabel")->text().endsWith(idsChangedText()));
    // The row that was there before plus the fresh message. Without the comparison by content, the
    // first message would appear a second time.
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->texts().filter(QStringLiteral("[T] hello")).size(), 1);
    EXPECT_EQ(list->texts().filter(QStringLiteral("[T] fresh")).size(), 1);
}

TEST_F(ReceptionDeskWindow, AFailedRetrievalShowsTheErrorAndLeavesTheTimerOff) {
    // The server refuses the user name, so no PASS may follow, but the client still has to take
    // its leave with Quit.
    ScriptedServer server(
        {"S: +OK ready", "C: CAPA", "S: -ERR", "C: USER ann", "S: -ERR go away", "C: Quit"});
    control<QLineEdit>(app->settingsDialog(), "pop3ServerField")->setText(server.address());
    control<QLineEdit>(app->settingsDialog(), "pop3UserField")->setText(QStringLiteral("ann"));
    // This starts the timer, so finding it stopped at the end shows that the retrieval switched it
    // off and that the failure did not rearm it.
    control<QSpinBox>(desk, "periodSpin")->setValue(5);

    button("getVelkinsButton")->click();
    EXPECT_EQ(fake.errors, QStringList{QStringLiteral("-ERR go away")});
    // The label keeps the step that was under way when the error came; the error itself goes to
    // the platform.
    EXPECT_EQ(control<QLabel>(desk, "statusLabel")->text(), QStringLiteral("POP3 connection"));
    EXPECT_FALSE(control<QTimer>(desk, "retrievalTimer")->isActive());
    EXPECT_FALSE(desk->retrieving());
}

TEST_F(ReceptionDeskWindow, ASecondRetrievalIsRefusedWhileOneWaitsOnTheServer) {
    // The held-back greeting keeps the first retrieval waiting long enough for the 100 ms timer
    // below to fire. The script covers a single session, so a second retrieval that got through
    // would not fit it.
    ScriptedServer server({"WAIT 400", "S: +OK ready", "C: CAPA", "S: -ERR", "C: USER ann",
                           "S: +OK", "C: PASS pw", "S: +OK", "C: STAT", "S: +OK 0 0", "C: Quit"});
    control<QLineEdit>(app->settingsDialog(), "pop3ServerField")->setText(server.address());
    control<QLineEdit>(app->settingsDialog(), "pop3UserField")->setText(QStringLiteral("ann"));
    control<QLineEdit>(app->settingsDialog(), "pop3PasswordField")->setText(QStringLiteral("pw"));
    bool pressedWhileRunning = false;
    // Has to be scheduled before the click, which returns only when the retrieval is over. The
    // callback runs from the events handled during that wait, and tries both ways in: the button
    // and a direct call. The flag starts as false, so it also fails the test if the callback never
    // ran.
    QTimer::singleShot(100, desk, [&] {
        pressedWhileRunning = desk->retrieving();
        button("getVelkinsButton")->click();  // returns at once
        desk->retrieve();
    });

    button("getVelkinsButton")->click();
    EXPECT_TRUE(pressedWhileRunning);
    ASSERT_TRUE(server.waitFinished());
    EXPECT_EQ(server.failure(), QString());
    EXPECT_EQ(control<QLabel>(desk, "statusLabel")->text(),
              QStringLiteral("0 velkin(s)  - (No message)"));
    EXPECT_TRUE(fake.errors.isEmpty());
}

// A screen reader reads a row as the user sees it: sender, date, text, and "new" for a row in
// bold; not the flag and sort key the list keeps in front.
TEST_F(ReceptionDeskWindow, ARowIsSpokenAsItIsShown) {
    list->setTexts({kEntry, QLatin1Char('1') + kEntry.mid(1)});
    desk->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(desk));
    QAccessibleInterface* view =
        QAccessible::queryAccessibleInterface(control<ReceivedListView>(desk, "receivedList"));
    ASSERT_NE(view, nullptr);
    QStringList spoken;
    // The view can expose children other than rows, so only those with the list item role are
    // collected.
    for (int i = 0; i < view->childCount(); ++i)
        if (view->child(i)->role() == QAccessible::ListItem)
            spoken << view->child(i)->text(QAccessible::Name);
    EXPECT_EQ(spoken, (QStringList{"Ann <ann@x.test>, 05/03/2024 14:07, [T] hello, new",
                                   "Ann <ann@x.test>, 05/03/2024 14:07, [T] hello"}));
    desk->hide();
}

TEST_F(ReceptionDeskWindow, ReplyNeedsExactlyOneCheckedRow) {
    // 154 characters, to show that the reply text is not cut: with "Re: " in front it comes to
    // 158.
    const QString longSubject = QStringLiteral("[T] ") + QString(150, QLatin1Char('x'));
    const QString longEntry = QStringLiteral(
                                  "1202401010000bob@x.test\tbob@x.test\t01/01/2024 "
                                  "00:00\t") +
                              longSubject + QLatin1Char('\t');
    struct Case {
        const char* name;
        QList<bool> checked;  // rows: kEntry, longEntry
        QString address;
        QString text;
    };
    // With no row or two rows checked, the composer must keep the "before" texts set in the loop.
    // With one, it gets that row's sender and its text after "Re: ".
    const QList<Case> cases = {
        {"none", {false, false}, "before", "before"},
        {"two", {true, true}, "before", "before"},
        {"first", {true, false}, "Ann <ann@x.test>", "Re: [T] hello"},
        {"long subject kept whole", {false, true}, "bob@x.test", "Re: " + longSubject},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list->setTexts({kEntry, longEntry});
        for (int row = 0; row < 2; ++row) list->setChecked(row, c.checked[row]);
        // Starts on the other radio button, so that a reply visibly switches to a single recipient
        // and a refused one visibly does not.
        control<QRadioButton>(app->composer(), "manyRecipientsButton")->setChecked(true);
        control<QLineEdit>(app->composer(), "addressField")->setText(QStringLiteral("before"));
        control<QLineEdit>(app->composer(), "velkinText")->setText(QStringLiteral("before"));

        button("replyButton")->click();
        EXPECT_EQ(control<QLineEdit>(app->composer(), "addressField")->text(), c.address);
        EXPECT_EQ(control<QLineEdit>(app->composer(), "velkinText")->text(), c.text);
        const bool replied = c.address != QStringLiteral("before");
        EXPECT_EQ(control<QRadioButton>(app->composer(), "uniqueRecipientButton")->isChecked(),
                  replied);
        if (replied) {
            // The whole text is selected after a reply, so typing replaces it.
            EXPECT_EQ(control<QLineEdit>(app->composer(), "velkinText")->selectedText(), c.text);
        }
        // Replying leaves the check marks as they were.
        EXPECT_EQ(list->isChecked(0), c.checked[0]);
        EXPECT_EQ(list->isChecked(1), c.checked[1]);
    }
}

TEST_F(ReceptionDeskWindow, CheckAllNoneDeleteAndToggles) {
    list->setTexts({QStringLiteral("1a\ta"), QStringLiteral("1b\tb"), QStringLiteral("1c\tc")});
    desk->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(desk));
    ReceivedListView* view = control<ReceivedListView>(desk, "receivedList");
    QWidget* viewport = view->viewport();
    // Row positions are read only after the window is exposed, when the view has its real size.
    const QRect second = view->visualRect(list->index(1));

    // A double-click toggles the row it lands on; twice puts the mark back.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, second.center());
    EXPECT_TRUE(list->isChecked(1));
    const QPoint belowLastRow(second.center().x(), view->visualRect(list->index(2)).bottom() + 20);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, belowLastRow);  // acts on the selected row
    EXPECT_FALSE(list->isChecked(1));
    // A click in the check box strip, and the space bar, toggle too.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(second.left() + 5, second.center().y()));
    EXPECT_TRUE(list->isChecked(1));
    // Still acts on the second row, which the earlier clicks made current.
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_FALSE(list->isChecked(1));

    button("deleteButton")->click();  // nothing checked: nothing removed
    EXPECT_EQ(list->rowCount(), 3);
    button("checkAllButton")->click();
    EXPECT_EQ(list->checkedCount(), 3);
    button("checkNoneButton")->click();
    EXPECT_EQ(list->checkedCount(), 0);
    // Checks the two outer rows. Removing the first shifts the others up, so a deletion working
    // with stale row numbers would take the wrong one or miss one; only b may remain.
    list->setChecked(0, true);
    list->setChecked(2, true);
    button("deleteButton")->click();
    EXPECT_EQ(list->texts(), QStringList{QStringLiteral("1b\tb")});
    button("checkAllButton")->click();
    button("deleteButton")->click();
    EXPECT_EQ(list->rowCount(), 0);
    // Neither deleting some rows nor emptying the list asks the user anything.
    EXPECT_TRUE(fake.confirmations.isEmpty());
}

TEST_F(ReceptionDeskWindow, FrameButtonsReachSettingsAndHelp) {
    button("settingsButton")->click();
    // The fake records the dialog instead of waiting for a user, so the click returns and the test
    // can go on.
    EXPECT_EQ(fake.modalDialogs, QList<QDialog*>{app->settingsDialog()});
    button("helpButton")->click();
    EXPECT_EQ(fake.helpTopics, QList<int>{9});
}

// Marking comes before writing, so the file holds 1b where the list held 0b. The check mark stays
// in the list but is not written to the file. Lines end in CR LF.
TEST_F(ReceptionDeskWindow, SavingWritesEveryRowAfterMarkingThemSeen) {
    list->setTexts({QStringLiteral("0b\tnew"), QStringLiteral("1a\told")});
    list->setChecked(0, true);
    fake.nextSaveFileName = path("list.kbo");

    button("saveButton")->click();
    // Marked in place: the formerly new row stays on top.
    EXPECT_EQ(readFile(path("list.kbo")), QByteArray("1b\tnew\r\n1a\told\r\n"));
    EXPECT_EQ(list->texts(), (QStringList{"1b\tnew", "1a\told"}));
    EXPECT_TRUE(list->isChecked(0));
    ASSERT_EQ(fake.saveRequests.size(), 1);
    EXPECT_EQ(fake.saveRequests[0].title, QStringLiteral("Sauvegarde les korbos..."));
    EXPECT_EQ(fake.saveRequests[0].filter, QStringLiteral("Korbos|*.kbo"));
    EXPECT_EQ(fake.saveRequests[0].defaultExtension, QStringLiteral("kbo"));
    EXPECT_EQ(fake.saveRequests[0].initialPath, QString());

    fake.nextSaveFileName.clear();  // cancelled: the last name is still offered next time
    button("saveButton")->click();
    button("saveButton")->click();
    // Requests 1 and 2 are the two cancelled ones. The last must still offer the name from request
    // 0, so cancelling did not clear it.
    EXPECT_EQ(fake.saveRequests[2].initialPath, path("list.kbo"));

    // The directory does not exist, so the write fails. Only the start of the message is compared,
    // up to the line break after the path, since what follows is not fixed here.
    fake.nextSaveFileName = dir.filePath(QStringLiteral("missing/list.kbo"));
    button("saveButton")->click();
    ASSERT_EQ(fake.errors.size(), 1);
    EXPECT_TRUE(fake.errors[0].startsWith(QStringLiteral("Impossible d'écrire dans ") +
                                          dir.filePath(QStringLiteral("missing/list.kbo")) + '\n'))
        << fake.errors[0].toStdString();
}

TEST_F(ReceptionDeskWindow, LoadingAsksFirstWhenTheListHoldsRows) {
    // One line ends in CR LF and the other in LF alone; both have to be read without leaving a
    // stray character in the row.
    writeFile(path("in.kbo"), "0z\tnew\r\n1y\told\n");
    fake.nextOpenFileName = path("in.kbo");
    const QString question =
        QStringLiteral("Warning: Current list will be deleted\nDo you really want to load a file?");

    // Empty list: no question.
    button("loadButton")->click();
    EXPECT_TRUE(fake.confirmations.isEmpty());
    EXPECT_EQ(list->texts(), (QStringList{"0z\tnew", "1y\told"}));  // no seen-marking
    ASSERT_EQ(fake.openRequests.size(), 1);
    EXPECT_EQ(fake.openRequests[0].title, QStringLiteral("Charge les korbos..."));
    EXPECT_EQ(fake.openRequests[0].filter, QStringLiteral("Korbos|*.kbo"));
    EXPECT_EQ(fake.openRequests[0].defaultExtension, QString());

    // Loaded rows come in unchecked, so this mark reveals a reload that the unchanged texts would
    // hide.
    list->setChecked(0, true);
    // The single "no" is used up by the next click. The loads after it get past the question
    // without a queued answer.
    fake.confirmAnswers = {false};
    button("loadButton")->click();
    EXPECT_EQ(fake.confirmations, QStringList{question});
    EXPECT_EQ(fake.openRequests.size(), 1);  // no dialog after "no"
    EXPECT_TRUE(list->isChecked(0));

    fake.nextOpenFileName.clear();  // dialog cancelled
    button("loadButton")->click();
    EXPECT_EQ(list->rowCount(), 2);
    // The name of the last file loaded is offered again, even though the dialog was cancelled this
    // time.
    EXPECT_EQ(fake.openRequests.last().initialPath, path("in.kbo"));

    fake.nextOpenFileName = path("absent.kbo");  // cannot be read: the list stays
    button("loadButton")->click();
    EXPECT_EQ(fake.errors.size(), 1);
    EXPECT_EQ(list->rowCount(), 2);
    EXPECT_TRUE(list->isChecked(0));
}

// Saving turns the 0 flag into 1, since loading leaves flags alone. The check mark is lost because
// the saved file holds none. The list is not empty at the load, so the question is asked and the
// fake lets it pass.
TEST_F(ReceptionDeskWindow, SaveThenLoadGivesTheSameRowsSeenAndUnchecked) {
    list->setTexts({kEntry, QStringLiteral("1x\tother")});
    list->setChecked(1, true);
    fake.nextSaveFileName = path("round.kbo");
    fake.nextOpenFileName = path("round.kbo");
    button("saveButton")->click();
    button("loadButton")->click();
    EXPECT_EQ(list->texts(), (QStringList{QStringLiteral("1") + kEntry.mid(1), "1x\tother"}));
    EXPECT_EQ(list->checkedCount(), 0);
}

TEST_F(ReceptionDeskWindow, TheReceivedListFileKeepsCheckMarksAcrossARestart) {
    // Deliberately out of order: loading has to sort them to 0c, 1A, 1b, which is rows[2],
    // rows[1], rows[0], with each check mark staying with its row.
    const QList<ReceivedRow> rows = {{QStringLiteral("1b\tb"), true},
                                     {QStringLiteral("1A\ta"), false},
                                     {QStringLiteral("0c\tc"), true}};
    writeFile(path("Receptionen.ini"), writeReceivedList(rows));
    desk->loadReceivedList(path("Receptionen.ini"));
    EXPECT_EQ(list->rows(), (QList<ReceivedRow>{rows[2], rows[1], rows[0]}));

    desk->saveReceivedList(path("Receptionen.ini"));
    // Unlike the save button, this does not mark rows seen: 0c is written with its 0. The expected
    // bytes come from the same writer function, so the test checks content and order, not the file
    // format.
    EXPECT_EQ(readFile(path("Receptionen.ini")), writeReceivedList({rows[2], rows[1], rows[0]}));
    // A missing file is reported by an exception that the caller has to handle, whereas the load
    // button turns a failed read into an error message.
    EXPECT_THROW(desk->loadReceivedList(path("absent.ini")), std::exception);
}

TEST_F(ReceptionDeskWindow, TheHeaderIsBuiltOnTheFirstDrawWithMeasuredWidths) {
    list->add(kEntry);
    desk->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(desk));
    QTest::qWait(20);
    ColumnHeader* header = control<ColumnHeader>(desk, "columnHeader");
    ASSERT_EQ(header->count(), 5);
    EXPECT_FALSE(control<ReceivedListView>(desk, "receivedList")->headerPending());
    // New rows are drawn in bold, so the columns are measured with the bold font.
    QFont bold = control<ReceivedListView>(desk, "receivedList")->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int sender = metrics.horizontalAdvance(QString(20, QLatin1Char('X')));
    const int date = metrics.horizontalAdvance(QStringLiteral("jj/mm/aaaa hh:mm"));
    // The text column takes what the sender and date columns leave of the view's width: in a view
    // 580 wide with 200 and 120 taken, that is 260.
    const int rest = control<ReceivedListView>(desk, "receivedList")->width() - (sender + date);
    EXPECT_EQ((QList<int>{header->sectionSize(0), header->sectionSize(1), header->sectionSize(2),
                          header->sectionSize(3), header->sectionSize(4)}),
              (QList<int>{0, sender, date, rest, 50}));
    // Building the header stores the three measured widths but not the trailing section, so
    // postab4 is still absent.
    EXPECT_EQ((QList<int>{postab(1), postab(2), postab(3), postab(4)}),
              (QList<int>{sender, date, rest, -1}));
}

TEST_F(ReceptionDeskWindow, StoredWidthsAreUsedAndResizesAreStored) {
    // Must be written before the window is shown, because the widths are read when the header is
    // built.
    ProfileFile profile(paths::currentSettingsFile());
    profile.writeInteger(QStringLiteral("Reception"), QStringLiteral("postab1"), 0);
    profile.writeInteger(QStringLiteral("Reception"), QStringLiteral("postab2"), 90);
    profile.writeInteger(QStringLiteral("Reception"), QStringLiteral("postab3"), 200);
    profile.writeInteger(QStringLiteral("Reception"), QStringLiteral("postab4"), 333);
    list->add(kEntry);
    desk->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(desk));
    QTest::qWait(20);
    ColumnHeader* header = control<ColumnHeader>(desk, "columnHeader");
    ASSERT_EQ(header->count(), 5);
    EXPECT_EQ(header->sectionSize(1), 0);  // only a resize turns 0 into 20
    EXPECT_EQ(header->sectionSize(2), 90);
    EXPECT_EQ(header->sectionSize(3), 200);
    EXPECT_EQ(header->sectionSize(4), 50);  // postab4 is never read

    // The first section snaps back to 0 and nothing is stored.
    header->resizeSection(0, 40);
    // A resize made in code is not a user's drag, so the signal is sent by hand. Storing would
    // have replaced the 333 in postab4 with 50, so finding it unchanged shows that nothing was
    // written.
    emit control<ColumnHeader>(desk, "columnHeader")->userResized(0);
    EXPECT_EQ(header->sectionSize(0), 0);
    EXPECT_EQ(postab(4), 333);

    // A visible section dragged shut stays 20 wide; every section from 1 on is stored.
    header->resizeSection(2, 0);
    emit control<ColumnHeader>(desk, "columnHeader")->userResized(2);
    EXPECT_EQ(header->sectionSize(2), 20);
    // Only the dragged section is raised to 20. Section 1 keeps its 0 and is stored that way, and
    // postab4 now holds the real width of 50.
    EXPECT_EQ((QList<int>{postab(1), postab(2), postab(3), postab(4)}),
              (QList<int>{0, 20, 200, 50}));
}

TEST_F(ReceptionDeskWindow, DraggingASectionEdgeStoresTheWidthOnRelease) {
    list->add(kEntry);
    desk->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(desk));
    QTest::qWait(20);
    ColumnHeader* header = control<ColumnHeader>(desk, "columnHeader");
    // The last pixel inside section 2, where the header takes a press as grabbing its right edge.
    const int edge = header->sectionViewportPosition(2) + header->sectionSize(2) - 1;
    const int y = header->height() / 2;
    const int before = header->sectionSize(2);
    QWidget* surface = header->viewport();
    QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(edge, y));
    // Built by hand so that the left button counts as held: a move has no button of its own, and
    // the header resizes only while one is down.
    QMouseEvent move(QEvent::MouseMove, QPointF(edge + 30, y),
                     surface->mapToGlobal(QPointF(edge + 30, y)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(surface, &move);
    const int dragged = header->sectionSize(2);
    // postab4 is the key to watch, since the first three were already stored when the header was
    // built and only a user's resize writes this one.
    EXPECT_EQ(postab(4), -1);  // nothing stored while the edge is still held
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(edge + 30, y));
    EXPECT_EQ(dragged, before + 30);
    EXPECT_EQ(postab(2), before + 30);
    EXPECT_EQ(postab(4), 50);
}

}  // namespace

// A tab inside a subject gives the entry a fifth field, drawn in the untitled column: the
// horizontal scroll range must reach that column's end.
TEST_F(ReceptionDeskWindow, TheScrollRangeReachesAFifthField) {
    auto* view = control<ReceivedListView>(desk, "receivedList");
    list->add(kEntry);
    list->add(
        QStringLiteral("0202403061407Bob <bob@x.test>\tBob <bob@x.test>\t06/03/2024 "
                       "14:07\t[T] one\tfifth field\t"));
    desk->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(desk));
    QTest::qWait(20);
    ColumnHeader* header = control<ColumnHeader>(desk, "columnHeader");
    ASSERT_EQ(header->count(), 5);
    // The end of the fifth column in content coordinates; the check box strip lies to the left of
    // the first section and shifts all columns by its width.
    const int fifthEnd =
        ReceivedListView::kCheckStripWidth + header->sectionPosition(4) + header->sectionSize(4);
    // Scrolled fully right, the viewport ends at maximum plus its own width. With a column end at
    // 700 and a viewport 580 wide, the maximum has to be at least 120.
    EXPECT_GE(view->horizontalScrollBar()->maximum() + view->viewport()->width(), fifthEnd);
}
