/*
 * Runs readTreeText and writeTreeText over tables of cases whose trees are built with nested
 * node() calls. A read is judged by its tree, flattened to a string by shape(), and by its error
 * text; a row with both roots and an error shows that the nodes read before the fault are kept. A
 * write is judged byte for byte, and the same expected bytes are then read back, which holds the
 * two functions to one format.
 */
#include <gtest/gtest.h>

#include "core/TreeText.h"

namespace {

TextNode node(const QString& text, const QList<TextNode>& children = {}) {
    return TextNode{text, children};
}

// The tree as one readable text: every node's text quoted, its children in brackets after it.
std::string shape(const QList<TextNode>& nodes) {
    std::string out;
    for (const TextNode& n : nodes) {
        // The quotes keep a node with empty text visible and show trailing blanks. A group g with
        // the child a@x gives "g"["a@x" ] and a final space, since a space follows each node,
        // inside brackets too.
        out += "\"" + n.text.toStdString() + "\"";
        if (!n.children.isEmpty()) out += "[" + shape(n.children) + "]";
        out += " ";
    }
    return out;
}

TEST(TreeTextTest, ReadsLevelsFromLeadingTabsAndBlanks) {
    // In the NUL row QByteArrayLiteral keeps the bytes behind the NUL, where a plain literal would
    // be cut at it. The bytes g, CR, LF, tab and a take offsets 0 to 4, so the NUL is byte 5 of 12
    // and 7 bytes stay unread.
    const struct {
        const char* name;
        QByteArray bytes;
        QList<TextNode> roots;
        QString error;
    } cases[] = {
        {"zero bytes", "", {}, {}},
        {"groups and addresses",
         "friends\r\n\ta@x\r\n\tb@x\r\nwork\r\n\tc@x\r\n",
         {node("friends", {node("a@x"), node("b@x")}), node("work", {node("c@x")})},
         {}},
        {"LF only and no final break", "g\n\ta@x", {node("g", {node("a@x")})}, {}},
        {"first line top-level whatever its level",
         "\t\tg\r\n\ta@x\r\n",
         {node("g", {node("a@x")})},
         {}},
        {"blanks and tabs in any mix, each one level",
         "g\r\n a\r\n\t b\r\n \t\tc\r\n",
         {node("g", {node("a", {node("b", {node("c")})})})},
         {}},
        {"back up several levels",
         "g\r\n\ta\r\n\t\tb\r\nh\r\n",
         {node("g", {node("a", {node("b")})}), node("h")},
         {}},
        {"back up to a middle level",
         "g\r\n\ta\r\n\t\tb\r\n\tc\r\n",
         {node("g", {node("a", {node("b")}), node("c")})},
         {}},
        {"trailing blanks kept", "g \t\r\n\ta@x  \r\n", {node("g \t", {node("a@x  ")})}, {}},
        {"empty line is an empty group",
         "g\r\n\ta@x\r\n\r\n\tb@x\r\n",
         {node("g", {node("a@x")}), node("", {node("b@x")})},
         {}},
        {"jump of two levels stops, nodes before it kept",
         "g\r\n\ta@x\r\nh\r\n\t\tdeep\r\nlost\r\n",
         {node("g", {node("a@x")}), node("h")},
         QStringLiteral("Invalid level 2 for \"deep\"")},
        {"jump counted from the node before",
         "g\r\n\ta\r\n\t\t\t\tdeep\r\n",
         {node("g", {node("a")})},
         QStringLiteral("Invalid level 4 for \"deep\"")},
        {"NUL ends the text, which is then not fully read",
         QByteArrayLiteral("g\r\n\ta\0\r\n\tb\r\n"),
         {node("g", {node("a")})},
         QStringLiteral("a NUL byte at byte 5 ends the text; the 7 bytes from there on were not "
                        "read")},
        {"Windows-1252 of an older installation",
         "caf\xE9\r\n\tr\xE9@x\r\n",
         {node(QStringLiteral("café"), {node(QStringLiteral("ré@x"))})},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TreeTextResult result = readTreeText(c.bytes);
        // Comparing strings makes a failure print both trees in readable form.
        EXPECT_EQ(shape(result.roots), shape(c.roots));
        EXPECT_EQ(result.error, c.error);
    }
}

TEST(TreeTextTest, WritesTabsByDepthAndCrLf) {
    const struct {
        const char* name;
        QList<TextNode> roots;
        QByteArray bytes;
    } cases[] = {
        {"empty tree", {}, ""},
        {"group without addresses", {node("g")}, "g\r\n"},
        {"file order, depth first",
         {node("zoo", {node("b@x"), node("a@x")}), node("abc", {node("c@x")})},
         "zoo\r\n\tb@x\r\n\ta@x\r\nabc\r\n\tc@x\r\n"},
        {"deeper levels",
         {node("g", {node("a", {node("b")})}), node("")},
         "g\r\n\ta\r\n\t\tb\r\n\r\n"},
        {"UTF-8", {node(QStringLiteral("café"))}, "caf\xC3\xA9\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writeTreeText(c.roots), c.bytes);
        // Reads the expected bytes, not the writer's output, so a writing fault does not also fail
        // the checks below.
        const TreeTextResult back = readTreeText(c.bytes);
        EXPECT_EQ(shape(back.roots), shape(c.roots));
        EXPECT_TRUE(back.error.isEmpty());
    }
}

}  // namespace
