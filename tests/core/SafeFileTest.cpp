#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/SafeFile.h"

// The data files hold the user's contacts and messages: whoever else uses the machine reads none.
TEST(SafeFile, FilesAreWrittenForTheirOwnerOnly) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Carnet.txt"));
    // The owner's, the group's and the others' bits, leaving out those of the current user.
    const QFileDevice::Permissions modeBits(0x7077);
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

    ASSERT_EQ(writeFileSafely(path, "Bob\r\n"), QString());
    EXPECT_EQ(QFile::permissions(path) & modeBits, ownerOnly) << "new file";

    QFile::setPermissions(path, ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    ASSERT_EQ(writeFileSafely(path, "Bob\r\nAnn\r\n"), QString());
    EXPECT_EQ(QFile::permissions(path) & modeBits, ownerOnly) << "rewritten file";
}
