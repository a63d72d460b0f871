#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "addressbook/Unit2en.h"
#include "composer/Unit1en.h"
#include "core/AppInfo.h"
#include "dialogs/Unit3en.h"
#include "dialogs/Unit4en.h"
#include "reception/Unit6en.h"
#include "tests/support/WindowSetFixture.h"
#include "ui/Look.h"
#include "ui/ProgressBox.h"

namespace {

class FrameStartupTest : public WindowSetFixture {
protected:
    // The user fills in the mail settings the first time the dialog asks for them.
    void answerSettingsDialog() {
        fake.onModal = [](QDialog* dialog) {
            if (dialog == Configen) {
                Configen->AdrExpediteur->setText("me@example.org");
                Configen->AdrSMTP->setText("smtp.example.org");
            }
            return int(QDialog::Accepted);
        };
    }

    void showComposer() {
        Form1en->show();
        Form1en->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1en));
        QCoreApplication::processEvents();  // the settings check runs after the activation
    }
};

TEST_F(FrameStartupTest, FirstRunOpensAtTheDefaultPlaceAndAsksForTheSettings) {
    answerSettingsDialog();
    showComposer();

    EXPECT_EQ(Form1en->pos(), QPoint(10, 10));
    EXPECT_EQ(Form1en->size(), QSize(550, 410));
    EXPECT_EQ(Form1en->windowTitle(), "Velkin 1.0");
    EXPECT_EQ(Form1en->accessibleName(), "Velkin 1.0");
    EXPECT_FALSE(Form1en->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(paths::currentSettingsFile(), dataFile("velkin.ini"));
    EXPECT_EQ(fake.modalDialogs, QList<QDialog*>{Configen});
    EXPECT_FALSE(Form1en->PremierAffichage);
    EXPECT_FALSE(Form1en->AuthPop3Faite);
}

TEST_F(FrameStartupTest, FirstShowCaptionsEveryWindow) {
    answerSettingsDialog();
    showComposer();
    const struct {
        const char* window;
        QLabel* strip;
    } strips[] = {
        {"composer", Form1en->PanelTitreBas},           {"settings", Configen->PanelTitreBas},
        {"group editor", NomGrpen->PanelTitreBas},      {"about", AProposen->PanelTitreBas},
        {"reception desk", Receptionen->PanelTitreBas},
    };
    for (const auto& s : strips) {
        SCOPED_TRACE(s.window);
        EXPECT_EQ(s.strip->text(), "Velkin 1.0 ");
    }
    EXPECT_EQ(msq->windowTitle(), "Message Velkin 1.0");
}

TEST_F(FrameStartupTest, TheSettingsDialogComesBackWhileSettingsAreIncomplete) {
    answerSettingsDialog();
    showComposer();
    fake.onModal = [](QDialog*) { return int(QDialog::Accepted); };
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
        fake.modalDialogs.clear();
        Configen->AdrExpediteur->setText(c.sender);
        Configen->AdrSMTP->setText(c.server);
        Form1en->FormActivate();
        EXPECT_EQ(fake.modalDialogs.size(), c.opened);
    }
}

TEST_F(FrameStartupTest, TheSettingsCheckNeverOpensTheDialogTwice) {
    int opened = 0;
    fake.onModal = [&](QDialog* dialog) {
        ++opened;
        dialog->show();
        Form1en->FormActivate();  // an activation while the dialog is up
        dialog->hide();
        return int(QDialog::Accepted);
    };
    Form1en->FormActivate();
    EXPECT_EQ(opened, 1);
}

TEST_F(FrameStartupTest, AnActivationPendingWhenAboutOpensWaitsForTheComposerToComeBack) {
    answerSettingsDialog();
    showComposer();
    Configen->AdrSMTP->clear();
    fake.modalDialogs.clear();
    fake.onModal = [](QDialog*) {
        // The click that opened the box had activated the composer first.
        QEvent activation(QEvent::WindowActivate);
        QCoreApplication::sendEvent(Form1en, &activation);
        QCoreApplication::processEvents();
        return int(QDialog::Accepted);
    };
    QTest::mouseClick(Form1en->btApropos, Qt::LeftButton);
    EXPECT_EQ(fake.modalDialogs, QList<QDialog*>{AProposen});
}

