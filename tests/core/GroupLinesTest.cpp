/*
 * Checks the steps between text typed in a group editor and the tree stored in the groups file.
 * Text is split into lines, address lines are filtered with a count of those dropped, and a name
 * with its addresses becomes one tree node. The node tests go on through writing and reading the
 * tree text, since that format marks levels with leading tabs.
 */
#include <gtest/gtest.h>

#include "core/GroupLines.h"
#include "core/TreeText.h"
#include "tests/core/TextNodePrinter.h"

namespace {

TEST(TextLines, AFinalLineEndAddsNoLine) {
    struct Case {
        QString text;
        QStringList lines;
    };
    // A line end closes a line and does not open another: "a@x\n" is one line, while "a@x\n\n" has
    // a second, empty one. Blanks are left alone at this step.
    const QList<Case> cases = {
        {"", {}},
        {"\n", {""}},
        {"a@x", {"a@x"}},
        {"a@x\n", {"a@x"}},
        {"a@x\n\n", {"a@x", ""}},
        {"a@x\n\nb@x", {"a@x", "", "b@x"}},
        {"  a@x \t", {"  a@x \t"}},
    };
    for (const Case& c : cases) EXPECT_EQ(textLines(c.text), c.lines) << c.text.toStdString();
}

TEST(CleanGroupLines, RemovesRepeatsEmptyAndAtSignLessLines) {
    struct Case {
        const char* what;
        QStringList typed;
        bool allowDuplicates;
        QStringList kept;
        int removed;
    };
    // Leading blanks go before lines are compared, so " a@x" and "\ta@x" both repeat "a@x" and
    // count as 2 removed. Trailing blanks stay and keep "a@x " apart from "a@x". Allowing
    // duplicates lifts the repeat rule alone; lines that are empty or lack an at sign still go.
    const QList<Case> cases = {
        {"nothing typed", {}, false, {}, 0},
        {"clean lines keep their order", {"b@x", "a@x"}, false, {"b@x", "a@x"}, 0},
        {"a line three times stays once, first place",
         {"a@x", "b@x", "a@x", "c@x", "a@x"},
         false,
         {"a@x", "b@x", "c@x"},
         2},
        {"case makes different lines, leading blanks do not",
         {"a@x", "A@x", " a@x", "\ta@x"},
         false,
         {"a@x", "A@x"},
         2},
        {"a line of blanks is empty", {"a@x", " \t "}, false, {"a@x"}, 1},
        {"duplicates allowed: repeats stay", {"a@x", "a@x"}, true, {"a@x", "a@x"}, 0},
        {"duplicates allowed: invalid lines still go",
         {"a@x", "", "plain", "a@x"},
         true,
         {"a@x", "a@x"},
         2},
        {"empty line between two addresses", {"a@x", "", "b@x"}, false, {"a@x", "b@x"}, 1},
        {"a lone at sign stays", {"@"}, false, {"@"}, 0},
        {"every line invalid", {"one", "", "two"}, false, {}, 3},
        {"a repeated invalid line counts each time", {"x", "x"}, false, {}, 2},
        {"trailing blanks stay, leading ones go", {" a@x ", "\ta@x"}, false, {"a@x ", "a@x"}, 0},
    };
    for (const Case& c : cases) {
        const CleanedGroupLines result = cleanGroupLines(c.typed, c.allowDuplicates);
        EXPECT_EQ(result.lines, c.kept) << c.what;
        EXPECT_EQ(result.removed, c.removed) << c.what;
    }
}

TEST(GroupFromEditor, LeadingTabsAndBlanksGoSoTheFileReadsBackTheSameTree) {
    struct Case {
        QString name;
        QString addresses;
        TextNode group;
    };
    // A leading tab left in a name or address would be read as a deeper level, hence "\t\td@x"
    // must become "d@x". Empty lines are kept here as empty children.
    const QList<Case> cases = {
        {"Friends", "b@x\na@x\n", {"Friends", {{"b@x", {}}, {"a@x", {}}}}},
        {"\t Team ", " \tc@x\n\t\td@x", {"Team ", {{"c@x", {}}, {"d@x", {}}}}},
        {"   ", "", {"", {}}},
        {"Inner blanks stay", "a @ x\n", {"Inner blanks stay", {{"a @ x", {}}}}},
        {"Empty line kept",
         "a@x\n\nb@x",
         {"Empty line kept", {{"a@x", {}}, {"", {}}, {"b@x", {}}}}},
    };
    for (const Case& c : cases) {
        const TextNode group = groupFromEditor(c.name, c.addresses);
        EXPECT_EQ(group, c.group) << c.name.toStdString();
        // Writing the group twice also proves that its last line does not swallow the group that
        // follows, even with an empty name.
        const TreeTextResult readBack = readTreeText(writeTreeText({group, group}));
        EXPECT_TRUE(readBack.error.isEmpty()) << readBack.error.toStdString();
        EXPECT_EQ(readBack.roots, (QList<TextNode>{group, group})) << c.name.toStdString();
    }
}

}  // namespace
