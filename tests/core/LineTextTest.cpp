#include <gtest/gtest.h>

#include "core/LineText.h"

namespace {

TEST(LineTextTest, ReadsLinesWhateverTheirEnds) {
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
        // Only a NUL leaves anything unread.
        EXPECT_EQ(unreadLineTextPart(c.bytes).isEmpty(), !c.bytes.contains('\0'));
    }
    EXPECT_EQ(unreadLineTextPart(QByteArrayLiteral("a@x\r\nb@\0x\r\n")),
              QStringLiteral("a NUL byte at byte 7 ends the text; the 4 bytes from there on were "
                             "not read"));
}

TEST(LineTextTest, WritesCrLfAfterEveryLine) {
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
        EXPECT_EQ(readLineText(c.bytes), c.lines);
    }
}

}  // namespace
