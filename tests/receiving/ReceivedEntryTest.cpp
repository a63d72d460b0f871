/*
 * Checks the functions that work on a received entry, a text whose fields are each closed by a
 * tab: flag and sort key, sender, date, subject. The tables cover building an entry, taking and
 * counting its fields, marking it seen, and wording it for a screen reader. The functions share
 * this layout, so a change to how tabs or the flag are treated shows in several tables.
 */
#include <gtest/gtest.h>

#include "receiving/ReceivedEntry.h"

namespace {

// The first field is the flag 0 for a new entry, the date and time as 200501311405, and the sender
// S.
const QString kEntry = QStringLiteral("0200501311405S\tS\t31/01/2005 14:05\t[T] hi\t");

TEST(ReceivedEntryTest, TakesOneFieldOfAnEntry) {
    // A number past the last field gives the whole text back, not an empty one: kEntry has fields
    // 0 to 3, so 4 returns kEntry. An empty field between two tabs is a field, but the nothing
    // after a closing tab is not.
    const struct {
        QString text;
        int n;
        QString field;
    } cases[] = {
        {kEntry, 0, "0200501311405S"},
        {kEntry, 1, "S"},
        {kEntry, 2, "31/01/2005 14:05"},
        {kEntry, 3, "[T] hi"},
        {kEntry, 4, kEntry},
        {kEntry, 9, kEntry},
        {"no tab", 0, "no tab"},
        {"no tab", 1, "no tab"},
        {"no tab", 3, "no tab"},
        {"a\tb\tc", 2, "c"},
        {"a\tb\tc", 3, "a\tb\tc"},
        {"a\tb\t", 1, "b"},
        {"a\tb\t", 2, "a\tb\t"},
        {"a\t\tc\t", 1, ""},
        {"a\t\tc\t", 2, "c"},
        {"\t", 0, ""},
        {"\t", 1, "\t"},
        {"\tx", 1, "x"},
        {"", 0, ""},
        {"", 1, ""},
        {"k\tS\td\tsub\tject\t", 3, "sub"},
        {"k\tS\td\tsub\tject\t", 4, "ject"},
        {"k\tS\td\tsub\tject\t", 5, "k\tS\td\tsub\tject\t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " #" + std::to_string(c.n));
        EXPECT_EQ(entryField(c.text, c.n), c.field);
    }
}

TEST(ReceivedEntryTest, CountsFieldsWithoutTheClosingTab) {
    // A closing tab ends a field without opening another, so "\t" counts 1 and "\t\t" counts 2. An
    // empty text still counts as one field.
    const struct {
        QString text;
        int count;
    } cases[] = {
        {kEntry, 4}, {"k\tS\td\tsub\tject\t", 5},
        {"a\tb", 2}, {"no tab", 1},
        {"\t", 1},   {"\t\t", 2},
        {"", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(fieldCount(c.text), c.count);
    }
}

TEST(ReceivedEntryTest, MarksAnEntrySeen) {
    // The first character is replaced whatever it was, so marking twice changes nothing. An empty
    // text has no flag to replace and stays empty.
    const struct {
        QString entry;
        QString seen;
    } cases[] = {
        {"0abc\t", "1abc\t"}, {"1abc\t", "1abc\t"}, {"xabc", "1abc"}, {"0", "1"}, {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        EXPECT_EQ(markedSeen(c.entry), c.seen);
    }
}

TEST(ReceivedEntryTest, BuildsANewEntry) {
    // Seconds are dropped: 00:00:59 gives 0000 and "00-00". A tab in the subject is kept as it is
    // and so splits it into a further field. The year 999 is padded to 0999, which keeps the sort
    // key's date at one width.
    const struct {
        QDateTime date;
        QString sender;
        QString subject;
        QChar dateSeparator;
        QChar timeSeparator;
        QString entry;
    } cases[] = {
        {QDateTime(QDate(2005, 1, 31), QTime(14, 5)), "S", "[T] T", '/', ':',
         "0200501311405S\tS\t31/01/2005 14:05\t[T] T\t"},
        {QDateTime(QDate(2024, 12, 3), QTime(0, 0, 59)), "Bob <b@x>", "[T] a\tb", '.', '-',
         "0202412030000Bob <b@x>\tBob <b@x>\t03.12.2024 00-00\t[T] a\tb\t"},
        {QDateTime(QDate(999, 7, 4), QTime(9, 9)), "", "[T]", '/', ':',
         "0099907040909\t\t04/07/0999 09:09\t[T]\t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        EXPECT_EQ(makeReceivedEntry(c.date, c.sender, c.subject, c.dateSeparator, c.timeSeparator),
                  c.entry);
    }
    // Without separators given, the system's.
    EXPECT_EQ(
        entryField(makeReceivedEntry(QDateTime(QDate(2005, 1, 31), QTime(14, 5)), "S", "T"), 2),
        QStringLiteral("31") + systemDateSeparator() + QStringLiteral("01") +
            systemDateSeparator() + QStringLiteral("2005 14") + systemTimeSeparator() +
            QStringLiteral("05"));
}

TEST(ReceivedEntryTest, TakesTheSeparatorsOfTheSystemFormats) {
    // Letters, quoted text and spaces are passed over, so "'le' d/M/yy" gives "/". Where nothing
    // else is left, as in "yyyyMMdd" or "d MMM yyyy", the fallback given by the caller, here "#",
    // is returned.
    const struct {
        const char* format;
        QChar separator;
    } cases[] = {
        {"dd/MM/yyyy", '/'}, {"dd.MM.yy", '.'}, {"yyyy-MM-dd", '-'},  {"d. M. yyyy", '.'},
        {"HH:mm", ':'},      {"h.mm AP", '.'},  {"'le' d/M/yy", '/'}, {"yyyyMMdd", '#'},
        {"d MMM yyyy", '#'}, {"", '#'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(formatSeparator(QString::fromUtf8(c.format), QLatin1Char('#')), c.separator);
    }
}

}  // namespace

namespace {

// What a screen reader says of a row: what the row shows, never the flag and sort key.
TEST(ReceivedEntryTest, SpeaksWhatTheRowShows) {
    // Flag 0 adds "new" at the end and flag 1 adds nothing. Without a tab the text has no fields,
    // so "0 plain text" keeps its 0 and is not called new.
    const struct {
        const char* name;
        QString entry;
        QString spoken;
    } cases[] = {
        {"seen", "1" + kEntry.mid(1), "S, 31/01/2005 14:05, [T] hi"},
        {"new, in bold", kEntry, "S, 31/01/2005 14:05, [T] hi, new"},
        {"a further field", "1k\tS\td\tsub\tject\t", "S, d, sub, ject"},
        {"an empty field left out", "1k\t\td\t[T] x\t", "d, [T] x"},
        {"no tab: the text itself", "0 plain text", "0 plain text"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(spokenEntry(c.entry), c.spoken);
    }
}

}  // namespace
