#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <functional>

#include "app/Application.h"
#include "cli/CommandOptions.h"
#include "composer/ComposerWindow.h"
#include "core/AppInfo.h"
#include "core/Paths.h"
#include "core/ProfileFile.h"
#include "core/Scrambling.h"
#include "core/SecretServiceKeyring.h"
#include "dialogs/SettingsDialog.h"
#include "tests/keyring/KeyringLock.h"
#include "tests/support/FakePlatform.h"

using namespace std::chrono_literals;

namespace {

const QString kMessage = QStringLiteral("Message");
const QString kSmtpKey = QStringLiteral("smtp://alice@mail.example.org");
const QString kPop3Key = QStringLiteral("pop3://alice@pop.example.org");

// Whole runs of the program over a data folder of their own, with the real keyring client: the
// desktop's keyring inside with_keyring.sh, none in the run without a session bus.
class KeyringSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dataDir.isValid());
        paths::setDataDir(dataDir.path());
        paths::setMarkerFilePath(dataDir.filePath(QStringLiteral("korbo.txt")));
        fake.keyring = &keyring;
    }

    void TearDown() override {
        paths::setDataDir(QString());
        paths::setMarkerFilePath(appinfo::kDefaultMarkerFile);
        paths::setCurrentSettingsFile(QString());
    }

    // One run: the composer's first show, `during` on the settings dialog, then the close.
    // Gives how long the close took, in milliseconds.
    qint64 run(const std::function<void(SettingsDialog*)>& during) {
        Application app;
        app.composer()->show();
        during(app.settingsDialog());
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(app.composer()->close());
        return clock.elapsed();
    }

    // A settings file as a close that could not reach the keyring leaves it.
    void writeScrambledAccounts(const QString& smtpPassword, const QString& pop3Password) {
        ProfileFile file(paths::settingsFilePath());
        file.writeString(kMessage, QStringLiteral("De"), QStringLiteral("alice@example.org"));
        file.writeString(kMessage, QStringLiteral("SMTP Server"),
                         QStringLiteral("mail.example.org"));
        file.writeString(kMessage, QStringLiteral("SMTPId"), QStringLiteral("alice"));
        file.writeBytes(kMessage, QStringLiteral("SMTPp"),
                        scrambling::storedPassword(smtpPassword, scrambling::kSmtpSeed));
        file.writeString(kMessage, QStringLiteral("POP3 Server"),
                         QStringLiteral("pop.example.org"));
        file.writeString(kMessage, QStringLiteral("POP3Id"), QStringLiteral("alice"));
        file.writeBytes(kMessage, QStringLiteral("POP3p"),
                        scrambling::storedPassword(pop3Password, scrambling::kPop3Seed));
    }

    static QLineEdit* field(SettingsDialog* dialog, const char* name) {
        auto* found = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    static void typeAccounts(SettingsDialog* dialog, const QString& smtpPassword,
                             const QString& pop3Password) {
        field(dialog, "senderAddressField")->setText(QStringLiteral("alice@example.org"));
        field(dialog, "smtpServerField")->setText(QStringLiteral("mail.example.org"));
        field(dialog, "smtpUserField")->setText(QStringLiteral("alice"));
        field(dialog, "smtpPasswordField")->setText(smtpPassword);
        field(dialog, "pop3ServerField")->setText(QStringLiteral("pop.example.org"));
        field(dialog, "pop3UserField")->setText(QStringLiteral("alice"));
        field(dialog, "pop3PasswordField")->setText(pop3Password);
    }

    // The field once the keyring had time to answer: the reading runs beside the windows.
    static QString passwordShown(SettingsDialog* dialog, const char* name,
                                 const QString& expected) {
        QLineEdit* password = field(dialog, name);
        // The caller compares what the field shows in the end.
        static_cast<void>(QTest::qWaitFor([&] { return password->text() == expected; }, 10000));
        return password->text();
    }

    QByteArray stored(const QString& key) const {
        return ProfileFile(paths::settingsFilePath()).readBytes(kMessage, key);
    }

    QTemporaryDir dataDir;
    FakePlatform fake;
    SecretServiceKeyring keyring{10s};
};

