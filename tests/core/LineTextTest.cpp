/*
 * Checks the conversion between file bytes and a list of lines, in both directions, and the
 * message about bytes that were left unread. Reading accepts several line ends and two encodings,
 * while writing has one form: UTF-8 with CR LF after each line. A NUL ends the text, which is why
 * the unread part has a check of its own.
 */
#include <gtest/gtest.h>

#include "core/LineText.h"

namespace {

TEST(LineTextTest, ReadsLinesWhateverTheirEnds) {
    // Rows with a NUL use QByteArrayLiteral, which takes its size from the literal; a plain char
    // pointer would end at the NUL. The encoding is chosen per line: E9 followed by "@" is not
    // valid UTF-8, so that line is read as Windows-1252, while the C3 A9 line after it stays
    // UTF-8.
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"zero bytes", "", {}},
        {"CR LF", "a@x\r\nb@x\r\n", {"a@x", "b@x"}},
        {"LF only", "a@x\nb@x\n", {"a@x", "b@x"}},
        {"CR only", "a@x\rb@x\r", {"a@x", "b@x"}},
        {"no final break", "a@x\r\nb@x", {"a@x", "b@x"}},
        {"LF CR is two breaks", "a@x\n\rb@x", {"a@x", "", "b@x"}},
        {"CR CR is two breaks", "a@x\r\rb@x", {"a@x", "", "b@x"}},
        {"blank line is an empty entry", "a@x\r\n\r\nb@x\r\n", {"a@x", "", "b@x"}},
        {"two final breaks give one empty entry", "a@x\r\n\r\n", {"a@x", ""}},
        {"a lone break", "\r\n", {""}},
        {"blanks and tabs kept", " a@x \t\r\n", {" a@x \t"}},
        {"duplicates kept", "a@x\r\na@x\r\n", {"a@x", "a@x"}},
        {"NUL ends the text", QByteArrayLiteral("a@x\r\nb@\0x\r\nc@x\r\n"), {"a@x", "b@"}},
        {"NUL first", QByteArrayLiteral("\0a@x\r\n"), {}},
        {"UTF-8", "ren\xC3\xA9@x\r\n", {QStringLiteral("rené@x")}},
        {"Windows-1252 of an older installation",
         "ren\xE9@x\r\n\x80\r\n",
         {QStringLiteral("rené@x"), QStringLiteral("€")}},
        {"each line decoded on its own",
         "ren\xE9@x\r\nren\xC3\xA9@x\r\n",
         {QStringLiteral("rené@x"), QStringLiteral("rené@x")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readLineText(c.bytes), c.lines);
    }
}

// Only text after the NUL would be lost by a save of the lines read.
TEST(LineTextTest, TextAfterTheNulIsWhatIsLeftUnread) {
    // In the second row 5 bytes of the first line and "b@" come before the NUL, which puts it at
    // byte 7; NUL, x, CR and LF are the 4 left. When nothing but NULs and breaks follow, no text
    // is lost and the message stays empty.
    const struct {
        const char* name;
        QByteArray bytes;
        QString unread;
    } cases[] = {
        {"no NUL", "a@x\r\nb@x", {}},
        {"text after the NUL", QByteArrayLiteral("a@x\r\nb@\0x\r\n"),
         "a NUL byte at byte 7 ends the text; the 4 bytes from there on were not read"},
        {"NUL first", QByteArrayLiteral("\0a@x\r\n"),
         "a NUL byte at byte 0 ends the text; the 6 bytes from there on were not read"},
        {"a final NUL", QByteArrayLiteral("a@x\r\n\0"), {}},
        {"NULs and breaks only", QByteArrayLiteral("a@x\0\r\n\0\0\n"), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(unreadLineTextPart(c.bytes), c.unread) << c.name;
}

TEST(LineTextTest, WritesCrLfAfterEveryLine) {
    // An empty list and a list of one empty line must stay distinct: zero bytes against a single
    // CR LF.
    const struct {
        QStringList lines;
        QByteArray bytes;
    } cases[] = {
        {{}, ""},
        {{""}, "\r\n"},
        {{"a@x", "b@x"}, "a@x\r\nb@x\r\n"},
        {{"a@x", "", "b@x"}, "a@x\r\n\r\nb@x\r\n"},
        {{QStringLiteral("rené@x")}, "ren\xC3\xA9@x\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        EXPECT_EQ(writeLineText(c.lines), c.bytes);
        // Reading the expected bytes back guards the round trip that loading and saving a file
        // depends on.
        EXPECT_EQ(readLineText(c.bytes), c.lines);
    }
}

}  // namespace
