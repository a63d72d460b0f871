/*
 * Table-driven checks of how raw header lines become a subject, a sender and a local date.
 * headerValue finds one header and joins its folded lines, decodeEncodedWords turns encoded words
 * into text, and readDate turns a Date value into a date-time at a given offset.
 * deriveHeaderFields is then run on whole header lists, where these steps show together. Input
 * that cannot be read is expected to give a fallback value or to stay as it stands; the tables
 * list no error for it.
 */
#include <gtest/gtest.h>

#include "mail/HeaderReading.h"

namespace {

constexpr int kParis = 3600;  // one hour east of UTC

// Builds an expected value at a fixed offset from UTC, so the results do not depend on the time
// zone of the machine that runs the tests.
QDateTime local(int y, int mo, int d, int h, int mi, int s, int offset = kParis) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::OffsetFromUTC, offset);
}

}  // namespace

TEST(HeaderValue, JoinsContinuationLines) {
    // A line that starts with a blank or a tab continues the header above it. "subject:   first
    // part" loses the blanks after the colon but keeps the two inside the text, and each
    // continuation is joined with one blank in place of its own indent.
    const QList<QByteArray> lines = {
        "Received: from a", "\tby b",    "subject:   first  part",
        "   second",        "\t\tthird", "X-Empty:",
        "X-Ends: a ",       " b",        "Subject: not this one",
        "From:x@y",         "",          " z",
    };
    struct Case {
        QByteArray name;
        QByteArray value;
    };
    const Case cases[] = {
        {"Subject", "first  part second third"},  // the first match wins, case ignored
        {"RECEIVED", "from a by b"},
        {"X-Ends", "a b"},  // no second blank when the value already ends with one
        {"X-Empty", ""},
        {"From", "x@y"},  // an empty line ends the continuation
        {"Missing", ""},
        {"Subject ", ""},  // the name is the text before the colon, exactly
    };
    for (const Case& c : cases)
        EXPECT_EQ(headerValue(lines, c.name), c.value) << c.name.constData();
}

TEST(DecodeEncodedWords, DecodesQAndBWordsOfKnownCharsets) {
    struct Case {
        const char* why;
        QByteArray value;
        QString text;
    };
    // In a Q word "=E9" is one byte in hex and "_" is a blank. The bytes of neighbouring words
    // have to be joined before the charset is applied: E2 82 in one word and AC in the next are no
    // valid UTF-8 apart, but together they are the euro sign. Bytes outside words are read as
    // UTF-8 when they are valid as such and as Latin-1 otherwise, as the last two rows show.
    const Case cases[] = {
        {"plain text stays", "[T] hello", "[T] hello"},
        {"Q word after the mark", "[T] =?ISO-8859-1?Q?caf=E9_cr=E8me?=", "[T] café crème"},
        {"lower-case letter and charset", "=?iso-8859-1?q?=e9t=E9?=", "été"},
        // "w6l0w6k=" is "été" in UTF-8
        {"B word", "=?UTF-8?B?w6l0w6k=?=", "été"},
        {"white space between two words is dropped",
         "=?ISO-8859-1?Q?a?= \t =?ISO-8859-1?Q?b?=", "ab"},
        {"white space next to plain text stays", "x =?ISO-8859-1?Q?a?= y", "x a y"},
        // "4oKs" is the euro sign in UTF-8, split between two words
        {"a character split between words comes out whole",
         "=?UTF-8?Q?=E2=82?= =?UTF-8?Q?=AC?=", "€"},
        {"ISO-2022-JP", "=?ISO-2022-JP?B?GyRCRnxLXBsoQg==?=", "日本"},
        {"RFC 2231 language suffix", "=?ISO-8859-1*fr?Q?=E9?=", "é"},
        {"unknown charset stays as it stands",
         "=?X-NOPE?Q?abc?= =?ISO-8859-1?Q?=E9?=", "=?X-NOPE?Q?abc?= é"},
        {"= without hex digits stands for itself", "=?ISO-8859-1?Q?a=ZZb=4?=", "a=ZZb=4"},
        {"an unterminated word stays", "=?ISO-8859-1?Q?abc", "=?ISO-8859-1?Q?abc"},
        {"bad base64 stays", "=?UTF-8?B?@@@@?=", "=?UTF-8?B?@@@@?="},
        {"padding gives no bytes, however wrong", "=?ISO-8859-1?B?Y2Fm6Q=?=", "café"},
        {"padding left out", "=?ISO-8859-1?B?Y2Fm6Q?=", "café"},
        {"empty charset stays", "=??Q?a?=", "=??Q?a?="},
        {"a word with a blank inside is no word", "=?ISO-8859-1?Q?a b?=", "=?ISO-8859-1?Q?a b?="},
        {"a word with a question mark inside is no word",
         "=?ISO-8859-1?Q?a?b?=", "=?ISO-8859-1?Q?a?b?="},
        {"a word right after false starts", "=?a?Q? =?x =?ISO-8859-1?Q?=E9?=", "=?a?Q? =?x é"},
        {"a false start inside a charset name", "=?=?ISO-8859-1?Q?=E9?=", "=?é"},
        {"raw UTF-8 outside words", "caf\xc3\xa9", "café"},
        {"raw Latin-1 outside words", "caf\xe9", "café"},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeEncodedWords(c.value), c.text) << c.why;
}