TEST_F(KeyringSettingsTest, SavedPasswordsGoToTheKeyringAndComeBackAfterARestart) {
    ASSERT_EQ(qgetenv("VELKIN_TEST_KEYRING"), "unlocked");
    const QString smtpPassword = QStringLiteral("s3cret = €");
    const QString pop3Password = QStringLiteral("pop pass");
    run([&](SettingsDialog* dialog) { typeAccounts(dialog, smtpPassword, pop3Password); });

    EXPECT_EQ(stored(QStringLiteral("SMTPp")), QByteArray());
    EXPECT_EQ(stored(QStringLiteral("POP3p")), QByteArray());
    EXPECT_EQ(ProfileFile(paths::settingsFilePath())
                  .readString(kMessage, QStringLiteral("SMTPId"), QString()),
              QStringLiteral("alice"));
    EXPECT_EQ(keyring.read(kSmtpKey).secret, smtpPassword);
    EXPECT_EQ(keyring.read(kPop3Key).secret, pop3Password);

    run([&](SettingsDialog* dialog) {
        EXPECT_EQ(passwordShown(dialog, "smtpPasswordField", smtpPassword), smtpPassword);
        EXPECT_EQ(passwordShown(dialog, "pop3PasswordField", pop3Password), pop3Password);
    });
    // Kept where they were: the second close found them in the keyring and left the file empty.
    EXPECT_EQ(stored(QStringLiteral("SMTPp")), QByteArray());
    EXPECT_EQ(keyring.read(kSmtpKey).secret, smtpPassword);

    // Emptied in the dialog, the password leaves the keyring.
    run([&](SettingsDialog* dialog) {
        passwordShown(dialog, "pop3PasswordField", pop3Password);
        field(dialog, "pop3PasswordField")->clear();
    });
    EXPECT_EQ(keyring.read(kPop3Key).answer, Keyring::Answer::NotFound);
    EXPECT_EQ(keyring.read(kSmtpKey).secret, smtpPassword);
    EXPECT_TRUE(keyring.remove(kSmtpKey));
}

// The sub-commands read the settings the windows saved: without the keyring they would log in
// with the empty passwords of the file.
TEST_F(KeyringSettingsTest, CommandsTakeThePasswordsFromTheKeyring) {
    ASSERT_EQ(qgetenv("VELKIN_TEST_KEYRING"), "unlocked");
    run([](SettingsDialog* dialog) { typeAccounts(dialog, "smtp pass", "pop pass"); });
    ASSERT_EQ(stored(QStringLiteral("SMTPp")), QByteArray());

    CommandOptions options(QStringLiteral("fetch"), QString());
    ASSERT_EQ(options.parse({"velkin", "fetch", "--data-dir", dataDir.path()}), std::nullopt);
    const StoredSettings settings = options.readStoredSettings();
    EXPECT_EQ(settings.mail.smtpPassword, "smtp pass");
    EXPECT_EQ(settings.mail.pop3Password, "pop pass");
    EXPECT_TRUE(keyring.remove(kSmtpKey));
    EXPECT_TRUE(keyring.remove(kPop3Key));
}

TEST_F(KeyringSettingsTest, AScrambledPasswordMovesToTheKeyringAtTheNextClose) {
    ASSERT_EQ(qgetenv("VELKIN_TEST_KEYRING"), "unlocked");
    const QString password = QStringLiteral("from the file");
    {
        ProfileFile file(paths::settingsFilePath());
        file.writeString(kMessage, QStringLiteral("SMTP Server"),
                         QStringLiteral("mail.example.org"));
        file.writeString(kMessage, QStringLiteral("SMTPId"), QStringLiteral("alice"));
        file.writeBytes(kMessage, QStringLiteral("SMTPp"),
                        scrambling::storedPassword(password, scrambling::kSmtpSeed));
    }
    run([&](SettingsDialog* dialog) {
        EXPECT_EQ(field(dialog, "smtpPasswordField")->text(), password);
    });
    EXPECT_EQ(stored(QStringLiteral("SMTPp")), QByteArray());
    EXPECT_EQ(keyring.read(kSmtpKey).secret, password);
    EXPECT_TRUE(keyring.remove(kSmtpKey));
}

// Run with a session bus address that leads nowhere: the passwords stay scrambled in the file,
// as they always were.
TEST_F(KeyringSettingsTest, WithoutBusThePasswordsStayScrambledInTheFile) {
    const QString smtpPassword = QStringLiteral("s3cret = €");
    const QString pop3Password = QStringLiteral("pop pass");
    run([&](SettingsDialog* dialog) { typeAccounts(dialog, smtpPassword, pop3Password); });

    EXPECT_EQ(stored(QStringLiteral("SMTPp")),
              scrambling::storedPassword(smtpPassword, scrambling::kSmtpSeed));
    EXPECT_EQ(stored(QStringLiteral("POP3p")),
              scrambling::storedPassword(pop3Password, scrambling::kPop3Seed));

    run([&](SettingsDialog* dialog) {
        EXPECT_EQ(field(dialog, "smtpPasswordField")->text(), smtpPassword);
        EXPECT_EQ(field(dialog, "pop3PasswordField")->text(), pop3Password);
    });
    EXPECT_EQ(stored(QStringLiteral("SMTPp")),
              scrambling::storedPassword(smtpPassword, scrambling::kSmtpSeed));
}

