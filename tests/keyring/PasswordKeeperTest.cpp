/*
 * Checks where an account's password is taken from and where it ends up, with a keyring in memory
 * in place of the desktop's. A test sets the entries and whether the keyring answers, lets fetch
 * fill in the account as at program start, then hands store the account as it stands at the save.
 * The order matters: what store does with an empty password depends on what fetch met before.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/PasswordKeeper.h"
#include "tests/support/MemoryKeyring.h"

namespace {

// Written out by hand instead of built with keyringKey, so a change in the form of the key also
// fails the tests of fetch and store. It has to match the fields smtp() fills in.
const QString kSmtpKey = QStringLiteral("smtp://alice@mail.example.org");

AccountPassword smtp(const QString& password) {
    return {QStringLiteral("smtp"), QStringLiteral("mail.example.org"), QStringLiteral("alice"),
            password};
}

TEST(KeyringKey, NamesTheProtocolTheUserAndTheServer) {
    const struct {
        AccountPassword account;
        const char* key;
    } cases[] = {
        {smtp(QString()), "smtp://alice@mail.example.org"},
        {{"pop3", "mail.example.org", "alice", {}}, "pop3://alice@mail.example.org"},
        // An at sign or a colon in the user name cannot be taken for the server's part.
        {{"smtp", "example.org", "alice@mail", {}}, "smtp://alice%40mail@example.org"},
        {{"smtp", "mail@example.org", "alice", {}}, "smtp://alice@mail@example.org"},
        {{"pop3", "10.0.0.1", "a:b c", {}}, "pop3://a%3Ab%20c@10.0.0.1"},
        {{"pop3", "", "", {}}, "pop3://@"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(keyringKey(c.account), QString(c.key));
    }
}

TEST(PasswordKeeperFetch, TakesTheFilesPasswordElseTheKeyrings) {
    const struct {
        const char* name;
        QString inFile;
        bool answering;
        bool inKeyring;
        QString expected;
        // Counts the tries, so a keyring that does not answer still makes 1. It is 0 only where
        // the file's password makes asking needless.
        int reads;
    } cases[] = {
        // The file's password was written while no keyring answered: it is the newer one.
        {"file wins", "from file", true, true, "from file", 0},
        {"keyring", "", true, true, "from keyring", 1},
        {"nowhere", "", true, false, "", 1},
        {"no keyring", "", false, true, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryKeyring keyring;
        if (c.inKeyring) keyring.entries[kSmtpKey] = QStringLiteral("from keyring");
        keyring.answering = c.answering;
        PasswordKeeper keeper(keyring);
        AccountPassword account = smtp(c.inFile);
        keeper.fetch(account);
        EXPECT_EQ(account.password, c.expected);
        EXPECT_EQ(keyring.reads, c.reads);
    }
}

// With server and user both empty, neither fetch nor store turns to the keyring, and store still
// returns true because there is nothing to keep.
TEST(PasswordKeeperFetch, AnAccountNeverSetIsNotLookedFor) {
    MemoryKeyring keyring;
    PasswordKeeper keeper(keyring);
    AccountPassword nothing{QStringLiteral("pop3"), QString(), QString(), QString()};
    keeper.fetch(nothing);
    EXPECT_TRUE(keeper.store(nothing));
    EXPECT_EQ(keyring.reads, 0);
    EXPECT_EQ(keyring.calls, 0);
}

// A whole run: what the file and the keyring held at start, what the user left in the field,
// and where the password is kept after the save.
TEST(PasswordKeeperStore, KeepsThePasswordInTheKeyringWhenItAnswers) {
    using Entries = std::map<QString, QString>;
    const QString pop3Key = QStringLiteral("pop3://alice@mail.example.org");
    const QString otherKey = QStringLiteral("smtp://alice@relay.example.org");
    const struct {
        const char* name;
        QString inFile;
        Entries atStart;
        bool answeringAtStart;
        AccountPassword saved;
        bool answeringAtSave;
        // The value store must return: false where the keyring could not take the password and the
        // file has to keep it. Leaving an unread password alone counts as true.
        bool keyringTookIt;
        Entries atEnd;
    } cases[] = {
        {"a scrambled password moves to the keyring",
         "old",
         {},
         true,
         smtp("old"),
         true,
         true,
         {{kSmtpKey, "old"}}},
        {"a new password replaces the entry",
         "",
         {{kSmtpKey, "old"}},
         true,
         smtp("new"),
         true,
         true,
         {{kSmtpKey, "new"}}},
        {"no keyring at the save: the file keeps it",
         "",
         {{kSmtpKey, "old"}},
         true,
         smtp("new"),
         false,
         false,
         {{kSmtpKey, "old"}}},
        {"an emptied password removes the entry",
         "",
         {{kSmtpKey, "old"}, {pop3Key, "pop"}},
         true,
         smtp(""),
         true,
         true,
         {{pop3Key, "pop"}}},
        {"an emptied password from the file removes a stale entry",
         "old",
         {{kSmtpKey, "stale"}},
         true,
         smtp(""),
         true,
         true,
         {}},
        // The keyring did not answer at start, so the empty field may just be unread.
        {"an unread password is left alone",
         "",
         {{kSmtpKey, "old"}},
         false,
         smtp(""),
         true,
         true,
         {{kSmtpKey, "old"}}},
        {"a changed server moves the entry",
         "",
         {{kSmtpKey, "old"}},
         true,
         {"smtp", "relay.example.org", "alice", "old"},
         true,
         true,
         {{otherKey, "old"}}},
        {"nothing to keep", "", {}, true, smtp(""), true, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryKeyring keyring;
        keyring.entries = c.atStart;
        keyring.answering = c.answeringAtStart;
        PasswordKeeper keeper(keyring);
        AccountPassword started = smtp(c.inFile);
        keeper.fetch(started);
        // Switched only after fetch, so the keyring can be silent at start and answer at the save,
        // or the other way round. In the unread row, store must not take the empty field for a
        // wish to delete the entry.
        keyring.answering = c.answeringAtSave;
        EXPECT_EQ(keeper.store(c.saved), c.keyringTookIt);
        EXPECT_EQ(keyring.entries, c.atEnd);
    }
}

// One keeper serves both accounts, so it has to remember for each protocol what fetch found. With
// one shared memory, the POP3 fetch, which finds nothing, would wipe out what was learned about
// SMTP.
TEST(PasswordKeeperStore, EachProtocolKeepsItsOwnStart) {
    MemoryKeyring keyring;
    keyring.entries[kSmtpKey] = QStringLiteral("smtp secret");
    PasswordKeeper keeper(keyring);
    AccountPassword smtpAccount = smtp(QString());
    keeper.fetch(smtpAccount);
    AccountPassword pop3Account{QStringLiteral("pop3"), QStringLiteral("mail.example.org"),
                                QStringLiteral("alice"), QString()};
    keeper.fetch(pop3Account);

    // Emptying the POP3 password, which was never in the keyring, leaves the SMTP entry.
    EXPECT_TRUE(keeper.store(pop3Account));
    EXPECT_TRUE(keeper.store(smtpAccount));
    // The size comes first because operator[] on a std::map adds a missing key, which would make
    // the count 1 even if the entry had been lost.
    EXPECT_EQ(keyring.entries.size(), 1u);
    EXPECT_EQ(keyring.entries[kSmtpKey], QStringLiteral("smtp secret"));

    // A second save within the run knows the entry the first one wrote.
    smtpAccount.password.clear();
    EXPECT_TRUE(keeper.store(smtpAccount));
    EXPECT_TRUE(keyring.entries.empty());
}

}  // namespace