TEST(ReadDate, ReadsIntoLocalTime) {
    struct Case {
        QByteArray value;
        QDateTime expected;
    };
    const QDateTime zero = local(1899, 12, 30, 1, 0, 0);  // the date-time zero plus one hour
    // The zone is subtracted and the local hour added: 14:07:09 -0500 is 19:07:09 UTC, hence
    // 20:07:09. A zone name or a malformed offset counts as zero, so 10:00:00 EST becomes
    // 11:00:00. An unreadable day reads as 1 and an unreadable year as 1900, while a bad month,
    // date or time falls back to the date-time zero. The row with a zero byte passes its length,
    // 29, because the text would otherwise end at that byte.
    const Case cases[] = {
        {"Tue, 5 Mar 2024 14:07:09 +0100", local(2024, 3, 5, 14, 7, 9)},
        {"Tue, 5 Mar 2024 14:07:09 -0500", local(2024, 3, 5, 20, 7, 9)},
        {"Tue,  5 Mar 2024 14:07:09 +0100", local(2024, 3, 5, 14, 7, 9)},
        {"  tue, 5 mar 2024 14:07:09 +0100\r\n", local(2024, 3, 5, 14, 7, 9)},
        {"5 Mar 2024 14:07:09 +0130 (CET)", local(2024, 3, 5, 13, 37, 9)},
        {"Fri, 5 Mar 99 10:00:00 +0000", local(1999, 3, 5, 11, 0, 0)},
        {"5 Mar 03 10:00:00 GMT", local(2003, 3, 5, 11, 0, 0)},
        {"5 Mar 80 10:00:00 EST", local(1980, 3, 5, 11, 0, 0)},
        {"31 Dec 2023 23:30:00 +0000", local(2024, 1, 1, 0, 30, 0)},
        {"5 Mar 2024 14:07 +0100", local(2024, 3, 5, 14, 7, 0)},
        {"5 Mar 2024", local(2024, 3, 5, 1, 0, 0)},
        {"5 Mar 2024 12:00:00 +01x0", local(2024, 3, 5, 13, 0, 0)},
        {"x Mar 2024 12:00:00 +0100", local(2024, 3, 1, 12, 0, 0)},
        {"5 Mar yy 12:00:00 +0100", local(1900, 3, 5, 12, 0, 0)},
        {"Tue, 5 March 2024 14:07:09 +0100", zero},
        {"Tue, 31 Feb 2024 14:07:09 +0500", zero},  // invalid date: the zone is not read
        {"a Mar 810020090", zero},                  // a year past 9999 is no calendar date
        {"Tue, 5 Mar 2024 24:00:00 +0100", local(1899, 12, 30, 0, 0, 0)},  // zone still read
        {"Tue, 5 Mar 2024 12:60:00 -0100", local(1899, 12, 30, 2, 0, 0)},
        {"", zero},
        {" \t\x01 ", zero},
        {QByteArray("\xff\x00:::: +++++ 99999999999 :: \x01", 29), zero},
        {"Tue,", zero},
    };
    for (const Case& c : cases) {
        const QDateTime read = readDate(c.value, kParis);
        // Date, time and offset are compared one by one because QDateTime's own equality compares
        // instants, and would accept the right moment at a wrong offset.
        EXPECT_EQ(read.date(), c.expected.date()) << c.value.constData();
        EXPECT_EQ(read.time(), c.expected.time()) << c.value.constData();
        EXPECT_EQ(read.offsetFromUtc(), kParis) << c.value.constData();
    }
}

