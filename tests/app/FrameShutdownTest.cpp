#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <functional>
#include <map>

#include "composer/ComposerWindow.h"
#include "core/Keyring.h"
#include "core/ProfileFile.h"
#include "core/Scrambling.h"
#include "core/TerminationSignals.h"
#include "dialogs/SettingsDialog.h"
#include "receiving/ReceivedListFile.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/WindowSetFixture.h"
#include "ui/Look.h"

namespace {

const QStringList kDataFiles = {"Adrsvelkin.ini", "Grpsvelkin.ini", "Receptionen.ini"};

class FrameShutdownTest : public WindowSetFixture {
protected:
    // Shows the composer, then completes its settings as the user would.
    void startIn(const QString& folder) {
        paths::setDataDir(folder);
        composer()->show();
        QCoreApplication::processEvents();
        // After the first show, whose restore of the settings file would clear them.
        control<QLineEdit>(settingsDialog(), "senderAddressField")->setText("me@example.org");
        control<QLineEdit>(settingsDialog(), "smtpServerField")->setText("smtp.example.org");
    }
};

TEST_F(FrameShutdownTest, CloseWritesTheSettingsAndEveryDataFile) {
    startIn(dataDir.path());
    control<QLineEdit>(composer(), "velkinText")->setText("see you");
    EXPECT_TRUE(composer()->close());
    EXPECT_FALSE(composer()->isVisible());
    EXPECT_TRUE(QFile::exists(dataFile("velkin.ini")));
    for (const QString& name : kDataFiles)
        EXPECT_TRUE(QFile::exists(dataFile(name))) << name.toStdString();
    EXPECT_TRUE(fake.messages.isEmpty());
    EXPECT_TRUE(fake.errors.isEmpty());
}

// A server that goes silent holds a send or a retrieval in a read with a minute's time-out,
// whether it is still to greet or is in the middle of a pipelined group of commands; every way
// of quitting must end the work at once, with the files written and no error shown.
TEST_F(FrameShutdownTest, QuittingDuringNetworkWorkEndsItAtOnceWithTheFilesWritten) {
    const struct {
        const char* name;
        std::function<void(Application&)> quit;
    } quits[] = {
        // "&Quit" is the composer's close; the composer is disabled while it sends.
        {"composer closed", [](Application& app) { app.composer()->close(); }},
        {"\"&Quit Velkin\"",
         [](Application& app) {
             control<QAbstractButton>(app.receptionDesk(), "quitButton")->click();
         }},
        {"SIGTERM", [](Application&) { std::raise(SIGTERM); }},
        {"SIGINT", [](Application&) { std::raise(SIGINT); }},
    };
    const auto send = [](Application& app) {
        control<QLineEdit>(app.composer(), "addressField")->setText("bob@velkin.test");
        control<QAbstractButton>(app.composer(), "sendButton")->click();
    };
    const auto retrieve = [](Application& app) {
        control<QAbstractButton>(app.receptionDesk(), "getVelkinsButton")->click();
    };
    const struct {
        const char* name;
        const char* serverField;
        QStringList script;
        std::function<void(Application&)> start;
    } works[] = {
        {"send, silent server", "smtpServerField", {"WAIT 5000"}, send},
        {"send, silent in the pipelined envelope",
         "smtpServerField",
         {"S: 220 ready", "C: *", "S: 250-mail.velkin.test", "S: 250 PIPELINING", "C: Rset", "C: *",
          "C: *", "WAIT 5000"},
         send},
        {"retrieval, silent server", "pop3ServerField", {"WAIT 5000"}, retrieve},
        {"retrieval, silent in the pipelined headers",
         "pop3ServerField",
         {"S: +OK ready", "C: CAPA", "S: +OK", "S: PIPELINING", "S: .", "C: *", "S: +OK", "C: *",
          "S: +OK", "C: STAT", "S: +OK 3 900", "C: TOP 1 0", "C: TOP 2 0", "C: TOP 3 0",
          "WAIT 5000"},
         retrieve},
    };
    for (const auto& work : works) {
        for (const auto& quit : quits) {
            SCOPED_TRACE(std::string(work.name) + ", " + quit.name);
            app.reset();
            app = std::make_unique<Application>();
            QDir(dataDir.path()).removeRecursively();
            QDir().mkpath(dataDir.path());
            TerminationSignals terminations;
            QObject::connect(&terminations, &TerminationSignals::terminationRequested, composer(),
                             &ComposerWindow::close);
            ScriptedServer server(work.script);
            startIn(dataDir.path());
            control<QLineEdit>(settingsDialog(), work.serverField)->setText(server.address());
            control<QLineEdit>(composer(), "velkinText")->setText("see you");

            QTimer::singleShot(300, app.get(), [this, &quit] { quit.quit(*app); });
            QElapsedTimer clock;
            clock.start();
            work.start(*app);
            // The work was still waiting on the server when the quit came, and ended with it.
            EXPECT_GE(clock.elapsed(), 250);
            EXPECT_LT(clock.elapsed(), 2000);
            EXPECT_FALSE(composer()->isVisible());
            for (const QString& name : QStringList{"velkin.ini"} + kDataFiles)
                EXPECT_TRUE(QFile::exists(dataFile(name))) << name.toStdString();
            EXPECT_TRUE(fake.errors.isEmpty()) << fake.errors.join('|').toStdString();
            // The client said all the row expects before the silence: the stall was where it says.
            EXPECT_EQ(server.received().size(),
                      work.script.filter(QRegularExpression("^C: ")).size())
                << server.received().join('|').toStdString();
        }
    }
}

// A velkin deleted on the server must be in the saved list. The server below stalls after the
// first velkin and would then give a second one, take its deletion and apply both at "QUIT":
// the session cut short by the quit never gets that far, and the list saved holds the first.
TEST_F(FrameShutdownTest, QuittingDuringARetrievalThatDeletesSavesTheVelkinsDeletedAndSendsNoQuit) {
    const QStringList logIn = {"C: USER ann", "S: +OK",  "C: PASS pw",
                               "S: +OK",      "C: STAT", "S: +OK 2 320"};
    const QStringList first = {"S: +OK", "S: Subject: [T] first", "S: From: ann@x.test",
                               "S: ", "S: ."};
    const QStringList second = {"WAIT 1000",           "S: +OK", "S: Subject: [T] second",
                                "S: From: bob@x.test", "S: ",    "S: ."};
    // A velkin is listed once the server accepted its deletion; the quit sends no QUIT, so the
    // server deletes nothing and one not listed is still there for the next retrieval.
    const struct {
        const char* name;
        QStringList script;
        int saved;  // the first velkin's deletion was accepted before the quit
    } rows[] = {
        {"one command at a time",
         QStringList{"S: +OK ready", "C: CAPA", "S: -ERR"} + logIn +
             QStringList{"C: UIDL", "S: -ERR unknown", "C: TOP 1 0"} + first +
             QStringList{"C: DELE 1", "S: +OK", "C: TOP 2 0"} + second +
             QStringList{"C: DELE 2", "S: +OK", "C: Quit", "S: +OK"},
         1},
        {"pipelined",
         QStringList{"S: +OK ready", "C: CAPA", "S: +OK", "S: PIPELINING", "S: ."} + logIn +
             QStringList{"C: TOP 1 0", "C: TOP 2 0"} + first + QStringList{"C: DELE 1"} + second +
             QStringList{"S: +OK", "C: DELE 2", "S: +OK", "C: Quit", "S: +OK"},
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        app.reset();
        app = std::make_unique<Application>();
        QDir(dataDir.path()).removeRecursively();
        QDir().mkpath(dataDir.path());
        ScriptedServer server(row.script);
        startIn(dataDir.path());
        control<QLineEdit>(settingsDialog(), "pop3ServerField")->setText(server.address());
        control<QLineEdit>(settingsDialog(), "pop3UserField")->setText("ann");
        control<QLineEdit>(settingsDialog(), "pop3PasswordField")->setText("pw");
        control<QAbstractButton>(desk(), "deleteOnServerBox")->setChecked(true);

        QTimer::singleShot(300, app.get(),
                           [this] { control<QAbstractButton>(desk(), "quitButton")->click(); });
        control<QAbstractButton>(desk(), "getVelkinsButton")->click();
        server.waitFinished();

        QFile saved(dataFile("Receptionen.ini"));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        const QList<ReceivedRow> saves = readReceivedList(saved.readAll());
        ASSERT_EQ(saves.size(), row.saved);
        if (row.saved == 1) {
            EXPECT_TRUE(saves[0].text.contains("[T] first")) << saves[0].text.toStdString();
        }
        EXPECT_TRUE(server.received().contains("DELE 1"));
        EXPECT_FALSE(server.received().contains("Quit", Qt::CaseInsensitive))
            << server.received().join('|').toStdString();
    }
}

// A keyring that takes every password and notes what the settings file on disk held at that
// moment: a log-out that kills the program while it waits on a keyring must find it written.
class DiskWatchingKeyring : public Keyring {
public:
    explicit DiskWatchingKeyring(QString settingsFile) : settingsFile_(std::move(settingsFile)) {}

    Reading read(const QString&) override { return {Answer::NotFound, QString()}; }
    bool write(const QString& key, const QString&) override {
        const ProfileFile file(settingsFile_);
        onDisk[key] = {file.readString("Message", "De", QString()),
                       file.readBytes("Message", "SMTPp")};
        return true;
    }
    bool remove(const QString&) override { return true; }

    struct Seen {
        QString sender;
        QByteArray smtpPassword;
    };
    std::map<QString, Seen> onDisk;  // by key; written by the keyring's caller, read after

private:
    QString settingsFile_;
};

TEST_F(FrameShutdownTest, TheSettingsAreOnDiskBeforeTheKeyringIsAsked) {
    DiskWatchingKeyring keyring(dataFile("velkin.ini"));
    fake.keyring = &keyring;
    app.reset();  // the windows of a run that has this keyring
    app = std::make_unique<Application>();
    startIn(dataDir.path());
    control<QLineEdit>(settingsDialog(), "smtpUserField")->setText("me");
    control<QLineEdit>(settingsDialog(), "smtpPasswordField")->setText("pw");
    ASSERT_TRUE(composer()->close());

    ASSERT_EQ(keyring.onDisk.count("smtp://me@smtp.example.org"), 1u);
    const DiskWatchingKeyring::Seen seen = keyring.onDisk["smtp://me@smtp.example.org"];
    EXPECT_EQ(seen.sender, "me@example.org");
    EXPECT_EQ(seen.smtpPassword, scrambling::storedPassword("pw", scrambling::kSmtpSeed));
    // The keyring took it: the file keeps it no longer.
    EXPECT_EQ(ProfileFile(dataFile("velkin.ini")).readBytes("Message", "SMTPp"), QByteArray());
}

TEST_F(FrameShutdownTest, AnUnwritableSettingsFileKeepsTheComposerOpenAndSavesNoDataFile) {
    const struct {
        const char* name;
        std::function<QString()> prepare;  // returns the data folder
    } cases[] = {
        {"settings file is a folder",
         [this] {
             QDir(dataDir.path()).mkdir("velkin.ini");
             return dataDir.path();
         }},
        {"data folder cannot be created",
         [this] {
             QFile blocker(dataFile("blocker"));
             EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
             return dataFile("blocker/sub");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.reset();
        app = std::make_unique<Application>();
        fake.errors.clear();
        startIn(c.prepare());

        EXPECT_FALSE(composer()->close());
        EXPECT_TRUE(composer()->isVisible());
        EXPECT_EQ(fake.errors,
                  QStringList{"Impossible d'écrire dans " + paths::currentSettingsFile()});
        for (const QString& name : kDataFiles)
            EXPECT_FALSE(QFile::exists(paths::dataFilePath(paths::currentSettingsFile(), name)))
                << name.toStdString();
    }
}

TEST_F(FrameShutdownTest, TheFirstDataFileThatCannotBeSavedStopsTheRestWithOneWarning) {
    for (int failing = 0; failing < kDataFiles.size(); ++failing) {
        SCOPED_TRACE(kDataFiles[failing].toStdString());
        app.reset();
        app = std::make_unique<Application>();
        fake.messages.clear();
        QTemporaryDir folder;
        startIn(folder.path());
        // A folder where the file should go: the save cannot replace it.
        QDir(folder.path()).mkdir(kDataFiles[failing]);

        EXPECT_TRUE(composer()->close());
        EXPECT_EQ(fake.messages, QStringList{"Warning : adress book\ncouldn't be saved"});
        EXPECT_TRUE(QFile::exists(folder.filePath("velkin.ini")));
        for (int i = 0; i < kDataFiles.size(); ++i) {
            if (i == failing) continue;
            EXPECT_EQ(QFile::exists(folder.filePath(kDataFiles[i])), i < failing)
                << kDataFiles[i].toStdString();
        }
    }
}

}  // namespace
