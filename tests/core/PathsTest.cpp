/*
 * Checks which folder the program uses for its settings and data and where it looks for the help
 * file. A data folder that was set explicitly comes first, then the config folder of an installed
 * copy, then the program's own folder. Tests steer this through program-wide setters and
 * environment variables, so the fixtures put both back afterwards. The last test covers how data
 * file names are derived from the settings path.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/AppInfo.h"
#include "core/Paths.h"
#include "tests/support/TestFiles.h"

namespace {

// The folders are program-wide: every test leaves them as it found them.
class PathsTest : public ::testing::Test {
protected:
    void TearDown() override {
        // An empty string withdraws the override, for the data folder as well as for the program
        // folder.
        paths::setDataDir(QString());
        paths::setProgramFolder(QString());
        paths::setMarkerFilePath(appinfo::kDefaultMarkerFile);
    }

    // Needs a QCoreApplication to exist by the time the fixture is built; Qt cannot tell the
    // program's folder without one.
    const QString programDir = QCoreApplication::applicationDirPath();
};

TEST_F(PathsTest, FilesLiveBesideTheProgramByDefault) {
    EXPECT_FALSE(paths::isInstalledCopy());
    EXPECT_EQ(paths::dataFolder(), programDir + "/");
    EXPECT_EQ(paths::settingsFilePath(), programDir + "/velkin.ini");
    EXPECT_EQ(paths::helpFilePath(), programDir + "/Velkin.hlp");
    EXPECT_EQ(paths::markerFilePath(), appinfo::kDefaultMarkerFile);
}

TEST_F(PathsTest, DataDirMovesTheFilesButNotTheHelp) {
    // The given folder is made absolute, freed of ".." parts and ended with exactly one slash,
    // because file names are appended directly. The final empty row shows that the override can be
    // withdrawn.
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
        EXPECT_EQ(paths::dataFolder(), c.folder);
        EXPECT_EQ(paths::settingsFilePath(), c.folder + "velkin.ini");
        // The help file belongs to the program and not to the user's data, so it must not move
        // along.
        EXPECT_EQ(paths::helpFilePath(), programDir + "/Velkin.hlp");
    }
}

// An environment variable set for one test, put back after it.
class ScopedVariable {
public:
    // A null value unsets the variable and an empty one sets it to nothing; the config folder
    // tests need both. The old state is saved in the initializers, before the body changes it.
    ScopedVariable(const char* name, const QByteArray& value)
        : name_(name), wasSet_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    // The flag decides, not the old bytes: a variable that was set but empty must come back as
    // set.
    ~ScopedVariable() { wasSet_ ? qputenv(name_, old_) : qunsetenv(name_); }

private:
    // The pointer is kept without a copy, so the name must outlive this object; a string literal
    // does.
    const char* name_;
    bool wasSet_;
    QByteArray old_;
};

// A copy laid out as installed under a prefix: bin/velkin and share/velkin/Velkin.hlp.
class InstalledPathsTest : public PathsTest {
protected:
    // A failed assertion here makes GoogleTest skip the test body, so no test runs on a half-built
    // layout.
    void SetUp() override {
        ASSERT_TRUE(prefix.isValid());
        ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
        ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("share/velkin")));
        // The presence of this file is what marks the copy as installed; the test that removes it
        // gets the behaviour of an ordinary copy.
        writeFile(prefix.filePath(QStringLiteral("share/velkin/Velkin.hlp")), "[1] Velkin\n");
        paths::setProgramFolder(prefix.filePath(QStringLiteral("bin")));
    }

    QTemporaryDir prefix;
    // A member, so HOME stays replaced for the whole test and is put back when the fixture is
    // destroyed.
    ScopedVariable home{"HOME", "/home/ann"};
};

TEST_F(InstalledPathsTest, FilesLiveInTheConfigFolderAndTheHelpInShare) {
    const struct {
        QByteArray xdgConfigHome;  // null: unset
        const char* folder;
    } cases[] = {
        {"/srv/config", "/srv/config/velkin/"},
        {QByteArray(), "/home/ann/.config/velkin/"},
        {"", "/home/ann/.config/velkin/"},
        {"config", "/home/ann/.config/velkin/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // Lives for one round of the loop, so each row starts from the original environment.
        ScopedVariable xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
        EXPECT_TRUE(paths::isInstalledCopy());
        EXPECT_EQ(paths::dataFolder(), QString(c.folder));
        EXPECT_EQ(paths::settingsFilePath(), QString(c.folder) + "velkin.ini");
        EXPECT_EQ(paths::helpFilePath(),
                  prefix.filePath(QStringLiteral("share/velkin/Velkin.hlp")));
    }
}

TEST_F(InstalledPathsTest, DataDirStillWins) {
    paths::setDataDir(QStringLiteral("/var/lib/velkin"));
    EXPECT_EQ(paths::dataFolder(), QStringLiteral("/var/lib/velkin/"));
    EXPECT_EQ(paths::helpFilePath(), prefix.filePath(QStringLiteral("share/velkin/Velkin.hlp")));
}

TEST_F(InstalledPathsTest, WithoutTheSharedHelpFileTheCopyKeepsItsFilesBesideItself) {
    // With the help file gone, the bin folder alone is not enough, and data and help are both
    // looked for beside the program again.
    ASSERT_TRUE(QFile::remove(prefix.filePath(QStringLiteral("share/velkin/Velkin.hlp"))));
    const QString bin = prefix.filePath(QStringLiteral("bin"));
    EXPECT_FALSE(paths::isInstalledCopy());
    EXPECT_EQ(paths::dataFolder(), bin + "/");
    EXPECT_EQ(paths::helpFilePath(), bin + "/Velkin.hlp");
}

TEST_F(InstalledPathsTest, TheConfigFolderIsMadeForItsOwnerOnly) {
    // Points into the temporary prefix, so the folder is really made there and neither of its two
    // levels exists yet.
    ScopedVariable xdg("XDG_CONFIG_HOME", prefix.filePath(QStringLiteral("config")).toUtf8());
    ASSERT_EQ(paths::makeDataFolder(), QString());
    const QFileInfo folder(prefix.filePath(QStringLiteral("config/velkin")));
    EXPECT_TRUE(folder.isDir());
    EXPECT_EQ(folder.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
}

TEST_F(PathsTest, DataFilesAreNamedFromTheSettingsPath) {
    // Each occurrence of "velkin.ini" in the path is replaced, with case respected. That is why
    // "/srv/velkin.ini/velkin.ini" changes twice and "/srv/Velkin.ini" keeps its folder name. The
    // folder "/opt/velkin" does not hold the full name and stays.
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
