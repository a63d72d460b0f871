/*
 * Checks that writers sharing one settings file neither lose each other's changes nor wait for
 * ever. The first test starts two settings_writer processes on the same path and then looks for
 * every server they were to remember. The second holds the lock through one ProfileFile, sees a
 * write through another fail after the time limit, then releases the lock and repeats the write.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "core/FileLock.h"
#include "core/ProfileFile.h"
#include "core/TlsSection.h"

// Two Velkin processes on one data folder (a send and a fetch from cron, the windows and a
// command) write the settings file at the same time: neither loses what the other wrote.
TEST(SettingsSharing, TwoProcessesWritingAtOnceLoseNoRememberedServer) {
    constexpr int kRounds = 60;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("velkin.ini"));
    const QStringList names = {QStringLiteral("send"), QStringLiteral("fetch")};

    // A QProcess can be neither copied nor moved, so the vector holds pointers.
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const QString& name : names) {
        auto& writer = writers.emplace_back(std::make_unique<QProcess>());
        writer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // start() does not wait for the program to end, so both writers run side by side. The
        // program is expected in the folder of the test's own executable.
        writer->start(QCoreApplication::applicationDirPath() + QStringLiteral("/settings_writer"),
                      {path, name, QString::number(kRounds)});
    }
    for (const auto& writer : writers) {
        ASSERT_TRUE(writer->waitForFinished(120'000));
        EXPECT_EQ(writer->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(writer->exitCode(), 0);
    }

    const ProfileFile file(path);
    QStringList lost;
    for (const QString& name : names)
        for (int round = 0; round < kRounds; ++round) {
            // Has to match the names settings_writer makes from its arguments, such as
            // send-0.velkin.test:25. Two names and 60 rounds give 120 servers.
            const QString endpoint = QStringLiteral("%1-%2.velkin.test:25").arg(name).arg(round);
            if (!readTlsRecord(file, endpoint).reachedOverTls) lost << endpoint;
        }
    EXPECT_EQ(lost.join(QLatin1Char(' ')).toStdString(), "") << "lost";
}

TEST(SettingsSharing, AWriteWaitsForTheLockAndGivesUpAfterASecond) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("velkin.ini"));
    ProfileFile held(path);
    held.holdWrites();
    held.writeString(QStringLiteral("Message"), QStringLiteral("De"), QStringLiteral("held"));

    // Another holder (the lock is per open file, so a second one in this process counts as
    // another process).
    ProfileFile other(path);
    QElapsedTimer clock;
    clock.start();
    // Stays empty if nothing is thrown, and the comparison with the message then fails.
    QString failure;
    try {
        rememberTls(other, QStringLiteral("mail.velkin.test:25"));
    } catch (const ProfileWriteError& error) {
        failure = error.text();
    }
    const qint64 waited = clock.elapsed();
    EXPECT_EQ(failure.toStdString(),
              QStringLiteral("Impossible d'écrire dans %1\nAnother Velkin process kept %2 locked "
                             "for more than 1000 ms.")
                  .arg(path, FileLock::lockPathOf(path))
                  .toStdString());
    // The limit is 1000 ms; the margins allow for coarse timers below and a busy machine above.
    EXPECT_GE(waited, 900);
    EXPECT_LT(waited, 1'800);

    // Ends the hold, so the same call on the same object must now succeed.
    held.saveHeldWrites();
    rememberTls(other, QStringLiteral("mail.velkin.test:25"));
    const ProfileFile after(path);
    // The other ProfileFile was created before this value was saved. Had it written back an older
    // state of the file, the value would be gone.
    EXPECT_EQ(after.readString(QStringLiteral("Message"), QStringLiteral("De"), QString()),
              QStringLiteral("held"));
    EXPECT_TRUE(readTlsRecord(after, QStringLiteral("mail.velkin.test:25")).reachedOverTls);
}
