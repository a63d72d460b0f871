/*
 * Runs the `fetch` command as a child process and compares its output, exit status and effect on
 * the mailbox with what a known set of messages should give. The fixture empties the mailbox,
 * drops four messages and writes a settings file into the test's data folder; fetch() then starts
 * the child on that folder. The settings have to be on disk before the child starts, because test
 * and child share nothing but the data folder and the mail server. The expected lines live in the
 * fixture, so the plain and the JSON output are held to the same text.
 */
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/ProfileFile.h"
#include "core/StoredSettings.h"
#include "receiving/ReceivedListFile.h"
#include "receiving/VelkinRetrieval.h"
#include "tests/cli/VelkinProcess.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/MailServers.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WindowSetFixture.h"

namespace {

const QString kAlice = QStringLiteral("alice@velkin.test");

// Header values go in as they are, so a caller with non-ASCII text has to pass it already encoded.
// The empty line parts the headers from the body.
QByteArray message(const QByteArray& from, const QByteArray& date, const QByteArray& subject) {
    return "From: " + from + "\r\nTo: alice@velkin.test\r\nDate: " + date +
           "\r\nSubject: " + subject + "\r\n\r\nBody.\r\n";
}

// The date a fetch shows for a header date, in the program's local offset now.
QString shownDate(const QString& utc) {
    // The offset is the one in force today, not at the header's date, so a December date seen in
    // July is shown with July's offset. With an offset of 3600 seconds, 2026-12-15T09:30:00Z
    // becomes 2026-12-15T10:30:00+01:00.
    const int offset = QDateTime::currentDateTime().offsetFromUtc();
    const QDateTime at = QDateTime::fromString(utc, Qt::ISODate).toOffsetFromUtc(offset);
    return at.toString(Qt::ISODate);
}

}  // namespace

// `velkin fetch` run as a child process against the private Dovecot, over a mailbox of two
// velkins and two other messages.
class FetchCommand : public DataFolderFixture {
protected:
    void SetUp() override {
        DataFolderFixture::SetUp();
        // A fatal failure in the base returns only from the base's SetUp, so it has to be asked
        // for here before more is built on it.
        if (HasFatalFailure()) return;
        servers = &MailServers::shared();
        // GTEST_SKIP also returns from SetUp and keeps the test body from running, so the tests
        // can use servers without a check.
        if (!servers->available()) GTEST_SKIP() << servers->whyUnavailable().toStdString();
        // The servers are shared between tests; mail left by an earlier one would upset the counts
        // of 4 below.
        servers->clearMailbox(kAlice);
        // The display name loses its quotes in the output and the text loses its [T] tag. The drop
        // order matters, as expectedLines follows it.
        servers->dropMessage(
            kAlice, message("\"Bob B\" <bob@velkin.test>", "Tue, 15 Dec 2026 09:30:00 +0000",
                            "[T] Lunch at noon?"));
        servers->dropMessage(kAlice, message("carol@velkin.test", "Tue, 15 Dec 2026 10:00:00 +0000",
                                             "Minutes of the meeting"));
        // The tag sits inside the encoded word, and the name is encoded too, so both have to be
        // decoded for the expected line: the subject reads "[T] Café at four". The +0100 offset
        // turns 08:05 into the 07:05Z of expectedLines.
        servers->dropMessage(kAlice, message("=?UTF-8?Q?Dav=C3=A9?= <dave@velkin.test>",
                                             "Wed, 16 Dec 2026 08:05:00 +0100",
                                             "=?UTF-8?Q?[T]_Caf=C3=A9_at_four?="));
        // A lower-case tag in the middle of a subject does not make a velkin: this message counts
        // among the others.
        servers->dropMessage(kAlice, message("bob@velkin.test", "Wed, 16 Dec 2026 09:00:00 +0000",
                                             "Re: your [t] note"));
        writeSettingsFile(servers->pop3Address(), MailServers::password(kAlice));
    }

    // Also called by the exit status test, once per row, to replace the settings SetUp wrote.
    void writeSettingsFile(const QString& pop3Server, const QString& password) {
        StoredSettings settings;
        settings.mail.pop3Server = pop3Server;
        settings.mail.pop3User = kAlice;
        settings.mail.pop3Password = password;
        ProfileFile file(dataFile(QStringLiteral("velkin.ini")));
        writeSettings(file, settings);
    }

    // Successive calls in one test use the same data folder and mailbox, which the tests of
    // repeated fetches depend on.
    VelkinRun fetch(const QStringList& arguments = {}, const QStringList& environment = {}) {
        return runVelkin(
            QStringList{QStringLiteral("fetch"), QStringLiteral("--data-dir"), dataDir.path()} +
                arguments,
            environment);
    }

