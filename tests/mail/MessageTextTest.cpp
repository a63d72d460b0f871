/*
 * Checks how an outgoing message becomes the list of byte lines to send. The first tests take the
 * building blocks one at a time: splitting typed addresses, choosing a header language, encoding
 * words, formatting addresses and folding long lines. The MessageText tests then run the whole
 * path, starting from the sample message of velkin() with some fields changed and a fixed sending
 * time, so that the complete output can be compared. In that output the first empty line separates
 * the headers from the body, and several tests search for it to look at one side only.
 */
#include <gtest/gtest.h>

#include "mail/HeaderEncoding.h"
#include "mail/HeaderReading.h"
#include "mail/MessageText.h"

namespace {

// Lets the expected lines be written as ordinary text; messageText returns bytes, so each line is
// converted to UTF-8 before the comparison.
QList<QByteArray> bytesList(const QStringList& lines) {
    QList<QByteArray> out;
    for (const QString& line : lines) out.append(line.toUtf8());
    return out;
}

// Tue, 5 Mar 2024 14:07:09 in Paris (winter time).
SendingTime fixedTime(int offsetSeconds = 3600) {
    // The clock time is written out as given and the offset is only printed behind it:
    // fixedTime(0) yields "14:07:09 +0000", with no hour moved.
    return {QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)), offsetSeconds};
}

// The sample message the MessageText tests start from. It leaves the priority at its default,
// which shows up as "X-Priority: 3", and has no blind-copy recipients.
OutgoingMessage velkin() {
    OutgoingMessage message;
    message.sender = {QStringLiteral("Alice"), QStringLiteral("alice@velkin.test")};
    message.charsetName = QStringLiteral("US-ASCII");
    message.to = {{QString(), QStringLiteral("bob@velkin.test")}};
    message.subject = QStringLiteral("[T] hello");
    message.body = {QStringLiteral("line one"), QStringLiteral("line two")};
    message.mailAgent = QStringLiteral("Velkin 1.0");
    return message;
}

}  // namespace

