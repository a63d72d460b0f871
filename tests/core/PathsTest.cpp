#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include "core/AppInfo.h"
#include "core/Paths.h"

namespace {

// The folders are program-wide: every test leaves them as it found them.
class PathsTest : public ::testing::Test {
protected:
    void TearDown() override {
        paths::setDataDir(QString());
        paths::setMarkerFilePath(appinfo::kDefaultMarkerFile);
    }

    const QString programDir = QCoreApplication::applicationDirPath();
};

TEST_F(PathsTest, FilesLiveBesideTheProgramByDefault) {
    EXPECT_EQ(paths::programFolder(), programDir + "/");
    EXPECT_EQ(paths::settingsFilePath(), programDir + "/velkin.ini");
    EXPECT_EQ(paths::helpFilePath(), programDir + "/Velkin.hlp");
    EXPECT_EQ(paths::markerFilePath(), appinfo::kDefaultMarkerFile);
}

TEST_F(PathsTest, DataDirMovesTheFilesButNotTheHelp) {
    const struct {
        QString given;
        QString folder;
    } cases[] = {
        {QStringLiteral("/var/lib/velkin"), QStringLiteral("/var/lib/velkin/")},
        {QStringLiteral("/var/lib/velkin/"), QStringLiteral("/var/lib/velkin/")},
        {QStringLiteral("/var/lib/../lib/velkin"), QStringLiteral("/var/lib/velkin/")},
        // Made absolute at once, so a later change of the current folder cannot move it.
        {QStringLiteral("data"), QDir::currentPath() + QStringLiteral("/data/")},
        {QString(), programDir + "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        paths::setDataDir(c.given);
        EXPECT_EQ(paths::programFolder(), c.folder);
        EXPECT_EQ(paths::settingsFilePath(), c.folder + "velkin.ini");
        EXPECT_EQ(paths::helpFilePath(), programDir + "/Velkin.hlp");
    }
}

TEST_F(PathsTest, DataFilesAreNamedFromTheSettingsPath) {
    const struct {
        const char* cheminIni;
        const char* fileName;
        const char* expected;
    } cases[] = {
        {"/opt/velkin/velkin.ini", "Adrsvelkin.ini", "/opt/velkin/Adrsvelkin.ini"},
        {"/opt/velkin/velkin.ini", "Receptionen.ini", "/opt/velkin/Receptionen.ini"},
        // A folder whose name holds the settings file's name is renamed too.
        {"/srv/velkin.ini/velkin.ini", "Grpsvelkin.ini", "/srv/Grpsvelkin.ini/Grpsvelkin.ini"},
        {"/srv/Velkin.ini/velkin.ini", "Grpsvelkin.ini", "/srv/Velkin.ini/Grpsvelkin.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cheminIni);
        EXPECT_EQ(paths::dataFilePath(c.cheminIni, c.fileName), QString(c.expected));
    }
}

}  // namespace
