/*
 * Checks the list of received entries as an item model: sorted insertion, replacement of all rows,
 * check marks that travel with their rows, the flag rewritten by markAllSeen, and the removal of
 * checked rows. Two helpers reduce a model to its texts and its check marks, so a test compares
 * whole lists. Rows are ordered by their full text without regard to case, and the first character
 * of a text is its seen flag, so the flag takes part in the order whenever the list is sorted.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>

#include "receiving/ReceivedListModel.h"

namespace {

QStringList texts(const ReceivedListModel& list) {
    return list.texts();
}

QList<bool> checks(const ReceivedListModel& list) {
    QList<bool> result;
    for (int row = 0; row < list.rowCount(); ++row) result << list.isChecked(row);
    return result;
}

}  // namespace

TEST(ReceivedListModel, AddPlacesEachTextInCaseInsensitiveOrder) {
    ReceivedListModel list;
    for (const char* text : {"1b", "0zeta", "1A", "0Alpha", "", "1a"})
        list.add(QString::fromUtf8(text));
    // New entries ("0") above seen ones; "1A" and "1a" compare equal and keep arrival order.
    EXPECT_EQ(texts(list), (QStringList{"", "0Alpha", "0zeta", "1A", "1a", "1b"}));
    EXPECT_EQ(checks(list), QList<bool>(6, false));
}

// One model takes the batch text by text and serves as the reference; the other takes it through
// addAll. For the seen rows, 1A, 1b, 1d become 0new, 1A, 1a, 1A, 1b, 1B, 1c, 1d, 1e: among equal
// texts the old row stays first.
TEST(ReceivedListModel, AddAllPlacesTextsAsAddingThemInTurnWouldWithOneInsertion) {
    struct Case {
        const char* name;
        QStringList before;
        QStringList batch;
    };
    const Case cases[] = {
        {"into an empty list", {}, {"0b", "0A", "0a", "1x"}},
        {"among seen rows, equal texts after the old ones",
         {"1b", "1A", "1d"},
         {"0new", "1a", "1c", "1B", "1e", "1A"}},
        {"all after the old rows", {"0a", "0b"}, {"1z", "1y"}},
        {"a single text", {"1a", "1c"}, {"1b"}},
    };
    for (const Case& c : cases) {
        ReceivedListModel added;
        ReceivedListModel batched;
        for (const QString& text : c.before) {
            added.add(text);
            batched.add(text);
        }
        // Row 0 is the one row checked, so after the batch a single mark must remain, on the same
        // text, wherever that row has moved.
        if (!c.before.isEmpty()) batched.setChecked(0, true);
        const QString firstOld = c.before.isEmpty() ? QString() : batched.text(0);
        const QPersistentModelIndex followed = batched.index(0);
        // Fatal mode ends the test program at the signal that shows a breach of the model's rules.
        // The tester and the spies are attached after the old rows are in place, so the spies
        // count the signals of addAll alone.
        QAbstractItemModelTester tester(&batched,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy inserted(&batched, &QAbstractItemModel::rowsInserted);
        QSignalSpy reordered(&batched, &QAbstractItemModel::layoutChanged);

        for (const QString& text : c.batch) added.add(text);
        batched.addAll(c.batch);

        EXPECT_EQ(texts(batched), texts(added)) << c.name;
        EXPECT_EQ(inserted.size(), 1) << c.name;
        EXPECT_EQ(reordered.size(), 1) << c.name;
        if (!c.before.isEmpty()) {
            // The old row and its check mark travel together, and so does a view's index on it.
            EXPECT_EQ(batched.text(followed.row()), firstOld) << c.name;
            EXPECT_TRUE(batched.isChecked(followed.row())) << c.name;
            EXPECT_EQ(checks(batched).count(true), 1) << c.name;
        }
    }
}

TEST(ReceivedListModel, SetRowsSortsOnceAndKeepsEachRowsCheckMark) {
    ReceivedListModel list;
    list.add(QStringLiteral("old"));
    // The row "old" must be gone afterwards, since setRows replaces the contents. Ignoring case
    // puts 1B between 1a and 1c; an order by character codes would put it first.
    list.setRows({{QStringLiteral("1c"), true},
                  {QStringLiteral("1B"), false},
                  {QStringLiteral("1a"), true}});
    EXPECT_EQ(texts(list), (QStringList{"1a", "1B", "1c"}));
    EXPECT_EQ(checks(list), (QList<bool>{true, false, true}));

    // Replacing by texts alone carries no marks over: the rows checked before leave none behind.
    list.setTexts({QStringLiteral("z"), QStringLiteral("Y")});
    EXPECT_EQ(texts(list), (QStringList{"Y", "z"}));
    EXPECT_EQ(checks(list), (QList<bool>{false, false}));
}

TEST(ReceivedListModel, MarkingSeenRewritesTheFlagInPlace) {
    ReceivedListModel list;
    // The first character is overwritten whatever it was, so 0b becomes 1b and xz becomes 1z,
    // while the empty text has no character to rewrite and stays empty.
    list.setRows({{QStringLiteral("0b"), true},
                  {QStringLiteral("1a"), false},
                  {QString(), false},
                  {QStringLiteral("xz"), false}});
    QItemSelectionModel selection(&list);
    selection.select(list.index(1), QItemSelectionModel::ClearAndSelect);  // "0b"

    list.markAllSeen();

    // Rows are not re-sorted: "1b" stays above "1a" until the list is rebuilt.
    EXPECT_EQ(texts(list), (QStringList{"", "1b", "1a", "1z"}));
    EXPECT_EQ(checks(list), (QList<bool>{false, true, false, false}));
    // A reset of the model would have cleared the selection, so a view keeps its place while the
    // flags change.
    EXPECT_TRUE(selection.isRowSelected(1));
}

TEST(ReceivedListModel, CheckAllNoneAndRemoveChecked) {
    struct Case {
        const char* name;
        QList<bool> checked;
        // The row handed to removeChecked, which returns where that row stands afterwards, or -1
        // when it was removed itself. With row 0 removed, a selection on row 2 comes back as 1.
        int selected;
        QStringList left;
        int selectedAfter;
    };
    const QList<Case> cases = {
        {"none checked", {false, false, false}, 1, {"a", "b", "c"}, 1},
        {"all checked", {true, true, true}, 1, {}, -1},
        {"selected row removed", {false, true, false}, 1, {"a", "c"}, -1},
        {"selected row moves up", {true, false, false}, 2, {"b", "c"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReceivedListModel list;
        list.setTexts({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        for (int row = 0; row < 3; ++row) list.setChecked(row, c.checked[row]);
        EXPECT_EQ(list.removeChecked(c.selected), c.selectedAfter);
        EXPECT_EQ(texts(list), c.left);
    }

    ReceivedListModel list;
    list.setTexts({QStringLiteral("a"), QStringLiteral("b")});
    list.setAllChecked(true);
    EXPECT_EQ(list.checkedCount(), 2);
    list.toggleChecked(0);
    EXPECT_EQ(checks(list), (QList<bool>{false, true}));
    list.setAllChecked(false);
    EXPECT_EQ(list.checkedCount(), 0);
}
