#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <chrono>

#include "core/SecretServiceKeyring.h"
#include "tests/keyring/KeyringLock.h"

using namespace std::chrono_literals;

namespace {

// Inside with_keyring.sh: a private session bus with an unlocked keyring of the test's own.
class SecretServiceKeyringTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qgetenv("VELKIN_TEST_KEYRING"), "unlocked")
            << "run through tests/keyring/with_keyring.sh, as ctest does";
    }

    // What the keyring's own command-line tool finds under these attributes.
    static QString lookUp(const QString& service, const QString& key) {
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"),
                   {QStringLiteral("lookup"), QStringLiteral("server"), service,
                    QStringLiteral("user"), key});
        tool.waitForFinished(10000);
        return QString::fromUtf8(tool.readAllStandardOutput());
    }

    SecretServiceKeyring keyring{10s};
};

TEST_F(SecretServiceKeyringTest, WritesReadsAndRemovesAnEntry) {
    const QString key = QStringLiteral("smtp://alice@mail.example.org");
    const QString secret = QStringLiteral("pâss = wörd €\t\"quoted\"");

    EXPECT_EQ(keyring.read(key).answer, Keyring::Answer::NotFound);
    ASSERT_TRUE(keyring.write(key, secret));
    const Keyring::Reading reading = keyring.read(key);
    EXPECT_EQ(reading.answer, Keyring::Answer::Found);
    EXPECT_EQ(reading.secret, secret);

    ASSERT_TRUE(keyring.write(key, QStringLiteral("second")));
    EXPECT_EQ(keyring.read(key).secret, QStringLiteral("second"));

    EXPECT_TRUE(keyring.remove(key));
    EXPECT_EQ(keyring.read(key).answer, Keyring::Answer::NotFound);
    // Removing what is not there is no failure.
    EXPECT_TRUE(keyring.remove(key));
}

TEST_F(SecretServiceKeyringTest, FilesEntriesUnderTheProgramAndTheKey) {
    const QString key = QStringLiteral("pop3://bob@pop.example.org");
    ASSERT_TRUE(keyring.write(key, QStringLiteral("bob's secret")));
    EXPECT_EQ(lookUp(QStringLiteral("Velkin"), key), QStringLiteral("bob's secret"));
    EXPECT_EQ(lookUp(QStringLiteral("Velkin"), QStringLiteral("pop3://bob@other.example.org")),
              QString());
    EXPECT_TRUE(keyring.remove(key));
}

TEST_F(SecretServiceKeyringTest, KeysDoNotShareEntries) {
    const QString smtp = QStringLiteral("smtp://carol@mail.example.org");
    const QString pop3 = QStringLiteral("pop3://carol@mail.example.org");
    ASSERT_TRUE(keyring.write(smtp, QStringLiteral("one")));
    ASSERT_TRUE(keyring.write(pop3, QStringLiteral("two")));
    EXPECT_EQ(keyring.read(smtp).secret, QStringLiteral("one"));
    EXPECT_EQ(keyring.read(pop3).secret, QStringLiteral("two"));
    EXPECT_TRUE(keyring.remove(smtp));
    EXPECT_EQ(keyring.read(pop3).secret, QStringLiteral("two"));
    EXPECT_TRUE(keyring.remove(pop3));
}

// Run in a session of its own: the keyring stays locked to the end, and with no display its
// unlock prompt cannot open.
TEST_F(SecretServiceKeyringTest, LockedKeyringTakesNothingAndGivesNothing) {
    const QString key = QStringLiteral("smtp://dave@mail.example.org");
    ASSERT_TRUE(keyring.write(key, QStringLiteral("before the lock")));
    ASSERT_EQ(lockLoginKeyring(), QString());

    EXPECT_NE(keyring.read(key).answer, Keyring::Answer::Found);
    EXPECT_FALSE(keyring.write(key, QStringLiteral("after the lock")));
}

// Run with a session bus address that leads nowhere: every call says so at once, long before
// its patience runs out.
TEST(WithoutBus, EveryCallReportsNoKeyringAtOnce) {
    SecretServiceKeyring keyring(30s);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(keyring.read(QStringLiteral("smtp://alice@mail.example.org")).answer,
              Keyring::Answer::Unavailable);
    EXPECT_FALSE(
        keyring.write(QStringLiteral("smtp://alice@mail.example.org"), QStringLiteral("secret")));
    EXPECT_FALSE(keyring.remove(QStringLiteral("smtp://alice@mail.example.org")));
    EXPECT_LT(clock.elapsed(), 5000);
}

}  // namespace
