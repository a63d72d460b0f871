#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>

#include "app/InstanceChannel.h"
#include "tests/support/ListEntries.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WindowSetFixture.h"

namespace {

class SingleInstance : public WindowSetFixture {
protected:
    void SetUp() override {
        WindowSetFixture::SetUp();
        if (HasFatalFailure()) return;
        fake.onModal = [this](QDialog* dialog) {
            if (dialog == settingsDialog()) {
                control<QLineEdit>(settingsDialog(), "senderAddressField")
                    ->setText(QStringLiteral("me@velkin.test"));
                control<QLineEdit>(settingsDialog(), "smtpServerField")
                    ->setText(QStringLiteral("127.0.0.1"));
            }
            return int(QDialog::Accepted);
        };
    }

    // The real program on the same folder, as the desktop starts it; the test's own windows are
    // served while it runs.
    void startProgram(QProcess& program, const QStringList& extra) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/velkin"),
                      QStringList{QStringLiteral("--data-dir"), dataDir.path()} + extra);
        ASSERT_TRUE(program.waitForStarted());
    }

    static bool ended(QProcess& program, int ms) {
        return QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, ms);
    }

    static void stop(QProcess& program) {
        if (program.state() == QProcess::NotRunning) return;
        program.kill();
        program.waitForFinished();
    }
};

}  // namespace

// A second start on the folder hands its link to the first and ends; nothing it could write
// replaces what the first holds.
TEST_F(SingleInstance, ASecondStartHandsItsLinkToTheFirstAndEnds) {
    InstanceChannel channel(dataDir.path());
    ASSERT_TRUE(channel.hold());
    QObject::connect(&channel, &InstanceChannel::argumentsReceived, app.get(),
                     &Application::takeStartArguments);
    composer()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(composer()));
    control<QLineEdit>(composer(), "addressField")->setText(QStringLiteral("kept@velkin.test"));
    composer()->addAddressToBook();
    const QString book = dataFile(QStringLiteral("Adrsvelkin.ini"));

    QProcess second;
    startProgram(second, {QStringLiteral("mailto:bob@velkin.test?subject=Lunch")});
    const bool secondEnded = ended(second, 15000);
    stop(second);

    ASSERT_TRUE(secondEnded) << "the second start opened its own windows";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(control<QLineEdit>(composer(), "addressField")->text(), "bob@velkin.test");
    EXPECT_EQ(control<QLineEdit>(composer(), "velkinText")->text(), "Lunch");

    composer()->close();
    QFile file(book);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("kept@velkin.test"));
}

// A run that crashed leaves its lock and socket behind; the next one holds the folder all the
// same, and a later start reaches it.
TEST_F(SingleInstance, ARunThatCrashedLeavesTheFolderToTheNext) {
    const InstanceChannel probe(dataDir.path());
    QProcess crashed;
    startProgram(crashed, {});
    const bool listening =
        QTest::qWaitFor([&] { return QFileInfo::exists(probe.socketPath()); }, 15000);
    stop(crashed);  // SIGKILL: nothing is cleaned up
    ASSERT_TRUE(listening);
    ASSERT_TRUE(QFileInfo::exists(probe.socketPath()));

    InstanceChannel channel(dataDir.path());
    ASSERT_TRUE(channel.hold());
    QLocalSocket later;
    later.connectToServer(channel.socketPath());
    EXPECT_TRUE(later.waitForConnected(2000)) << later.errorString().toStdString();
}

// Every way of naming the folder meets the same run; another folder has its own.
TEST_F(SingleInstance, TheChannelIsNamedAfterTheCanonicalFolder) {
    const QString same = dataDir.path() + QStringLiteral("/./");
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    EXPECT_EQ(InstanceChannel(same).socketPath(), InstanceChannel(dataDir.path()).socketPath());
    EXPECT_NE(InstanceChannel(other.path()).socketPath(),
              InstanceChannel(dataDir.path()).socketPath());
}
