#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <functional>

#include "composer/ComposerWindow.h"
#include "dialogs/SettingsDialog.h"
#include "tests/support/WindowSetFixture.h"
#include "ui/Look.h"

namespace {

const QStringList kDataFiles = {"Adrsvelkin.ini", "Grpsvelkin.ini", "Receptionen.ini"};

class FrameShutdownTest : public WindowSetFixture {
protected:
    // Shows the composer with complete settings, so no dialog is asked for.
    void startIn(const QString& folder) {
        paths::setDataDir(folder);
        control<QLineEdit>(settingsDialog(), "senderAddressField")->setText("me@example.org");
        control<QLineEdit>(settingsDialog(), "smtpServerField")->setText("smtp.example.org");
        composer()->show();
        QCoreApplication::processEvents();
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