    // The fields are date, sender as shown, bare address and text, with one tab between them. As a
    // member this is built anew for each test, so the local offset is read shortly before the
    // child runs.
    const QStringList expectedLines = {
        QStringList{shownDate("2026-12-15T09:30:00Z"), "Bob B <bob@velkin.test>", "bob@velkin.test",
                    "Lunch at noon?"}
            .join('\t'),
        QStringList{shownDate("2026-12-16T07:05:00Z"), QString::fromUtf8("Davé <dave@velkin.test>"),
                    "dave@velkin.test", QString::fromUtf8("Café at four")}
            .join('\t'),
    };
    // Not owned: it points at the shared servers and is set in SetUp, before any test body runs.
    MailServers* servers = nullptr;
};

TEST_F(FetchCommand, TsvListsExactlyTheVelkinsAndLeavesTheMailbox) {
    const VelkinRun run = fetch();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, expectedLines.join('\n') + '\n');
    // The status goes to standard error, so a pipe gets the velkins alone. Its wording comes from
    // the program's own functions, here for 4 messages of which 2 are velkins.
    EXPECT_EQ(run.err, retrievalStatus(2, othersText(4, 2)) + '\n') << "the status line alone";
    EXPECT_EQ(servers->messageCount(kAlice), 4);
    EXPECT_FALSE(QFile::exists(dataFile(QStringLiteral("Receptionen.ini"))))
        << "no file touched without --merge";
}

