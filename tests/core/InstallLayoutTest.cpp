/*
 * Checks where an installed copy finds its help file and its config folder, and how that folder is
 * created. The path functions are tested on plain strings, without touching the disk. The folder
 * tests work under a temporary root, where an empty string means success and other text is the
 * reason for the failure.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/InstallLayout.h"

namespace {

// On Unix, Qt reports the current user's rights in the User bits beside the Owner bits, so an
// exact comparison needs both sets.
constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner | QFileDevice::ReadUser | QFileDevice::WriteUser |
                            QFileDevice::ExeUser;

TEST(InstallLayout, TheHelpFileOfAnInstalledCopyLiesInItsShareFolder) {
    // The share folder is a sibling of the program's folder: /usr/bin gives /usr/share. A trailing
    // slash must not change the result.
    EXPECT_EQ(installlayout::installedHelpFile(QStringLiteral("/usr/bin")),
              QStringLiteral("/usr/share/velkin/Velkin.hlp"));
    EXPECT_EQ(installlayout::installedHelpFile(QStringLiteral("/home/ann/.local/bin/")),
              QStringLiteral("/home/ann/.local/share/velkin/Velkin.hlp"));
}

TEST(InstallLayout, TheConfigFolderFollowsXdgConfigHomeWhenItIsAbsolute) {
    const QString home = QStringLiteral("/home/ann");
    // An empty, relative or "~" value falls back to .config under the home folder; the tilde is
    // not expanded, so "~/config" counts as relative.
    const struct {
        const char* xdgConfigHome;
        const char* folder;
    } cases[] = {
        {"/srv/config", "/srv/config/velkin"},    {"/srv/config/", "/srv/config/velkin"},
        {"", "/home/ann/.config/velkin"},         {"relative/config", "/home/ann/.config/velkin"},
        {"~/config", "/home/ann/.config/velkin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdgConfigHome);
        EXPECT_EQ(installlayout::configFolder(c.xdgConfigHome, home), QString(c.folder));
    }
}

TEST(InstallLayout, AMissingFolderIsMadeForItsOwnerOnly) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Neither home nor .config exists yet, so the parents have to be made as well.
    const QString folder = root.filePath(QStringLiteral("home/.config/velkin"));
    ASSERT_EQ(installlayout::makePrivateFolder(folder), QString());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(QFileInfo(folder).permissions(), kOwnerOnly);
}

TEST(InstallLayout, AnExistingFolderKeepsItsPermissions) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Group rights are added so that a call that tightened an existing folder would show up in the
    // comparison.
    const auto shared = kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ExeGroup;
    ASSERT_TRUE(QFile::setPermissions(root.path(), shared));
    EXPECT_EQ(installlayout::makePrivateFolder(root.path()), QString());
    EXPECT_EQ(QFileInfo(root.path()).permissions(), shared);
}

TEST(InstallLayout, AFolderUnderAFileCannotBeMadeAndSaysWhy) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QFile file(root.filePath(QStringLiteral("config")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A regular file stands where a parent folder is needed. The reason must be the same whether
    // one or two levels are missing below it.
    EXPECT_EQ(installlayout::makePrivateFolder(root.filePath(QStringLiteral("config/velkin"))),
              QStringLiteral("Not a directory"));
    EXPECT_EQ(installlayout::makePrivateFolder(root.filePath(QStringLiteral("config/a/velkin"))),
              QStringLiteral("Not a directory"));
}

}  // namespace
