/*
 * Checks the two forms in which lists are stored: binary records of a check mark, a length and a
 * text, and plain lines. Readers are fed bytes made by hand, damaged ones included; writers are
 * compared byte for byte. record() builds its bytes apart from the program's writer, so an error
 * shared by writer and reader cannot hide. A run over 100000 rows bounds the time both take.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <cstdio>
#include <ctime>

#include "receiving/ReceivedListFile.h"

namespace {

// One record: check mark, three padding bytes, the length least significant byte first.
QByteArray record(char check, qint32 length, const QByteArray& text) {
    QByteArray bytes(1, check);
    bytes += QByteArray(3, '\0');
    // The length is given apart from the text, so a test can announce a wrong one. The unsigned
    // cast makes -1 four FF bytes; 3 gives 03 00 00 00.
    for (int i = 0; i < 4; ++i) bytes += char((quint32(length) >> (8 * i)) & 0xFF);
    return bytes + text;
}

QByteArray record(char check, const QByteArray& text) {
    return record(check, qint32(text.size()), text);
}

// Puts the rows into one text, so that a failed comparison prints something readable: a checked
// "a" becomes "[x] a|".
std::string shown(const QList<ReceivedRow>& rows) {
    std::string out;
    for (const ReceivedRow& row : rows)
        out += (row.checked ? "[x] " : "[ ] ") + row.text.toStdString() + "|";
    return out;
}

TEST(ReceivedListFileTest, ReadsRecordsSkippingWhatTheFormatDrops) {
    const QByteArray long2000(2000, 'L');
    // After a negative or huge length reading goes on right behind the 8-byte head, so the record
    // "a" that follows is still found. A text cut at a zero byte is still skipped by its full
    // length: "ab", zero, "cd" moves on 5 bytes to "e". Bytes that are not valid UTF-8, such as E9
    // before a space, are read as Windows-1252.
    const struct {
        const char* name;
        QByteArray bytes;
        QList<ReceivedRow> rows;
    } cases[] = {
        {"zero bytes", "", {}},
        {"fewer than 8 bytes", QByteArray(7, '\0'), {}},
        {"two records", record(1, "1a\t") + record(0, "0b\t"), {{"1a\t", true}, {"0b\t", false}}},
        {"padding ignored, any mark byte checks",
         QByteArrayLiteral("\x02\xFF\xFF\xFF\x01\0\0\0x"),
         {{"x", true}}},
        {"empty text", record(0, ""), {{"", false}}},
        {"text cut at its first zero byte",
         record(1, QByteArrayLiteral("ab\0cd")) + record(0, "e"),
         {{"ab", true}, {"e", false}}},
        {"trailing bytes after the last record", record(0, "a") + "xyz", {{"a", false}}},
        {"truncated last record dropped", record(0, "a") + record(1, 10, "short"), {{"a", false}}},
        {"negative length skipped, next head right after it",
         record(1, -1, "") + record(0, "a"),
         {{"a", false}}},
        {"huge length skipped", record(1, 0x7FFFFFFF, "") + record(0, "a"), {{"a", false}}},
        {"several of them in one file",
         record(0, "a") + record(1, 0x7FFFFFFF, "") + record(0, "b\0") + "z",
         {{"a", false}, {"b", false}}},
        {"longer than 1024 bytes read whole", record(0, long2000), {{QString(long2000), false}}},
        {"UTF-8", record(0, "ren\xC3\xA9"), {{QStringLiteral("rené"), false}}},
        {"Windows-1252 of an older installation",
         record(0, "ren\xE9 \x80"),
         {{QStringLiteral("rené €"), false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(readReceivedList(c.bytes)), shown(c.rows));
    }
}

TEST(ReceivedListFileTest, WritesRecordsInRowOrder) {
    const QString long5000(5000, QChar(0xE9));
    // The length counts bytes: one "é" is written as 2. The literals are split before "0b" because
    // "\0" followed by a digit would be read as one octal escape.
    const struct {
        const char* name;
        QList<ReceivedRow> rows;
        QByteArray bytes;
    } cases[] = {
        {"empty list", {}, ""},
        {"rows with marks",
         {{"0b\t", true}, {"1a\t", false}},
         QByteArrayLiteral("\x01\0\0\0\x03\0\0\0"
                           "0b\t"
                           "\0\0\0\0\x03\0\0\0"
                           "1a\t")},
        {"empty text", {{"", false}}, QByteArray(8, '\0')},
        {"UTF-8 length in bytes",
         {{QStringLiteral("é"), false}},
         QByteArrayLiteral("\0\0\0\0\x02\0\0\0\xC3\xA9")},
        {"longer than 1024 characters written whole",
         {{long5000, true}},
         record(1, long5000.toUtf8())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writeReceivedList(c.rows), c.bytes);
        // Reads the expected bytes rather than the writer's output, which holds both directions to
        // the same format.
        EXPECT_EQ(shown(readReceivedList(c.bytes)), shown(c.rows));
    }
}

// CPU time of this thread: unlike the wall clock, it does not grow when other programs load the
// machine.
qint64 threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Whole milliseconds; only the difference between two calls is used.
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

TEST(ReceivedListFileTest, HundredThousandEntriesAreQuick) {
    QList<ReceivedRow> rows;
    // One arg() fills each %1 of the text. Every third row is checked, so both marks occur, and
    // "été" brings in characters of two bytes.
    for (int i = 0; i < 100000; ++i)
        rows.append({QStringLiteral("1200501311405Sender %1 <s%1@x.org>\tSender %1 <s%1@x.org>\t"
                                    "31/01/2005 14:05\t[T] velkin number %1, été\t")
                         .arg(i),
                     i % 3 == 0});
    QElapsedTimer wall;
    wall.start();
    qint64 cpu = threadCpuMs();
    const QByteArray bytes = writeReceivedList(rows);
    const qint64 writeCpuMs = threadCpuMs() - cpu;
    // restart() returns the time so far and starts again from zero, so the later elapsed() covers
    // the reading alone.
    const qint64 writeWallMs = wall.restart();
    cpu = threadCpuMs();
    const QList<ReceivedRow> back = readReceivedList(bytes);
    const qint64 readCpuMs = threadCpuMs() - cpu;
    const qint64 readWallMs = wall.elapsed();
    EXPECT_EQ(back, rows);
    // Done at every start and close of the program; the bound leaves room for slow builds.
    EXPECT_LT(writeCpuMs, 1000);
    EXPECT_LT(readCpuMs, 1000);
    // The wall times are printed but not bounded, since other programs can stretch them.
    std::printf(
        "100000 entries, %lld bytes: written in %lld ms (%lld ms CPU), read in %lld ms "
        "(%lld ms CPU)\n",
        static_cast<long long>(bytes.size()), static_cast<long long>(writeWallMs),
        static_cast<long long>(writeCpuMs), static_cast<long long>(readWallMs),
        static_cast<long long>(readCpuMs));
}

TEST(SavedListTest, ReadsAndWritesLines) {
    // CR LF, LF and a lone CR each end a row, so LF CR makes an empty row between two others. A
    // final break opens no further row, while a second one gives an empty row. What follows a NUL
    // is dropped.
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList rows;
    } cases[] = {
        {"empty file", "", {}},
        {"CR LF", "0a\tA\t\r\n1b\tB\t\r\n", {"0a\tA\t", "1b\tB\t"}},
        {"LF only", "0a\tA\t\n1b\tB\t\n", {"0a\tA\t", "1b\tB\t"}},
        {"no final break", "0a\r\n1b", {"0a", "1b"}},
        {"two final breaks give one empty row", "0a\r\n\r\n", {"0a", ""}},
        {"LF CR gives an empty row between", "0a\n\r1b", {"0a", "", "1b"}},
        {"NUL ends the text",
         QByteArrayLiteral("0a\r\n\0"
                           "1b\r\n"),
         {"0a"}},
        {"Windows-1252 of an older installation", "0caf\xE9\r\n", {QStringLiteral("0café")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readSavedList(c.bytes), c.rows);
    }
    EXPECT_EQ(writeSavedList({}), "");
    // Each row gets its CR LF, the last one too, so an empty row is a bare break and reads back as
    // a row.
    EXPECT_EQ(writeSavedList({"1a\tA\t", "", QStringLiteral("1é")}),
              "1a\tA\t\r\n\r\n1\xC3\xA9\r\n");
}

}  // namespace
