/*
 * Runs the composer through its start, its first showing and its close, over a data folder of the
 * test's own and with a fake platform answering the modal dialogs. A test sets fake.onModal to
 * play the user, shows the composer, lets the queued settings check run, and then reads what the
 * fake recorded in modalDialogs, messages and errors. Those records and the files on disk carry
 * over inside a test, so loops that need a new start rebuild the Application and clear both first.
 * The FirstStart test does without the fake and starts the real program as a child process, ending
 * it with a signal.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>

#include "addressbook/GroupEditor.h"
#include "composer/ComposerWindow.h"
#include "core/AppInfo.h"
#include "core/TerminationSignals.h"
#include "dialogs/AboutBox.h"
#include "dialogs/SettingsDialog.h"
#include "reception/ReceptionDesk.h"
#include "tests/support/WindowSetFixture.h"
#include "ui/Look.h"
#include "ui/ProgressBox.h"

namespace {

// Adds the two steps that most tests here begin with: answerSettingsDialog() has to come before
// showComposer(), because the activation in the latter already opens the dialog on a first run and
// needs the handler in place.
class FrameStartupTest : public WindowSetFixture {
protected:
    // The user fills in the mail settings the first time the dialog asks for them.
    void answerSettingsDialog() {
        // The handler stays in force for every later modal dialog until a test replaces it. It
        // accepts them all but types only into the settings dialog, so an About box opened under
        // it is simply closed.
        fake.onModal = [this](QDialog* dialog) {
            if (dialog == settingsDialog()) {
                control<QLineEdit>(settingsDialog(), "senderAddressField")
                    ->setText("me@example.org");
                control<QLineEdit>(settingsDialog(), "smtpServerField")
                    ->setText("smtp.example.org");
            }
            return int(QDialog::Accepted);
        };
    }

    // A fatal assertion here only leaves this helper, as gtest's ASSERT macros return from the
    // function they stand in; the calling test goes on with its next line.
    void showComposer() {
        composer()->show();
        composer()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(composer()));
        QCoreApplication::processEvents();  // the settings check runs after the activation
    }
};

// The data folder holds no settings file yet, so position, size and titles are the built-in ones.
TEST_F(FrameStartupTest, FirstRunOpensAtTheDefaultPlaceAndAsksForTheSettings) {
    answerSettingsDialog();
    showComposer();

    EXPECT_EQ(composer()->pos(), QPoint(10, 10));
    EXPECT_EQ(composer()->size(), QSize(550, 410));
    EXPECT_EQ(composer()->windowTitle(), "Velkin 1.0");
    EXPECT_EQ(composer()->accessibleName(), "Velkin 1.0");
    EXPECT_FALSE(composer()->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(paths::currentSettingsFile(), dataFile("velkin.ini"));
    // Comparing the whole list checks two things at once: the settings dialog was opened, and it
    // was opened once with no other modal box before or after it.
    EXPECT_EQ(fake.modalDialogs, QList<QDialog*>{settingsDialog()});
    EXPECT_FALSE(composer()->pop3LoginDone());
}

TEST_F(FrameStartupTest, FirstShowCaptionsEveryWindow) {
    answerSettingsDialog();
    showComposer();
    // Only the composer has been shown at this point. Finding the caption in the other windows as
    // well proves that the first show fills them all in, not each window on its own showing.
    const struct {
        const char* window;
        QLabel* strip;
    } strips[] = {
        {"composer", control<QLabel>(composer(), "titleStrip")},
        {"settings", control<QLabel>(settingsDialog(), "titleStrip")},
        {"group editor", control<QLabel>(groupEditor(), "titleStrip")},
        {"about", control<QLabel>(aboutBox(), "titleStrip")},
        {"reception desk", control<QLabel>(desk(), "titleStrip")},
    };
    for (const auto& s : strips) {
        SCOPED_TRACE(s.window);
        // The strips carry a trailing space that the window titles do not have; both comparisons
        // are exact.
        EXPECT_EQ(s.strip->text(), "Velkin 1.0 ");
    }
    EXPECT_EQ(progressBox()->windowTitle(), "Message Velkin 1.0");
}

TEST_F(FrameStartupTest, TheSettingsDialogComesBackWhileSettingsAreIncomplete) {
    answerSettingsDialog();
    showComposer();
    // From here on the dialog is accepted without typing anything, so the fields keep what each
    // case puts in them.
    fake.onModal = [](QDialog*) { return int(QDialog::Accepted); };
    // Either field being empty is enough to bring the dialog back. A single space counts as filled
    // in, since the row with " " in both fields expects no dialog: the check does not trim.
    const struct {
        QString sender, server;
        int opened;
    } cases[] = {
        {"", "", 1},
        {"me@example.org", "", 1},
        {"", "smtp.example.org", 1},
        {" ", " ", 0},
        {"me@example.org", "smtp.example.org", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(("'" + c.sender + "' '" + c.server + "'").toStdString());
        // The first showing has already recorded one dialog, and each case may add another;
        // without this the counts would add up over the cases.
        fake.modalDialogs.clear();
        control<QLineEdit>(settingsDialog(), "senderAddressField")->setText(c.sender);
        control<QLineEdit>(settingsDialog(), "smtpServerField")->setText(c.server);
        // Called directly, so the result depends on the two fields alone and not on when the
        // window system delivers an activation.
        app->checkSettings();
        EXPECT_EQ(fake.modalDialogs.size(), c.opened);
    }
}

// The fields are still empty, so the outer checkSettings() opens the dialog, and the handler calls
// it again from inside. If the inner call opened the dialog too, the handler would call itself
// over and over instead of stopping at one.
TEST_F(FrameStartupTest, TheSettingsCheckNeverOpensTheDialogTwice) {
    int opened = 0;
    fake.onModal = [&](QDialog* dialog) {
        ++opened;
        // The inner check has to meet a dialog that is really visible, as it would be on a user's
        // screen.
        dialog->show();
        app->checkSettings();  // an activation while the dialog is up
        dialog->hide();
        return int(QDialog::Accepted);
    };
    app->checkSettings();
    EXPECT_EQ(opened, 1);
}

// A user who cancels the settings dialog at the first start can always leave: the activation
// that brings the composer back after the Cancel leaves it to them, and every way of quitting
// ends the run with the settings file written. A later activation asks again.
TEST_F(FrameStartupTest, CancellingTheIncompleteSettingsLeavesQuitWithinReach) {
    // Sends the activation event by hand, so that its moment does not depend on a window manager,
    // then runs the event loop once because the settings check is queued behind the activation.
    const auto activate = [this] {
        QEvent activation(QEvent::WindowActivate);
        QCoreApplication::sendEvent(composer(), &activation);
        QCoreApplication::processEvents();
    };
    // Each entry is one way for the user or the system to end the run. They are functions, not
    // widget pointers, because the composer they act on is rebuilt for each entry and must be
    // looked up when the quit happens.
    const struct {
        const char* name;
        std::function<void()> quit;
    } quits[] = {
        {"\"&Quit\"",
         [this] {
             QTest::mouseClick(control<QPushButton>(composer(), "quitButton"), Qt::LeftButton);
         }},
        {"Alt+Q", [this] { QTest::keyClick(composer(), Qt::Key_Q, Qt::AltModifier); }},
        {"window manager's close", [this] { composer()->close(); }},
        {"SIGTERM",
         [this] {
             // The object has to exist and be connected before the signal is raised: SIGTERM left
             // to its default action would end the test program itself. It goes away with the
             // lambda, so the next case starts without it.
             TerminationSignals terminations;
             QObject::connect(&terminations, &TerminationSignals::terminationRequested, composer(),
                              &ComposerWindow::close);
             std::raise(SIGTERM);
             // The raise returns once the signal has been handled; the request to close reaches
             // the composer through the event loop.
             QCoreApplication::processEvents();
         }},
    };
    for (const auto& quit : quits) {
        SCOPED_TRACE(quit.name);
        // Resetting first destroys the old Application before the new one is built. A plain
        // assignment of make_unique would build the second while the first still lived.
        app.reset();
        app = std::make_unique<Application>();
        // Removed so that its presence at the end of the case proves this way of quitting wrote
        // it, and so that each case is a first start with incomplete settings.
        QFile::remove(dataFile("velkin.ini"));
        fake.modalDialogs.clear();
        // Rejected stands for the Cancel button: the fields stay empty, and the settings are as
        // incomplete afterwards as before.
        fake.onModal = [](QDialog*) { return int(QDialog::Rejected); };
        showComposer();
        ASSERT_EQ(fake.modalDialogs, QList<QDialog*>{settingsDialog()});
        activate();  // the dialog gone, the window manager gives the composer back
        // The count stays at the one dialog from the first showing. Were it to grow here, each
        // Cancel would bring the dialog straight back and the quit button would be out of reach.
        EXPECT_EQ(fake.modalDialogs.size(), 1);
        quit.quit();
        // A mnemonic presses the button with a short animation before it clicks.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !composer()->isVisible(); }, 2000));
        EXPECT_TRUE(QFile::exists(dataFile("velkin.ini")));
    }

    // The second half checks that the check is put off, not switched off. The Cancel handler from
    // the loop is still set, so the counts run: one dialog at the show, still one after the first
    // activation, two after the next.
    app.reset();
    app = std::make_unique<Application>();
    fake.modalDialogs.clear();
    showComposer();
    activate();
    ASSERT_EQ(fake.modalDialogs.size(), 1);
    activate();  // the user left the composer and came back
    EXPECT_EQ(fake.modalDialogs.size(), 2);
}

// The program itself at a first start, its settings dialog up and modal: a SIGTERM ends it.
TEST(FirstStart, SigtermEndsTheProgramWhileTheSettingsDialogIsUp) {
    // Declared before the process, so it is destroyed after it, and the folder is not removed
    // while the child may still be using it.
    QTemporaryDir dataDir;
    ASSERT_TRUE(dataDir.isValid());
    QProcess velkin;
    velkin.setProcessChannelMode(QProcess::ForwardedChannels);
    // The program is expected in the same folder as the test executable.
    velkin.start(QCoreApplication::applicationDirPath() + QStringLiteral("/velkin"),
                 {QStringLiteral("--data-dir"), dataDir.path()});
    ASSERT_TRUE(velkin.waitForStarted());
    // Time for the composer to come up and its first activation to open the dialog.
    QTest::qWait(1500);
    // If the program had already ended by itself, the checks below would say nothing about the
    // signal.
    ASSERT_EQ(velkin.state(), QProcess::Running);
    velkin.terminate();
    EXPECT_TRUE(velkin.waitForFinished(2000));
    // On Unix terminate() sends SIGTERM. A process killed by it without handling it would be
    // reported as CrashExit, so NormalExit shows that the program left through its own shutdown,
    // and the settings file confirms it.
    EXPECT_EQ(velkin.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(QFile::exists(dataDir.filePath(QStringLiteral("velkin.ini"))));
    // Reached only when the wait above timed out; a hung child must not outlive the test.
    if (velkin.state() != QProcess::NotRunning) {
        velkin.kill();
        velkin.waitForFinished();
    }
}

TEST_F(FrameStartupTest, AnActivationPendingWhenAboutOpensWaitsForTheComposerToComeBack) {
    answerSettingsDialog();
    showComposer();
    // Makes the settings incomplete again, so that a settings check running during the About box
    // would have a reason to open its dialog.
    control<QLineEdit>(settingsDialog(), "smtpServerField")->clear();
    fake.modalDialogs.clear();
    fake.onModal = [this](QDialog*) {
        // The click that opened the box had activated the composer first.
        QEvent activation(QEvent::WindowActivate);
        QCoreApplication::sendEvent(composer(), &activation);
        QCoreApplication::processEvents();
        return int(QDialog::Accepted);
    };
    QTest::mouseClick(control<QPushButton>(composer(), "aboutButton"), Qt::LeftButton);
    // The settings dialog would appear as a second entry if the activation sent inside the handler
    // had not been held back.
    EXPECT_EQ(fake.modalDialogs, QList<QDialog*>{aboutBox()});
}

TEST_F(FrameStartupTest, SettingsAndAboutHideTheComposerAndReloadNothing) {
    answerSettingsDialog();
    showComposer();
    const struct {
        const char* name;
        QPushButton* button;
        QDialog* dialog;
    } cases[] = {
        {"Settings", control<QPushButton>(composer(), "settingsButton"), settingsDialog()},
        {"About", control<QPushButton>(composer(), "aboutButton"), aboutBox()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The text and the position below differ from what a fresh start gives, 10,10 for the
        // position, so a reload of the settings on return would show up as a change.
        control<QLineEdit>(composer(), "velkinText")->setText("typed before");
        composer()->move(200, 150);
        // Starts as true so that the test also fails when the button opens no dialog and the
        // handler never runs.
        bool composerVisibleDuringDialog = true;
        fake.modalDialogs.clear();
        fake.onModal = [&](QDialog*) {
            composerVisibleDuringDialog = composer()->isVisible();
            return int(QDialog::Accepted);
        };
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(fake.modalDialogs, QList<QDialog*>{c.dialog});
        EXPECT_FALSE(composerVisibleDuringDialog);
        EXPECT_TRUE(composer()->isVisible());
        EXPECT_EQ(control<QLineEdit>(composer(), "velkinText")->text(), "typed before");
        EXPECT_EQ(composer()->pos(), QPoint(200, 150));
    }
}

// Unlike Settings and About, this button opens its window beside the composer, which stays
// visible.
TEST_F(FrameStartupTest, GetVelkinsShowsTheReceptionDesk) {
    answerSettingsDialog();
    showComposer();
    ASSERT_FALSE(desk()->isVisible());
    QTest::mouseClick(control<QPushButton>(composer(), "getVelkinsButton"), Qt::LeftButton);
    EXPECT_TRUE(desk()->isVisible());
    EXPECT_TRUE(composer()->isVisible());
    desk()->hide();
}

TEST_F(FrameStartupTest, DeveloperCheckBoxesFollowTheMarkerFile) {
    for (const bool marker : {false, true}) {
        SCOPED_TRACE(marker ? "marker file" : "no marker file");
        app.reset();
        app = std::make_unique<Application>();
        QFile::remove(paths::markerFilePath());
        // An empty file will do: the check boxes depend on the marker being there, not on its
        // content.
        if (marker) writeFile(paths::markerFilePath(), "");
        // The option is stored as on in both passes, so the last check can show that it is loaded
        // even when its box is hidden.
        writeFile(dataFile("velkin.ini"), "[Message]\r\nVireSignature=1\r\n");
        answerSettingsDialog();
        showComposer();
        EXPECT_EQ(control<QCheckBox>(composer(), "hideSignatureBox")->isVisible(), marker);
        // The desk itself is not shown, so isVisible() would be false in both passes.
        // isVisibleTo() tells whether the box would appear once the desk does.
        EXPECT_EQ(control<QCheckBox>(desk(), "testModeBox")->isVisibleTo(desk()), marker);
        EXPECT_TRUE(control<QCheckBox>(composer(), "hideSignatureBox")->isChecked())
            << "a hidden option still applies";
    }
}

// A received list record: check mark, three padding bytes, the length least significant byte
// first, the text.
QByteArray receivedRecord(qint32 length, const QByteArray& text) {
    // The explicit size is needed: built from the literal alone, the array would stop at the first
    // NUL and hold one byte instead of four.
    QByteArray bytes("\x01\0\0\0", 4);
    // The cast to unsigned lets a negative length go through as its bit pattern. A text of 45
    // bytes gives 2D 00 00 00, and -5 gives FB FF FF FF.
    for (int i = 0; i < 4; ++i) bytes += char((quint32(length) >> (8 * i)) & 0xFF);
    return bytes + text;
}

// Writes the true length; the other overload exists so that a test can state a length that does
// not match the text.
QByteArray receivedRecord(const QByteArray& text) {
    return receivedRecord(qint32(text.size()), text);
}

// One file that cannot be read whole is copied aside and named; the others load as if it were
// not there, and the close writes them back with all they held.
TEST_F(FrameStartupTest, ADataFileNotReadWholeIsKeptAsideAndTheOthersStillLoad) {
    // One readable version of each file, in the exact form the program writes, so the close must
    // give back the same bytes. The received entry starts with "1", the mark of an entry already
    // seen, and so does not change on loading.
    const QMap<QString, QByteArray> sound = {
        {"Adrsvelkin.ini", "ann@example.org\r\n"},
        {"Grpsvelkin.ini", "friends\r\n\tbob@example.org\r\n"},
        {"Receptionen.ini", receivedRecord("1202603141509x@y\tx@y\t14/03/2026 15:09\t[T] hi\t")},
    };
    // The NUL positions count from 0 and the NUL itself is among the unread bytes. In the address
    // book case it follows 5 + 3 bytes, so it is byte 8. The size of 15 takes in the literal's own
    // terminator after 14 written characters, leaving 15 - 8 = 7 unread; in the groups case 17 - 7
    // = 10.
    const struct {
        const char* name;
        QString file;
        QByteArray bytes;
        QString fault;
    } cases[] = {
        {"a jump of levels in the groups", "Grpsvelkin.ini", "friends\r\n\t\t\tbob@example.org\r\n",
         "Invalid level 3 for \"bob@example.org\""},
        {"text after a NUL in the address book", "Adrsvelkin.ini",
         QByteArray("a@x\r\nb@x\0c@x\r\n", 15),
         "a NUL byte at byte 8 ends the text; the 7 bytes from there on were not read"},
        {"text after a NUL in the groups", "Grpsvelkin.ini",
         QByteArray("g\r\n\ta@x\0\r\n\tb@x\r\n", 17),
         "a NUL byte at byte 7 ends the text; the 10 bytes from there on were not read"},
    };
    // Matches the fixed clock set in the loop, 14 March 2026 at 15:09:26, which makes the name of
    // the copy predictable.
    const QString stamp = ".unread-20260314-150926";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The old Application goes before the folder is emptied, so nothing it might still write
        // can land among the files of the next case.
        app.reset();
        for (const QString& name : QDir(dataDir.path()).entryList(QDir::Files))
            QFile::remove(dataDir.filePath(name));
        app = std::make_unique<Application>();
        // The files are put in place after the Application is built but before the composer is
        // shown, which is when they are expected to be read.
        for (auto it = sound.cbegin(); it != sound.cend(); ++it)
            writeFile(dataFile(it.key()), it.key() == c.file ? c.bytes : it.value());
        fake.fixedNow = QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26));
        fake.messages.clear();
        answerSettingsDialog();
        showComposer();

        EXPECT_EQ(fake.messages,
                  QStringList{"A data file could not be read whole:\n" + dataFile(c.file) + ": " +
                              c.fault + "\n\nCopy kept in:\n" + dataFile(c.file + stamp)});
        // The copy must hold the bytes as they were on disk, including the part that could not be
        // read.
        EXPECT_EQ(readFile(dataFile(c.file + stamp)), c.bytes);
        EXPECT_TRUE(composer()->close());
        for (auto it = sound.cbegin(); it != sound.cend(); ++it) {
            // The damaged file is left out here, since its content after the close is not the
            // sound version.
            if (it.key() == c.file) continue;
            EXPECT_FALSE(QFile::exists(dataFile(it.key() + stamp))) << it.key().toStdString();
            EXPECT_EQ(readFile(dataFile(it.key())), it.value()) << it.key().toStdString();
        }
    }
}

// What the formats themselves drop loses nothing a save would keep: no notice, no copy, and the
// received entries come back seen, as after any start.
TEST_F(FrameStartupTest, WhatTheFormatsDropBringsNoNoticeAndTheEntriesComeBackSeen) {
    // The leading "0" marks an entry not seen yet. After a start and a close the same entry is
    // expected with "1" in that place and nothing else changed.
    const QByteArray entry = "0202603141509x@y\tx@y\t14/03/2026 15:09\t[T] hi\t";
    const QByteArray seen = receivedRecord("1" + entry.mid(1));
    // A record needs 8 bytes before its text, so 7 bytes, or "xyz" after a good record, hold none.
    // A length of 40 with 9 bytes left drops that record alone, and one of -5 does not keep the
    // record behind it from loading.
    const struct {
        const char* name;
        QString file;
        QByteArray bytes;
        QByteArray afterClose;
    } cases[] = {
        {"a last record whose text runs past the end", "Receptionen.ini",
         receivedRecord(entry) + receivedRecord(40, "cut short"), seen},
        {"a NUL inside a text", "Receptionen.ini", receivedRecord(entry + QByteArray("\0tail", 5)),
         seen},
        {"fewer than 8 trailing bytes", "Receptionen.ini", receivedRecord(entry) + "xyz", seen},
        {"a 7-byte file", "Receptionen.ini", QByteArray(7, '\x01'), ""},
        {"a negative length", "Receptionen.ini", receivedRecord(-5, "") + receivedRecord(entry),
         seen},
        {"only NULs and breaks after a NUL in the address book", "Adrsvelkin.ini",
         QByteArray("a@x\r\n\0\r\n\0", 9), "a@x\r\n"},
    };
    const QString stamp = ".unread-20260314-150926";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.reset();
        for (const QString& name : QDir(dataDir.path()).entryList(QDir::Files))
            QFile::remove(dataDir.filePath(name));
        app = std::make_unique<Application>();
        writeFile(dataFile(c.file), c.bytes);
        fake.fixedNow = QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26));
        fake.messages.clear();
        answerSettingsDialog();
        showComposer();
        // One more turn of the event loop gives a late notice the chance to appear before the list
        // is found empty.
        QCoreApplication::processEvents();
        EXPECT_EQ(fake.messages, QStringList());
        EXPECT_FALSE(QFile::exists(dataFile(c.file + stamp)));
        EXPECT_TRUE(composer()->close());
        EXPECT_EQ(readFile(dataFile(c.file)), c.afterClose);
    }
}

// --data-dir may name a folder that is not there yet: made at start, it takes the files at the
// close, which would otherwise be refused again and again.
TEST_F(FrameStartupTest, AMissingDataFolderIsMadeForItsOwnerAndTakesTheFilesAtTheClose) {
    // Neither "new" nor "velkin" exists, so both levels have to be created.
    const QString folder = dataFile("new/velkin");
    paths::setDataDir(folder);
    ASSERT_TRUE(Application::makeDataFolder());
    // Masks out the read and write bits of group and others and expects none to be set. The
    // execute bits are not looked at.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                 QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    answerSettingsDialog();
    showComposer();
    EXPECT_TRUE(composer()->close());
    // All four files are expected even though three of them have nothing to hold after this run.
    for (const char* name : {"velkin.ini", "Adrsvelkin.ini", "Grpsvelkin.ini", "Receptionen.ini"})
        EXPECT_TRUE(QFile::exists(folder + "/" + name)) << name;
    EXPECT_TRUE(fake.errors.isEmpty());
}

TEST_F(FrameStartupTest, ADataFolderThatCannotBeMadeStopsTheStartWithItsReason) {
    // A plain file stands where a folder would be needed, so creating anything below it fails
    // whatever rights the test runs with.
    writeFile(dataFile("blocker"), "");
    paths::setDataDir(dataFile("blocker/velkin"));
    EXPECT_FALSE(Application::makeDataFolder());
    // The second line is the system's own text for the error, so the user learns the cause along
    // with the path.
    EXPECT_EQ(fake.errors, QStringList{"Impossible de créer le dossier " +
                                       dataFile("blocker/velkin") + "\nNot a directory"});
}

}  // namespace