TEST(AddressItemFromText, SplitsTypedRecipients) {
    struct Case {
        QString text;
        AddressItem expected;
    };
    const Case cases[] = {
        {"Bob Smith <bob@x.test>", {"Bob Smith", "bob@x.test"}},
        {"  Bob  <  bob@x.test  >", {"Bob", "bob@x.test"}},
        {"bob@x.test (Bob Smith)", {"Bob Smith", "bob@x.test"}},
        {"bob@x.test", {"", "bob@x.test"}},
        {"\"Bob\" <bob@x.test>", {"Bob", "bob@x.test"}},
        {"'\"Bob\"' <bob@x.test>", {"Bob", "bob@x.test"}},
        {"\"Bob' <bob@x.test>", {"\"Bob'", "bob@x.test"}},
        {"\" <bob@x.test>", {"\"", "bob@x.test"}},
        {"bob@x.test>", {"", ""}},  // ends with ">" but has no "<"
        {"bob@x.test)", {"", ""}},  // ends with ")" but has no "("
        {"A <b <c@x.test>", {"A", "b <c@x.test"}},
        {"", {"", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(addressItemFromText(c.text), c.expected) << c.text.toStdString();
}

TEST(SenderDisplayText, NameAndAddressOrAddressAlone) {
    struct Case {
        AddressItem item;
        QString expected;
    };
    // A name equal to the address apart from case adds nothing and is dropped. An empty address
    // still gets its angle brackets, so the name remains recognisable as a name.
    const Case cases[] = {
        {{"Bob", "bob@x.test"}, "Bob <bob@x.test>"},
        {{"", "bob@x.test"}, "bob@x.test"},
        {{"BOB@X.TEST", "bob@x.test"}, "bob@x.test"},
        {{"Bob", ""}, "Bob <>"},
    };
    for (const Case& c : cases) EXPECT_EQ(senderDisplayText(c.item), c.expected);
}

TEST(HeaderLanguage, FollowsTheLocaleLanguage) {
    struct Case {
        QString locale;
        HeaderLanguage expected;
    };
    // For Chinese the region decides between the two scripts; for Japanese and Korean the language
    // is enough, and a suffix such as ".UTF-8" does not matter. The "C" locale and an empty name
    // both fall to Other.
    const Case cases[] = {
        {"zh_CN", HeaderLanguage::ChineseSimplified},
        {"zh_TW", HeaderLanguage::ChineseTraditional},
        {"zh_HK", HeaderLanguage::ChineseTraditional},
        {"ja_JP.UTF-8", HeaderLanguage::Japanese},
        {"ko_KR", HeaderLanguage::Korean},
        {"fr_FR", HeaderLanguage::Other},
        {"C", HeaderLanguage::Other},
        {"", HeaderLanguage::Other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(headerLanguageOf(c.locale), c.expected) << c.locale.toStdString();
}

TEST(EncodeHeaderText, EncodesOnlyTheWordsThatNeedIt) {
    struct Case {
        const char* why;
        QString text;
        HeaderLanguage language;
        QByteArray expected;
    };
    // Neighbouring words that need encoding share one run, while a plain word between them ends
    // it. Inside a run "=", "?" and "_" must be escaped, because in a Q word they start an escape,
    // delimit the fields and stand for a blank. The whole word is encoded, not just the odd
    // character: in "5€" the digit goes into the run too. The charset is chosen from the language,
    // with UTF-8 as the fallback when that charset lacks a character.
    const Case cases[] = {
        {"plain ASCII is copied", "[T] hello world", HeaderLanguage::Other, "[T] hello world"},
        {"one accented word", "[T] café", HeaderLanguage::Other, "[T] =?ISO-8859-1?Q?caf=E9?="},
        {"two accented words make one run with _ for the blank", "[T] élan été",
         HeaderLanguage::Other, "[T] =?ISO-8859-1?Q?=E9lan_=E9t=E9?="},
        {"a plain word between breaks the run", "é and è", HeaderLanguage::Other,
         "=?ISO-8859-1?Q?=E9?= and =?ISO-8859-1?Q?=E8?="},
        {"=, ? and _ are escaped inside a run", "é=?_", HeaderLanguage::Other,
         "=?ISO-8859-1?Q?=E9=3D=3F=5F?="},
        {"a tab between encoded words is escaped", "é\tè", HeaderLanguage::Other,
         "=?ISO-8859-1?Q?=E9=09=E8?="},
        {"beyond ISO-8859-1 the bytes are UTF-8", "prix 5€", HeaderLanguage::Other,
         "prix =?UTF-8?Q?5=E2=82=AC?="},
        {"Korean uses EUC-KR and B", "[T] 한국", HeaderLanguage::Korean,
         "[T] =?EUC-KR?B?x9GxuQ==?="},
        {"simplified Chinese uses GB2312", "中文", HeaderLanguage::ChineseSimplified,
         "=?GB2312?B?1tDOxA==?="},
        {"traditional Chinese uses Big5", "中文", HeaderLanguage::ChineseTraditional,
         "=?Big5?B?pKSk5Q==?="},
        {"Japanese goes through ISO-2022-JP", "日本", HeaderLanguage::Japanese,
         "=?ISO-2022-JP?B?GyRCRnxLXBsoQg==?="},
        {"a character GB2312 lacks falls back to UTF-8", "€", HeaderLanguage::ChineseSimplified,
         "=?UTF-8?B?4oKs?="},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encodeHeaderText(c.text, c.language), c.expected) << c.why;
}

TEST(EncodeHeaderText, SplitsLongRunsIntoWordsOf75Characters) {
    // Each é takes three characters as "=E9", so 40 of them need 120 and cannot fit in one word.
    const QString text = QStringLiteral("[T] ") + QString(40, QChar(0xE9));
    const QByteArray encoded = encodeHeaderText(text, HeaderLanguage::Other);
    // Skips the four characters of "[T] " and cuts at the line feeds. Each piece but the last
    // therefore still ends with a carriage return, and each but the first starts with the tab of
    // the fold.
    const QList<QByteArray> words = encoded.mid(4).split('\n');
    ASSERT_EQ(words.size(), 3);
    EXPECT_TRUE(words[0].endsWith("?=\r"));
    EXPECT_TRUE(words[1].startsWith("\t=?ISO-8859-1?Q?"));
    // The limit of 75 applies to the encoded word itself, so the carriage return and the tab are
    // trimmed before measuring. The frame "=?ISO-8859-1?Q?" and "?=" takes 17 of them, which
    // leaves 58 for text.
    for (const QByteArray& word : words) EXPECT_LE(word.trimmed().size(), 75) << word.constData();
    // 58 characters of text fit in a word: 19 escapes of three.
    EXPECT_EQ(words[0], "=?ISO-8859-1?Q?" + QByteArray("=E9").repeated(19) + "?=\r");
    // Decoding drops the folds between the words, so the original text has to come back without
    // added white space.
    EXPECT_EQ(decodeEncodedWords(encoded), text);
}

TEST(EncodeHeaderText, RoundTripsThroughTheDecoder) {
    const QString texts[] = {
        "[T] Élodie a écrit : « bonjour » à 10 h",
        QString(60, QChar(0x65E5)),  // long Japanese run, split on character boundaries
        "mixed 日本 and ünïcödé € words",
    };
    // Each text is tried with each language, including pairs where the language's charset cannot
    // hold the text. Those have to survive through the UTF-8 fallback.
    const HeaderLanguage languages[] = {HeaderLanguage::Other, HeaderLanguage::Japanese,
                                        HeaderLanguage::Korean, HeaderLanguage::ChineseSimplified};
    for (const QString& text : texts)
        for (const HeaderLanguage language : languages)
            EXPECT_EQ(decodeEncodedWords(encodeHeaderText(text, language)), text)
                << text.toStdString() << " language " << int(language);
}

TEST(FormatAddress, QuotesPlainNamesAndEncodesOthers) {
    struct Case {
        AddressItem item;
        QByteArray expected;
    };
    // A plain name goes into quotes, with a backslash before each quote and backslash of its own.
    // A name with an accent is encoded and not quoted, so a bare comma in it would read as the end
    // of the address; that is why "," and "." become =2C and =2E. Words that need no encoding,
    // such as Dupont, stay readable outside the encoded word.
    const Case cases[] = {
        {{"", "a@x.test"}, "a@x.test"},
        {{"Bob Smith", "a@x.test"}, "\"Bob Smith\" <a@x.test>"},
        {{"Say \"hi\" \\o/", "a@x.test"}, "\"Say \\\"hi\\\" \\\\o/\" <a@x.test>"},
        {{"Zoé", "a@x.test"}, "=?ISO-8859-1?Q?Zo=E9?= <a@x.test>"},
        // With an accent, the address specials are escaped as well.
        {{"Zoé, Inc.", "a@x.test"}, "=?ISO-8859-1?Q?Zo=E9=2C_Inc=2E?= <a@x.test>"},
        {{"Zoé Dupont", "a@x.test"}, "=?ISO-8859-1?Q?Zo=E9?= Dupont <a@x.test>"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatAddress(c.item, HeaderLanguage::Other), c.expected);
}

TEST(FoldHeaderLine, BreaksAtTheLastBlankBefore78) {
    struct Case {
        const char* why;
        QByteArray line;
        QList<QByteArray> expected;
    };
    // After "Subject: [T] ", which is 13 characters, six of these ten-character groups end at
    // column 73 and the seventh would end at 83. The cut therefore falls at the blank after the
    // sixth, and that blank opens the continuation line.
    const QByteArray words = QByteArray("abcdefghi ").repeated(10);  // 100 characters
    const QByteArray longWord(120, 'x');
    // A fold replaces no text: the blank at the cut moves to the start of the next line. A first
    // line of 79 characters stays whole, but a continuation with 78 after its leading blank is cut
    // again. Where no blank is available the line is left too long rather than broken inside a
    // word or a quoted name. In the row with an existing fold the first part is 81 characters, so
    // it is cut before the encoded word, and the line after the fold keeps its tab.
    const Case cases[] = {
        {"79 characters stay whole",
         "Subject: " + QByteArray(70, 'a'),
         {"Subject: " + QByteArray(70, 'a')}},
        {"a long plain subject folds after its last blank within 78",
         "Subject: [T] " + words.trimmed(),
         {"Subject: [T] " + words.left(60).trimmed(), ' ' + words.mid(60).trimmed()}},
        {"a line without a possible break is left long", "X: " + longWord, {"X:", ' ' + longWord}},
        {"no break at all", "X:" + longWord, {"X:" + longWord}},
        {"blanks inside quotes are no breaks",
         "From: \"" + QByteArray(40, 'n') + ' ' + QByteArray(40, 'n') + "\" <a@x.test>",
         {"From:", " \"" + QByteArray(40, 'n') + ' ' + QByteArray(40, 'n') + '"', " <a@x.test>"}},
        {"an existing fold is kept and restarts the count",
         "Subject: [T] =?a?Q?" + QByteArray(60, 'e') + "?=\r\n\t=?a?Q?f?=",
         {"Subject: [T]", " =?a?Q?" + QByteArray(60, 'e') + "?=", "\t=?a?Q?f?="}},
        {"a continuation of exactly 78 characters is cut as well",
         "X: " + QByteArray(70, 'a') + ' ' + QByteArray(40, 'b') + ' ' + QByteArray(37, 'c'),
         {"X: " + QByteArray(70, 'a'), ' ' + QByteArray(40, 'b'), ' ' + QByteArray(37, 'c')}},
        {"a backslash does not keep a quote from closing the stretch",
         "X: \"" + QByteArray(10, 'p') + "\\\" " + QByteArray(40, 'q') + ' ' + QByteArray(40, 'r') +
             '"',
         {"X: \"" + QByteArray(10, 'p') + "\\\" " + QByteArray(40, 'q'),
          ' ' + QByteArray(40, 'r') + '"'}},
        {"trailing blanks never make a white line",
         "X: " + QByteArray(80, 'y') + "      ",
         {"X:", ' ' + QByteArray(80, 'y')}},
    };
    for (const Case& c : cases) EXPECT_EQ(foldHeaderLine(c.line), c.expected) << c.why;
}

TEST(MessageText, AVelkinToOneRecipient) {
    // The complete list is compared, so the order of the headers, the empty line and the body
    // lines is fixed by this test.
    EXPECT_EQ(messageText(velkin(), fixedTime(), HeaderLanguage::Other),
              bytesList({"From: \"Alice\" <alice@velkin.test>", "Subject: [T] hello",
                         "To: bob@velkin.test", "Content-Type: text/plain; charset=\"US-ASCII\"",
                         "Date: Tue, 5 Mar 2024 14:07:09 +0100", "X-Priority: 3",
                         "X-Library: Velkin mail library 1.0", "X-Mailer: Velkin 1.0", "",
                         "line one", "line two"}));
}

TEST(MessageText, OptionalHeadersAndRecipients) {
    OutgoingMessage message = velkin();
    message.priority = Priority::Urgent;
    // Without a mail agent there must be no X-Mailer line, and without a charset name no
    // Content-Type line, rather than lines with an empty value.
    message.mailAgent.clear();
    message.charsetName.clear();
    message.body.clear();
    message.to = {{"Bob", "bob@velkin.test"}, {"", "carol@velkin.test"}};
    // Blind-copy recipients must not show up in the text: the expected list below has no line with
    // this address.
    message.bcc = {{"", "hidden@velkin.test"}};
    EXPECT_EQ(messageText(message, fixedTime(0), HeaderLanguage::Other),
              bytesList({"From: \"Alice\" <alice@velkin.test>", "Subject: [T] hello",
                         "To: \"Bob\" <bob@velkin.test>, carol@velkin.test",
                         "Date: Tue, 5 Mar 2024 14:07:09 +0000", "X-Priority: 1",
                         "X-Library: Velkin mail library 1.0", ""}));
}

TEST(MessageText, DateCarriesTheOffsetInForce) {
    struct Case {
        SendingTime when;
        QByteArray expected;
    };
    // The sign covers hours and minutes together: -(3 * 3600 + 1800) is -12600 seconds and prints
    // as -0330. The day of the month gets no leading zero, while hours, minutes and seconds do.
    const Case cases[] = {
        {{QDateTime(QDate(2024, 7, 1), QTime(9, 5, 3)), 7200},
         "Date: Mon, 1 Jul 2024 09:05:03 +0200"},
        {{QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)), -(3 * 3600 + 1800)},
         "Date: Sun, 31 Dec 2023 23:59:59 -0330"},
        {{QDateTime(QDate(2024, 2, 29), QTime(0, 0, 0)), 0},
         "Date: Thu, 29 Feb 2024 00:00:00 +0000"},
    };
    for (const Case& c : cases) {
        const QList<QByteArray> lines = messageText(velkin(), c.when, HeaderLanguage::Other);
        EXPECT_TRUE(lines.contains(c.expected)) << c.expected.constData();
    }
}

TEST(MessageText, LongAccentedSubjectFoldsIntoWordsAndKeepsLaterHeaders) {
    OutgoingMessage message = velkin();
    // One run of 61 characters: 60 escapes of three and a "_" make 181, which needs at least four
    // encoded words at 58 each.
    message.subject = QStringLiteral("[T] ") + QString(30, QChar(0xE9)) + QStringLiteral(" ") +
                      QString(30, QChar(0xE8));
    const QList<QByteArray> lines = messageText(message, fixedTime(), HeaderLanguage::Other);
    ASSERT_GE(lines.size(), 4);
    // The first encoded word does not fit behind "Subject: [T]" and moves to a line of its own.
    // That fold starts with a blank, whereas the folds made between encoded words start with a
    // tab.
    EXPECT_EQ(lines[1], "Subject: [T]");
    EXPECT_TRUE(lines[2].startsWith(" =?ISO-8859-1?Q?=E9")) << lines[2].constData();
    EXPECT_TRUE(lines[3].startsWith("\t=?ISO-8859-1?Q?")) << lines[3].constData();
    const qsizetype empty = lines.indexOf(QByteArray());
    // Only the header lines are measured, up to the first empty line. 79 is the longest line that
    // folding leaves whole.
    for (qsizetype i = 0; i < empty; ++i) {
        EXPECT_LE(lines[i].size(), 79) << lines[i].constData();
        EXPECT_FALSE(lines[i].trimmed().isEmpty());
    }
    EXPECT_TRUE(lines.contains("To: bob@velkin.test"));
    EXPECT_TRUE(lines.contains("Date: Tue, 5 Mar 2024 14:07:09 +0100"));
}

TEST(MessageText, LineBreaksInTypedTextCannotAddHeaders) {
    OutgoingMessage message = velkin();
    // Each line-break character becomes one blank, so "\r\n" leaves two and the four in the mail
    // agent leave four. The text after a break stays, but as part of the same header line.
    message.subject = QStringLiteral("[T] hi\r\nBcc: evil@x.test");
    message.sender.name = QStringLiteral("Alice\r\nRCPT to:<evil@x.test>");
    message.to = {{"Bob\nX-Evil: 1", "bob@velkin.test"}};
    message.mailAgent = QStringLiteral("agent\r\n\r\nbody");
    const QList<QByteArray> lines = messageText(message, fixedTime(), HeaderLanguage::Other);
    // If the breaks in the mail agent got through, the first empty line would lie inside that
    // header and the rest of its text would count as body.
    const qsizetype empty = lines.indexOf(QByteArray());
    EXPECT_EQ(
        lines.mid(0, empty),
        bytesList({"From: \"Alice  RCPT to:<evil@x.test>\" <alice@velkin.test>",
                   "Subject: [T] hi  Bcc: evil@x.test", "To: \"Bob X-Evil: 1\" <bob@velkin.test>",
                   "Content-Type: text/plain; charset=\"US-ASCII\"",
                   "Date: Tue, 5 Mar 2024 14:07:09 +0100", "X-Priority: 3",
                   "X-Library: Velkin mail library 1.0", "X-Mailer: agent    body"}));
}

TEST(MessageText, BodyLinesAreSplitAtLineBreaksAndSentAsUtf8) {
    OutgoingMessage message = velkin();
    // One body entry may hold several lines. The lone "." has to come out as it stands:
    // messageText does not double it, although SMTP reads such a line as the end of the message.
    message.body = {QStringLiteral("one\r\n.\r\ntwo"), QStringLiteral("café")};
    const QList<QByteArray> lines = messageText(message, fixedTime(), HeaderLanguage::Other);
    EXPECT_EQ(lines.mid(lines.indexOf(QByteArray()) + 1),
              QList<QByteArray>({"one", ".", "two", "caf\xc3\xa9"}));
}