// Run in a session of its own, the keyring locked by the test: its unlock prompt is dismissed at
// once, and the close keeps the passwords in the file (where a later close moves them from, as
// above).
TEST_F(KeyringSettingsTest, DismissedPromptKeepsThePasswordsForALaterClose) {
    ASSERT_EQ(qgetenv("VELKIN_TEST_KEYRING"), "unlocked");
    ASSERT_EQ(lockLoginKeyring(), QString());
    const QString password = QStringLiteral("typed while locked");
    EXPECT_LT(run([&](SettingsDialog* dialog) { typeAccounts(dialog, password, password); }), 2000);
    EXPECT_EQ(stored(QStringLiteral("SMTPp")),
              scrambling::storedPassword(password, scrambling::kSmtpSeed));
    EXPECT_EQ(stored(QStringLiteral("POP3p")),
              scrambling::storedPassword(password, scrambling::kPop3Seed));
}

// Run with a Secret Service that takes every call and never answers one (with_silent_keyring.sh),
// as a keyring whose prompt nobody answers: every close ends at once and keeps the passwords
// scrambled in the file, whether they were typed or came from the file.
TEST_F(KeyringSettingsTest, SilentKeyringHoldsNoCloseAndLosesNoPassword) {
    ASSERT_EQ(qgetenv("VELKIN_TEST_KEYRING"), "silent");
    const QString smtpPassword = QStringLiteral("typed smtp");
    const QString pop3Password = QStringLiteral("typed pop");
    EXPECT_LT(
        run([&](SettingsDialog* dialog) { typeAccounts(dialog, smtpPassword, pop3Password); }),
        2000);
    EXPECT_EQ(stored(QStringLiteral("SMTPp")),
              scrambling::storedPassword(smtpPassword, scrambling::kSmtpSeed));
    EXPECT_EQ(stored(QStringLiteral("POP3p")),
              scrambling::storedPassword(pop3Password, scrambling::kPop3Seed));

    EXPECT_LT(run([&](SettingsDialog* dialog) {
                  EXPECT_EQ(field(dialog, "smtpPasswordField")->text(), smtpPassword);
              }),
              2000);
    EXPECT_EQ(stored(QStringLiteral("SMTPp")),
              scrambling::storedPassword(smtpPassword, scrambling::kSmtpSeed));
    EXPECT_EQ(stored(QStringLiteral("POP3p")),
              scrambling::storedPassword(pop3Password, scrambling::kPop3Seed));
}

// The passwords are in the keyring, the file holds them empty, and the keyring's reading at start
// is still waiting when the user quits: the close gives the reading up and leaves the file empty.
TEST_F(KeyringSettingsTest, SilentKeyringStillReadingHoldsNoClose) {
    ASSERT_EQ(qgetenv("VELKIN_TEST_KEYRING"), "silent");
    writeScrambledAccounts(QString(), QString());
    EXPECT_LT(run([](SettingsDialog*) {}), 2000);
    EXPECT_EQ(stored(QStringLiteral("SMTPp")), QByteArray());
    EXPECT_EQ(stored(QStringLiteral("POP3p")), QByteArray());
    EXPECT_EQ(ProfileFile(paths::settingsFilePath())
                  .readString(kMessage, QStringLiteral("SMTPId"), QString()),
              QStringLiteral("alice"));
}

// The whole program, the keyring's thread included, ends within two seconds of a SIGTERM, with
// the passwords kept in the file.
TEST_F(KeyringSettingsTest, SilentKeyringProgramEndsSoonAfterSigterm) {
    ASSERT_EQ(qgetenv("VELKIN_TEST_KEYRING"), "silent");
    writeScrambledAccounts(QStringLiteral("smtp pass"), QStringLiteral("pop pass"));
    QProcess velkin;
    velkin.setProcessChannelMode(QProcess::ForwardedChannels);
    velkin.start(QCoreApplication::applicationDirPath() + QStringLiteral("/velkin"),
                 {QStringLiteral("--data-dir"), dataDir.path()});
    ASSERT_TRUE(velkin.waitForStarted());
    // Time for the windows to come up and the start to ask the keyring.
    QTest::qWait(1500);
    ASSERT_EQ(velkin.state(), QProcess::Running);
    QElapsedTimer clock;
    clock.start();
    velkin.terminate();
    const bool ended = velkin.waitForFinished(60000);
    EXPECT_TRUE(ended);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(velkin.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(stored(QStringLiteral("SMTPp")),
              scrambling::storedPassword(QStringLiteral("smtp pass"), scrambling::kSmtpSeed));
    EXPECT_EQ(stored(QStringLiteral("POP3p")),
              scrambling::storedPassword(QStringLiteral("pop pass"), scrambling::kPop3Seed));
}

}  // namespace
