/*
 * Checks that the arrivals switch reads as on before a settings file exists, and that both values
 * survive a write and a fresh read.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/ProfileFile.h"
#include "core/StoredSettings.h"

namespace {

QByteArray fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The desktop notice's switch: on unless the file says off, kept with the desk's keys.
TEST(AnnounceSetting, OnByDefaultAndKeptUnderItsKey) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("velkin.ini"));
    EXPECT_TRUE(readSettings(ProfileFile(path)).mail.announceArrivals);

    // Off comes first because it differs from the default; the second pass then has to replace the
    // 0 already in the file.
    for (const bool on : {false, true}) {
        StoredSettings settings;
        settings.mail.announceArrivals = on;
        ProfileFile file(path);
        writeSettings(file, settings);
        EXPECT_EQ(readSettings(ProfileFile(path)).mail.announceArrivals, on);
        const QByteArray text = fileText(path);
        const auto section = text.indexOf("[Receptionen.]");
        ASSERT_GE(section, 0);
        // The search starts at the section header, so the same key in an earlier section does not
        // count.
        EXPECT_GT(text.indexOf(on ? "AnnounceNew=1" : "AnnounceNew=0", section), section)
            << text.constData();
    }
}

}  // namespace