TEST(ReadDate, AddsTheLocalOffsetInForce) {
    // Summer time in Paris: two hours east.
    const QDateTime read = readDate("Mon, 1 Jul 2024 08:00:00 +0000", 7200);
    EXPECT_EQ(read.time(), QTime(10, 0));
    // Converting back to UTC has to give 08:00 again, which shows that the offset is attached to
    // the result and not just added to the clock time.
    EXPECT_EQ(read.toUTC().time(), QTime(8, 0));
}

TEST(DeriveHeaderFields, SubjectSenderAndDate) {
    // The subject is folded between two encoded words, so the white space of the fold is dropped.
    // The blank before "bien" comes from the "_" that opens the second word.
    const QList<QByteArray> lines = {
        "Return-Path: <x@y>",
        "Subject: [T] =?ISO-8859-1?Q?=E7a_va?=",
        " =?ISO-8859-1?Q?_bien?=",
        "From: =?ISO-8859-1?Q?Zo=E9?= <zoe@velkin.test>",
        "Date: Tue, 5 Mar 2024 14:07:09 +0100",
    };
    const HeaderFields fields = deriveHeaderFields(lines, kParis);
    EXPECT_EQ(fields.subject, QStringLiteral("[T] ça va bien"));
    EXPECT_EQ(fields.from, (AddressItem{QStringLiteral("Zoé"), QStringLiteral("zoe@velkin.test")}));
    EXPECT_EQ(senderDisplayText(fields.from), QStringLiteral("Zoé <zoe@velkin.test>"));
    EXPECT_EQ(fields.date.time(), QTime(14, 7, 9));
}

TEST(DeriveHeaderFields, SendersAndHostileValues) {
    struct Case {
        QList<QByteArray> lines;
        QString subject;
        QString sender;  // display text
    };
    // A display name that repeats the address, whatever its case, is left out of the display text.
    // Carriage return and line feed each become one blank, which is why "a=0D=0Ab" ends up with
    // two.
    const Case cases[] = {
        {{"From: bob@x.test"}, "", "bob@x.test"},
        {{"From: \"BOB@X.TEST\" <bob@x.test>"}, "", "bob@x.test"},
        {{"From: bob@x.test (Bob)"}, "", "Bob <bob@x.test>"},
        // Decoded line breaks would split the received list's lines; a tab opens one more column.
        {{"Subject: =?ISO-8859-1?Q?a=0D=0Ab=09c?=", "From: =?ISO-8859-1?Q?E=0Av?= <e@x.test>"},
         "a  b\tc",
         "E v <e@x.test>"},
        {{}, "", ""},
    };
    for (const Case& c : cases) {
        const HeaderFields fields = deriveHeaderFields(c.lines, kParis);
        EXPECT_EQ(fields.subject, c.subject);
        EXPECT_EQ(senderDisplayText(fields.from), c.sender);
        // No row has a Date line, so the date-time zero is expected; the added hour does not leave
        // that day.
        EXPECT_EQ(fields.date.date(), QDate(1899, 12, 30));
    }
}