TEST_F(FrameStartupTest, SettingsAndAboutHideTheComposerAndReloadNothing) {
    answerSettingsDialog();
    showComposer();
    const struct {
        const char* name;
        QPushButton* button;
        QDialog* dialog;
    } cases[] = {
        {"Settings", Form1en->SpeedButton1, Configen},
        {"About", Form1en->btApropos, AProposen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Form1en->LibVelkin->setText("typed before");
        Form1en->move(200, 150);
        bool composerVisibleDuringDialog = true;
        fake.modalDialogs.clear();
        fake.onModal = [&](QDialog*) {
            composerVisibleDuringDialog = Form1en->isVisible();
            return int(QDialog::Accepted);
        };
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(fake.modalDialogs, QList<QDialog*>{c.dialog});
        EXPECT_FALSE(composerVisibleDuringDialog);
        EXPECT_TRUE(Form1en->isVisible());
        EXPECT_EQ(Form1en->LibVelkin->text(), "typed before");
        EXPECT_EQ(Form1en->pos(), QPoint(200, 150));
    }
}

TEST_F(FrameStartupTest, GetVelkinsShowsTheReceptionDesk) {
    answerSettingsDialog();
    showComposer();
    ASSERT_FALSE(Receptionen->isVisible());
    QTest::mouseClick(Form1en->Lecteur, Qt::LeftButton);
    EXPECT_TRUE(Receptionen->isVisible());
    EXPECT_TRUE(Form1en->isVisible());
    Receptionen->hide();
}

TEST_F(FrameStartupTest, DeveloperCheckBoxesFollowTheMarkerFile) {
    for (const bool marker : {false, true}) {
        SCOPED_TRACE(marker ? "marker file" : "no marker file");
        destroyWindows();
        createWindows();
        QFile::remove(paths::markerFilePath());
        if (marker) writeFile(paths::markerFilePath(), "");
        writeFile(dataFile("velkin.ini"), "[Message]\r\nVireSignature=1\r\n");
        answerSettingsDialog();
        showComposer();
        EXPECT_EQ(Form1en->VireSignature->isVisible(), marker);
        EXPECT_EQ(Receptionen->btTest->isVisibleTo(Receptionen), marker);
        EXPECT_TRUE(Form1en->VireSignature->isChecked()) << "a hidden option still applies";
    }
}

TEST_F(FrameStartupTest, UnreadableDataFilesAreKeptAsideWithTheFilesAfterThem) {
    const QByteArray book = "ann@example.org\r\n";
    const QByteArray corruptGroups = "friends\r\n\t\t\tbob@example.org\r\n";
    const QByteArray received = QByteArray("\x01\0\0\0\x05\0\0\0hello", 13);
    writeFile(dataFile("Adrsvelkin.ini"), book);
    writeFile(dataFile("Grpsvelkin.ini"), corruptGroups);
    writeFile(dataFile("Receptionen.ini"), received);
    fake.fixedNow = QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26));
    answerSettingsDialog();
    showComposer();

    const QString stamp = ".unread-20260314-150926";
    EXPECT_FALSE(QFile::exists(dataFile("Adrsvelkin.ini" + stamp)));
    EXPECT_EQ(readFile(dataFile("Grpsvelkin.ini" + stamp)), corruptGroups);
    EXPECT_EQ(readFile(dataFile("Receptionen.ini" + stamp)), received);
    EXPECT_EQ(Form1en->lbCourriels->count(), 1);
    EXPECT_TRUE(fake.messages.isEmpty());
    EXPECT_TRUE(fake.errors.isEmpty());
}

// A reading that skips or stops early counts as unreadable: a save of what it read would lose
// the rest.
TEST_F(FrameStartupTest, DataFilesReadOnlyInPartAreKeptAside) {
    // Four records, the second with a length of 0x7fffffff.
    const QByteArray damagedReceived = QByteArray(
        "\x01\0\0\0\x01\0\0\0a"
        "\x01\0\0\0\xff\xff\xff\x7f"
        "\x01\0\0\0\x01\0\0\0c"
        "\x01\0\0\0\x01\0\0\0d",
        34);
    const struct {
        const char* name;
        QString file;
        QByteArray bytes;
    } cases[] = {
        {"NUL in the address book", "Adrsvelkin.ini", QByteArray("a@x\r\nb@x\0c@x\r\n", 15)},
        {"NUL in the groups", "Grpsvelkin.ini", QByteArray("g\r\n\ta@x\0\r\n\tb@x\r\n", 17)},
        {"record length out of bounds in the received list", "Receptionen.ini", damagedReceived},
    };
    const QString stamp = ".unread-20260314-150926";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        destroyWindows();
        for (const QString& name : QDir(dataDir.path()).entryList(QDir::Files))
            QFile::remove(dataDir.filePath(name));
        createWindows();
        writeFile(dataFile(c.file), c.bytes);
        fake.fixedNow = QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26));
        answerSettingsDialog();
        showComposer();
        EXPECT_EQ(readFile(dataFile(c.file + stamp)), c.bytes);
    }
}

}  // namespace
