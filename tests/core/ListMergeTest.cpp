/*
 * Checks the three-way merge that lets two processes change the same list without losing each
 * other's work. The inputs are the list as loaded, the list as edited here and the list now on
 * disk; a function gives the key by which entries are matched. It is tried on plain strings, on
 * groups, and through a real save of the book file.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/BookFile.h"
#include "core/GroupsFile.h"
#include "core/ListMerge.h"
#include "tests/support/QtPrinters.h"

namespace {

// For plain strings the entry is its own key, so an entry can be added or removed but not edited.
QStringList merged(const QStringList& base, const QStringList& mine, const QStringList& disk) {
    return mergedWithDisk(base, mine, disk, [](const QString& item) { return item; });
}

}  // namespace

TEST(ListMerge, ChangesOfBothSidesAreKept) {
    struct Row {
        const char* name;
        QStringList base, mine, disk, expected;
    };
    // Repeats are counted, not collapsed: with a base of two "a" and one "a" here, exactly one is
    // taken away. Additions made here come before those from disk, which gives a, b, c when both
    // sides add.
    const std::vector<Row> rows = {
        {"nobody changed anything", {"a", "b"}, {"a", "b"}, {"a", "b"}, {"a", "b"}},
        {"added here", {"a"}, {"a", "b"}, {"a"}, {"a", "b"}},
        {"added elsewhere", {"a"}, {"a"}, {"a", "c"}, {"a", "c"}},
        {"added on both sides", {"a"}, {"a", "b"}, {"a", "c"}, {"a", "b", "c"}},
        {"the same added on both sides counts once", {}, {"a"}, {"a"}, {"a"}},
        {"removed here", {"a", "b"}, {"a"}, {"a", "b"}, {"a"}},
        {"removed elsewhere", {"a", "b"}, {"a", "b"}, {"a"}, {"a"}},
        {"a repeated entry removed once here", {"a", "a"}, {"a"}, {"a", "a"}, {"a"}},
        {"a repeated entry added elsewhere", {"a"}, {"a"}, {"a", "a"}, {"a", "a"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(merged(row.base, row.mine, row.disk), row.expected) << row.name;
}

// A group is known by its name: the one side's edit of a group the other left alone wins.
TEST(ListMerge, GroupsEditedOnEachSideKeepBothEdits) {
    // Each side changes a different group: here friends gains c@x, on disk work loses its address
    // and club is new. Taking either list whole would lose a change.
    const QList<TextNode> base = {{"friends", {{"a@x", {}}}}, {"work", {{"b@x", {}}}}};
    const QList<TextNode> mine = {{"friends", {{"a@x", {}}, {"c@x", {}}}}, {"work", {{"b@x", {}}}}};
    const QList<TextNode> disk = {{"friends", {{"a@x", {}}}}, {"work", {}}, {"club", {}}};
    const QList<TextNode> expected = {
        {"friends", {{"a@x", {}}, {"c@x", {}}}}, {"work", {}}, {"club", {}}};
    EXPECT_EQ(mergedWithDisk(base, mine, disk, [](const TextNode& group) { return group.text; }),
              expected);
}

// The book's save keeps what another process added to the file meanwhile.
TEST(ListMerge, TheBookSaveKeepsAddressesAnotherProcessAdded) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("book"));
    writeBookFile(path, {QStringLiteral("a@x")});
    // The list as loaded is the base of the later merge and must be taken before the file changes
    // below.
    const QStringList loaded = readBookFile(path).whole();
    // Stands for the other process, which writes after this one has loaded.
    writeBookFile(path, {QStringLiteral("a@x"), QStringLiteral("other@x")});

    // The save must look at the file again; writing its last argument as it is would drop other@x.
    saveBookFile(path, loaded, {QStringLiteral("a@x"), QStringLiteral("mine@x")});

    EXPECT_EQ(
        readBookFile(path).whole(),
        (QStringList{QStringLiteral("a@x"), QStringLiteral("mine@x"), QStringLiteral("other@x")}));
}