// From cron: nothing but the velkins themselves, which a --delete would otherwise lose.
TEST_F(FetchCommand, QuietLeavesOutTheStatusLine) {
    const VelkinRun run = fetch({QStringLiteral("--quiet")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, expectedLines.join('\n') + '\n');
    EXPECT_EQ(run.err, QString());

    // With the mailbox emptied, even a run that also merges has to stay silent on both streams.
    servers->clearMailbox(kAlice);
    const VelkinRun empty = fetch({QStringLiteral("--quiet"), QStringLiteral("--merge")});
    EXPECT_EQ(empty.exitCode, 0) << empty.err.toStdString();
    EXPECT_EQ(empty.out + empty.err, QString()) << "nothing at all when nothing came";
}

TEST_F(FetchCommand, JsonHoldsTheSameFields) {
    const VelkinRun run = fetch({QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    QJsonParseError error;
    // Output that does not parse gives an empty array rather than an exception, so the error is
    // asserted before the array is used.
    const QJsonArray array = QJsonDocument::fromJson(run.out.toUtf8(), &error).array();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();
    QStringList lines;
    for (const QJsonValue& value : array) {
        const QJsonObject velkin = value.toObject();
        // A missing or renamed key gives an empty string here, which shows up as a gap between
        // tabs in the comparison.
        lines << QStringList{velkin["date"].toString(), velkin["sender"].toString(),
                             velkin["address"].toString(), velkin["text"].toString()}
                     .join('\t');
    }
    EXPECT_EQ(lines, expectedLines);
}

TEST_F(FetchCommand, DeleteLeavesOnlyTheOthers) {
    const VelkinRun run = fetch({QStringLiteral("--delete")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, expectedLines.join('\n') + '\n');
    // POP3 removes messages marked for deletion only as the session ends, so the count is waited
    // for.
    ASSERT_TRUE(servers->waitForMessageCount(kAlice, 2));
    // The search is case-sensitive and runs on the raw message: the reply's "[t]" does not match,
    // while the encoded subject would, since its "[T]" stands there unencoded.
    for (const QByteArray& raw : servers->messages(kAlice)) EXPECT_FALSE(raw.contains("[T]"));
}

TEST_F(FetchCommand, MergeAddsUnseenEntriesAndKeepsTheOldOnesMarks) {
    // The first character of a row is its mark, '1' for seen and '0' for new. The first row goes
    // in as '0' and checked and has to come out as '1' and still checked.
    const QList<ReceivedRow> before = {
        {QStringLiteral("0202601011200x@y\tx@y\t01/01/2026 12:00\t[T] old one\t"), true},
        {QStringLiteral("1202601021200x@y\tx@y\t02/01/2026 12:00\t[T] old two\t"), false},
    };
    writeFile(dataFile(QStringLiteral("Receptionen.ini")), writeReceivedList(before));

    const VelkinRun run = fetch({QStringLiteral("--merge")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QList<ReceivedRow> after =
        readReceivedList(readFile(dataFile(QStringLiteral("Receptionen.ini"))));
    ASSERT_EQ(after.size(), 4);
    QStringList newSubjects;
    // Counting the old rows shows that neither was lost; with 4 rows in all, exactly two are left
    // for the last branch.
    int oldFound = 0;
    for (const ReceivedRow& row : after) {
        if (row.text.contains(QStringLiteral("old one"))) {
            ++oldFound;
            EXPECT_TRUE(row.checked);
            EXPECT_TRUE(row.text.startsWith('1')) << "seen, as the desk marks them";
        } else if (row.text.contains(QStringLiteral("old two"))) {
            ++oldFound;
            EXPECT_FALSE(row.checked);
        } else {
            EXPECT_TRUE(row.text.startsWith('0')) << row.text.toStdString();
            EXPECT_FALSE(row.checked);
            // Counting from 0, field 3 is the subject, after the key, the address and the date.
            newSubjects << row.text.section('\t', 3, 3);
        }
    }
    EXPECT_EQ(oldFound, 2);
    // Sorting makes the check independent of where the merge puts the new rows.
    newSubjects.sort();
    EXPECT_EQ(newSubjects,
              QStringList({QString::fromUtf8("[T] Café at four"), "[T] Lunch at noon?"}));
}

TEST_F(FetchCommand, PrintsEachVelkinOnceAndAllAgainWithAll) {
    EXPECT_EQ(fetch().out, expectedLines.join('\n') + '\n');
    // Every message met before: no header is read, nothing printed.
    const VelkinRun again = fetch({QStringLiteral("--verbose")});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(again.out, QString());
    EXPECT_FALSE(again.err.contains(QStringLiteral("Reading message"))) << again.err.toStdString();
    // Only the end is compared, because --verbose may write progress lines before the status.
    EXPECT_TRUE(again.err.endsWith(retrievalStatus(0, othersText(4, 0)) + '\n'));

    // One delivered in between is the only one read and printed, once.
    servers->dropMessage(
        kAlice, message("eve@velkin.test", "Thu, 17 Dec 2026 12:00:00 +0000", "[T] Tea at five"));
    // A sender without a display name shows the bare address in both columns.
    const QString teaLine = QStringList{shownDate("2026-12-17T12:00:00Z"), "eve@velkin.test",
                                        "eve@velkin.test", "Tea at five"}
                                .join('\t');
    const VelkinRun third = fetch({QStringLiteral("--verbose")});
    EXPECT_EQ(third.out, teaLine + '\n');
    EXPECT_TRUE(third.err.contains(QStringLiteral("Reading message 5 sur 5")));
    EXPECT_FALSE(third.err.contains(QStringLiteral("Reading message 1 sur 5")));
    EXPECT_EQ(fetch().out, QString());

    // --all prints the known velkins too, in mailbox order, so the late one comes last.
    EXPECT_EQ(fetch({QStringLiteral("--all")}).out,
              (expectedLines + QStringList{teaLine}).join('\n') + '\n');
    EXPECT_EQ(servers->messageCount(kAlice), 5);
}

TEST_F(FetchCommand, ExitStatusTellsWhatFailed) {
    // Has to live through the loop, since one row connects to its address.
    const ClosedPort closed;
    struct Case {
        const char* name;
        QString pop3Server;
        QString password;
        QStringList options;
        int exitCode;
        QString said;  // found in standard error
    };
    const QStringList verbose = {QStringLiteral("--verbose")};
    const QStringList quiet = {QStringLiteral("--quiet")};
    const Case cases[] = {
        {"wrong password", servers->pop3Address(), QStringLiteral("not-the-password"), verbose, 77,
         ""},
        {"wrong password, quiet", servers->pop3Address(), QStringLiteral("not-the-password"), quiet,
         77, ""},
        {"closed port", closed.address(), MailServers::password(kAlice), verbose, 69, ""},
        {"no server", QString(), MailServers::password(kAlice), verbose, 78, "no POP3 server"},
        // Under cron: the file leaves the password to a keyring that cannot be reached.
        {"keyring out of reach", servers->pop3Address(), QString(), verbose, 69,
         "kept in the desktop's keyring, which cannot be reached: there is no session bus"},
        {"quiet and verbose", servers->pop3Address(), MailServers::password(kAlice),
         quiet + verbose, 64, "exclude each other"},
        {"unknown format",
         servers->pop3Address(),
         MailServers::password(kAlice),
         {QStringLiteral("--format"), QStringLiteral("xml")},
         64,
         "Unknown format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written again for each row, so no row runs on the server or password of the one before.
        writeSettingsFile(c.pop3Server, c.password);
        const VelkinRun run = fetch(c.options, {QStringLiteral("DBUS_SESSION_BUS_ADDRESS=")});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_EQ(run.out, QString());
        EXPECT_TRUE(run.err.contains(c.said)) << run.err.toStdString();
        // This holds for the --quiet row as well: quiet drops the status line, not the reason for
        // a failure.
        EXPECT_FALSE(run.err.trimmed().isEmpty()) << "the reason is shown";
        EXPECT_FALSE(run.err.contains(QStringLiteral("not-the-password")));
    }
    EXPECT_EQ(servers->messageCount(kAlice), 4);
}
