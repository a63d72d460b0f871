/*
 * Checks the text file that remembers, for each POP3 account, the ids of messages already met: how
 * it is written, what is accepted from a damaged one, and how it is saved, loaded and updated. An
 * account line gives the number of ids, the endpoint and the user, and the ids follow one per
 * line; the number is what reveals an account cut short or overfull. The tests build a SeenIdsBook
 * with book(), send it through the write and read functions or through a temporary folder, and
 * compare the result in the sorted form of shown().
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "receiving/AccountSeenIds.h"
#include "receiving/SeenIdsFile.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestFiles.h"

namespace {

const Pop3Account kBob{"pop.velkin.test:110", "bob@velkin.test"};
const Pop3Account kAlice{"pop.velkin.test:110", "alice"};

// "<endpoint> <user>: <id> <id>…" per account, accounts and ids sorted.
QStringList shown(const SeenIdsBook& book) {
    QStringList accounts;
    for (auto it = book.constBegin(); it != book.constEnd(); ++it) {
        QStringList ids;
        for (const QByteArray& id : it.value()) ids << QString::fromLatin1(id);
        // Sorting makes the comparison independent of the order in which the containers hand out
        // their elements.
        ids.sort();
        // An account without ids ends at the colon with no blank after it, as in "h:110 bob:", so
        // it can be told from an account that is absent.
        accounts << it.key().endpoint + ' ' + it.key().user + ':' +
                        (ids.isEmpty() ? QString() : ' ' + ids.join(' '));
    }
    accounts.sort();
    return accounts;
}

SeenIdsBook book(std::initializer_list<std::pair<Pop3Account, QList<QByteArray>>> accounts) {
    SeenIdsBook result;
    for (const auto& [account, ids] : accounts) result.insert(account, {ids.begin(), ids.end()});
    return result;
}

}  // namespace

TEST(SeenIdsFile, WritesEachAccountWithItsIds) {
    // Bob's ids are given in descending order and must come out ascending, and the accounts are
    // sorted too, so the same contents give the same bytes. The user name may hold blanks and is
    // written as UTF-8, because it runs to the end of its line.
    const SeenIdsBook written = book({
        {kBob, {"0000000b5a1", "0000000a5a1"}},
        {kAlice, {"z!~"}},
        {{"[::1]:995", QStringLiteral("J\u00fcrgen M")}, {"x"}},
    });
    EXPECT_EQ(writeSeenIds(written),
              "account 1 [::1]:995 J\xc3\xbcrgen M\n"
              "x\n"
              "account 1 pop.velkin.test:110 alice\n"
              "z!~\n"
              "account 2 pop.velkin.test:110 bob@velkin.test\n"
              "0000000a5a1\n"
              "0000000b5a1\n");
    const SeenIdsRead read = readSeenIds(writeSeenIds(written));
    EXPECT_EQ(shown(read.accounts), shown(written));
    EXPECT_EQ(read.damage, QString());
}

TEST(SeenIdsFile, WritesNothingThatCouldNotBeReadBack) {
    // Ids with a blank, of no length, or of 71 bytes, one more than POP3 allows, are left out. So
    // are accounts without ids and those with an empty endpoint or user. A line break in a user
    // name would start a line of its own, and a blank in an endpoint would move the start of the
    // user name.
    const SeenIdsBook written = book({
        {kBob, {"good", "has blank", QByteArray(71, 'x'), ""}},
        {kAlice, {}},
        {{"pop.velkin.test:110", "eve\nDELE 1"}, {"e"}},
        {{"pop velkin:110", "mallory"}, {"m"}},
        {{"", "nobody"}, {"n"}},
        {{"pop.velkin.test:110", ""}, {"n"}},
    });
    // The account line says 1 and not 4: the number is taken after the unusable ids are left out,
    // otherwise the reader would find the account cut short.
    EXPECT_EQ(writeSeenIds(written), "account 1 pop.velkin.test:110 bob@velkin.test\ngood\n");
}

TEST(SeenIdsFile, ReadsWhatItCanTrustAWholeAccountAtATime) {
    const QByteArray bob = "account 2 pop.velkin.test:110 bob@velkin.test\na1\na2\n";
    const QByteArray alice = "account 1 pop.velkin.test:110 alice\nb1\n";
    const QString bobShown = "pop.velkin.test:110 bob@velkin.test: a1 a2";
    const QString aliceShown = "pop.velkin.test:110 alice: b1";
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList accounts;
        // Rows that leave this out expect a reading without damage.
        QString damage = {};
    } cases[] = {
        {"an empty file", "", {}},
        {"two accounts", bob + alice, {aliceShown, bobShown}},
        {"CR LF line ends and no last line end",
         "account 2 pop.velkin.test:110 bob@velkin.test\r\na1\r\na2",
         {bobShown}},
        {"a user name with blanks", "account 1 h:110 Bob Smith\nx\n", {"h:110 Bob Smith: x"}},
        {"an account without ids", "account 0 h:110 bob\n" + alice, {"h:110 bob:", aliceShown}},
        {"the same account twice: both read",
         bob + "account 1 pop.velkin.test:110 bob@velkin.test\na3\n",
         {bobShown + " a3"}},
        {"cut short within an account's ids",
         alice + "account 3 pop.velkin.test:110 bob@velkin.test\na1\na2\n",
         {aliceShown},
         "line 5: an account with fewer ids than its line says"},
        {"more ids than the line says",
         "account 1 pop.velkin.test:110 bob@velkin.test\na1\na2\n" + alice,
         {aliceShown},
         "line 3: an account with more ids than its line says"},
        {"a damaged id drops its account",
         "account 2 pop.velkin.test:110 bob@velkin.test\na1\na\x80\n" + alice,
         {aliceShown},
         "line 3: a line that is no id"},
        {"an empty line drops its account",
         bob.left(bob.size() - 3) + "\na2\n" + alice,
         {aliceShown},
         "line 3: a line that is no id"},
        {"an unreadable account line drops its ids, not the next account",
         "account x pop.velkin.test:110 alice\nb1\n" + bob,
         {bobShown},
         "line 1: an unreadable account line"},
        {"an account line without a user",
         "account 1 h:110\nx\n" + bob,
         {bobShown},
         "line 1: an unreadable account line"},
        {"an account line that lost its word drops the account before it too",
         bob + "acount 1 pop.velkin.test:110 alice\nb1\n",
         {},
         "line 4: a line that is no id"},
        {"an account line damaged into an id-like line passes no id on",
         bob + "accountX\nb1\n",
         {},
         "line 4: an account with more ids than its line says"},
        {"ids before any account", "a0\n" + bob, {bobShown}, "line 1: a line outside any account"},
        {"binary rubbish",
         QByteArray("\x00\xff\x01\nzz", 5),
         {},
         "line 1: a line outside any account"},
    };
    for (const auto& c : cases) {
        const SeenIdsRead read = readSeenIds(c.bytes);
        EXPECT_EQ(shown(read.accounts), c.accounts) << c.name;
        EXPECT_EQ(read.damage, c.damage) << c.name;
    }
}

TEST(SeenIdsFile, SavesForTheOwnerAloneAndLoadsBack) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("Uidlvelkin.ini");

    // A file that does not exist yet is the normal first start: no ids and no notice, rather than
    // a failure.
    const SeenIdsLoad missing = loadSeenIds(path, "20240101-120000");
    EXPECT_TRUE(missing.accounts.isEmpty());
    EXPECT_TRUE(missing.notice.isNull());

    const SeenIdsBook saved = book({{kBob, {"a1", "a2"}}});
    ASSERT_EQ(saveSeenIds(path, saved), QString());
    // The mask leaves the owner's bits out and demands that every read and write bit of group and
    // others is off.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                               QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    const SeenIdsLoad loaded = loadSeenIds(path, "20240101-120000");
    EXPECT_EQ(shown(loaded.accounts), shown(saved));
    EXPECT_TRUE(loaded.notice.isNull());
    // Saving and loading leave no other file behind in the folder, neither a temporary one nor a
    // copy kept aside.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"Uidlvelkin.ini"});

    // The folder "missing" does not exist, so the save cannot succeed and must say so in the text
    // it returns; an empty text means success.
    EXPECT_FALSE(saveSeenIds(folder.filePath("missing/Uidlvelkin.ini"), saved).isEmpty());
}

TEST(SeenIdsFile, KeepsADamagedFileAsideAndTellsOnce) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("Uidlvelkin.ini");
    const QByteArray damaged =
        "account 1 h:110 alice\nb1\naccount 5 pop.velkin.test:110 bob@velkin.test\na1\n";
    writeFile(path, damaged);

    const SeenIdsLoad first = loadSeenIds(path, "20240101-120000");
    EXPECT_EQ(shown(first.accounts), QStringList{"h:110 alice: b1"});
    const QString copy = path + ".unread-20240101-120000";
    EXPECT_EQ(first.notice,
              path +
                  " could not be read whole (line 4: an account with fewer ids than its line "
                  "says); a copy was kept as " +
                  copy + ". Velkins already listed may be listed once more.");
    // The copy holds the damaged file byte for byte, including the part that the reader dropped.
    EXPECT_EQ(readFile(copy), damaged);

    // The retrieval's save writes the file whole: the next load has nothing to tell.
    ASSERT_EQ(saveSeenIds(path, first.accounts), QString());
    EXPECT_TRUE(loadSeenIds(path, "20240101-120500").notice.isNull());
    EXPECT_FALSE(QFileInfo::exists(path + ".unread-20240101-120500"));
}

TEST(AccountSeenIds, WritesTheFileOnlyWhenTheAccountsIdsChanged) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("Uidlvelkin.ini");
    ASSERT_EQ(saveSeenIds(path, book({{kBob, {"a1", "a2"}}, {kAlice, {"z"}}})), QString());
    QStringList failures;
    const AccountSeenIds seen = seenIdsOfAccount(
        path, kBob, "20240101-120000", [&failures](const QString& text) { failures << text; });
    EXPECT_EQ(seen.known.metBefore, (QSet<QByteArray>{"a1", "a2"}));
    EXPECT_TRUE(seen.notice.isNull());

    // Another program changes the file meanwhile.
    const QByteArray changedMeanwhile = writeSeenIds(book({{kAlice, {"y", "z"}}}));
    writeFile(path, changedMeanwhile);
    // Nothing new, nothing gone: the file is left as it is.
    seen.known.keep({"a1", "a2"});
    EXPECT_EQ(readFile(path), changedMeanwhile);
    // A new id: the file is written whole, the other accounts' ids as they were read.
    seen.known.keep({"a1", "a2", "a3"});
    EXPECT_EQ(shown(loadSeenIds(path, "20240101-120500").accounts),
              (QStringList{"pop.velkin.test:110 alice: z",
                           "pop.velkin.test:110 bob@velkin.test: a1 a2 a3"}));
    EXPECT_EQ(failures, QStringList());
}
