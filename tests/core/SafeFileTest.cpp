#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "core/SafeFile.h"

// The data files hold the user's contacts and messages: whoever else uses the machine reads none.
TEST(SafeFile, FilesAreWrittenForTheirOwnerOnly) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Carnet.txt"));
    // The owner's, the group's and the others' bits, leaving out those of the current user.
    const QFileDevice::Permissions modeBits(0x7077);
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

    // The file that is not waited onto the disk is kept from others the same way.
    using Write = std::function<QString(const QString&, const QByteArray&)>;
    const Write writes[] = {
        [](const QString& p, const QByteArray& b) { return writeFileSafely(p, b); },
        [](const QString& p, const QByteArray& b) { return writeFileWithoutSync(p, b); }};
    for (const Write& write : writes) {
        QFile::remove(path);
        ASSERT_EQ(write(path, "Bob\r\n"), QString());
        EXPECT_EQ(QFile::permissions(path) & modeBits, ownerOnly) << "new file";

        QFile::setPermissions(path, ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        ASSERT_EQ(write(path, "Bob\r\nAnn\r\n"), QString());
        EXPECT_EQ(QFile::permissions(path) & modeBits, ownerOnly) << "rewritten file";
    }
}
