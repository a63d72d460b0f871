/*
 * Follows groups from their file into the tree, through the editor and back to the file. A test
 * loads known bytes, selects a node, prepares the user's answer and clicks a button; the answer
 * has to be set before the click, because the editor runs within it. Tree and file are compared
 * separately since their order can differ: adding or updating writes the file first and sorts the
 * tree afterwards. Deleting changes the tree alone.
 */
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTest>
#include <concepts>

#include "tests/addressbook/ComposerFixture.h"
#include "tests/core/TextNodePrinter.h"

namespace {

// Compares nodes before lists of them: QList's comparison of a type that holds a QList of itself
// only resolves once the type's own comparison has been seen.
static_assert(std::equality_comparable<TextNode>);

// Builds an expected node of two levels, the group and its addresses as children without children
// of their own.
TextNode group(const QString& name, const QStringList& addresses = {}) {
    TextNode node{name, {}};
    for (const QString& address : addresses) node.children << TextNode{address, {}};
    return node;
}

// Validate checks and cleans the fields before accepting, Cancel discards the edit, and TitleBar
// accepts the fields just as they are.
enum class Closing { Validate, Cancel, TitleBar };

// What the user does in the group editor once it shows.
struct EditorAnswer {
    // The name and the addresses, one address per line, replace what the editor showed.
    QString name;
    QString addresses;
    Closing closing = Closing::Validate;
};

// Adds a scripted user to the composer fixture: the editor opens as a modal dialog inside the
// button's click, so what the user does there has to be prepared beforehand and what the editor
// showed has to be recorded for later.
class GroupsTest : public ComposerFixture {
protected:
    QString shownName;  // the editor's fields as they were when it showed
    QString shownAddresses;

    void answerEditorWith(const EditorAnswer& answer) {
        // The answer is captured by value because the callback runs later, when the temporary
        // passed in is gone. It stays in place after use, so a second click gets the same answer.
        fake.onModal = [this, answer](QDialog* dialog) {
            EXPECT_EQ(dialog, groupEditor());
            // Shown before the fields change, so that the name the program filled in, not the
            // answer's, is the one Cancel restores.
            groupEditor()->show();
            // Read before the answer overwrites them; the tests check these to see what add and
            // update put into the editor.
            shownName = control<QLineEdit>(groupEditor(), "nameField")->text();
            shownAddresses = control<QPlainTextEdit>(groupEditor(), "addressesText")->toPlainText();
            control<QLineEdit>(groupEditor(), "nameField")->setText(answer.name);
            control<QPlainTextEdit>(groupEditor(), "addressesText")->setPlainText(answer.addresses);
            switch (answer.closing) {
                case Closing::Validate:
                    control<QPushButton>(groupEditor(), "validateButton")->click();
                    break;
                case Closing::Cancel:
                    control<QPushButton>(groupEditor(), "cancelButton")->click();
                    break;
                case Closing::TitleBar:
                    groupEditor()->close();
                    break;
            }
            EXPECT_FALSE(groupEditor()->isVisible());
            // The dialog's own result is returned, so accepting or cancelling reaches the composer
            // as the clicked button decided it.
            return groupEditor()->result();
        };
    }

    void loadGroupsFile(const QByteArray& bytes) {
        writeFile(groupsPath(), bytes);
        form->addressBook()->loadGroups(groupsPath());
    }

    // Selects the first group with this name, or with a child index one of its addresses, counted
    // in the tree's present order; right after a load that is the file's order. A failed ASSERT
    // leaves only this helper, and the calling test goes on.
    void select(const QString& groupName, int child = -1) {
        QTreeWidgetItem* node = nullptr;
        for (int i = 0; i < tree()->topLevelItemCount() && !node; ++i)
            if (tree()->topLevelItem(i)->text(0) == groupName) node = tree()->topLevelItem(i);
        ASSERT_NE(node, nullptr) << groupName.toStdString();
        tree()->setCurrentItem(child < 0 ? node : node->child(child));
    }
};

TEST_F(GroupsTest, ReadingKeepsTheFileOrderAndStopsAtALevelJump) {
    struct Case {
        const char* what;
        QByteArray file;
        QList<TextNode> shown;
        bool fails;
    };
    // Each leading tab or space is one level. The indented first line becomes a group all the
    // same, and the a@x after it becomes its child. In the last case " \tdeep@x" is two levels
    // below h, with no node at the level between, so reading stops there: g and h stay and i is
    // not reached.
    const QList<Case> cases = {
        {"zero bytes", "", {}, false},
        {"file order, not sorted",
         "b\r\n\tz@x\r\n\ta@x\r\na\r\n",
         {group("b", {"z@x", "a@x"}), group("a")},
         false},
        {"first line indented is still a group", "\t\tg\n\ta@x", {group("g", {"a@x"})}, false},
        {"empty line is a group without a name",
         "g\r\n\r\nh\r\n",
         {group("g"), group(""), group("h")},
         false},
        {"a jump of two levels stops, earlier nodes kept",
         "g\r\n\ta@x\r\nh\r\n \tdeep@x\r\ni\r\n",
         {group("g", {"a@x"}), group("h")},
         true},
    };
    for (const Case& c : cases) {
        // This node must be gone after the load, whether the load succeeds or fails.
        tree()->appendNodes({group("left from before")});
        writeFile(groupsPath(), c.file);
        bool failed = false;
        try {
            form->addressBook()->loadGroups(groupsPath());
        } catch (const std::exception& error) {
            failed = true;
            // The message has to begin with the path, so the user can tell which file failed.
            EXPECT_TRUE(QString::fromStdString(error.what()).startsWith(groupsPath())) << c.what;
        }
        EXPECT_EQ(failed, c.fails) << c.what;
        // Compared after a failure too: the nodes read before the bad line are shown.
        EXPECT_EQ(tree()->nodes(), c.shown) << c.what;
    }
}

TEST_F(GroupsTest, AMissingFileIsNoGroupsAnUnreadableOneThrows) {
    EXPECT_NO_THROW(form->addressBook()->loadGroups(groupsPath()));
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
    // A folder with the file's name exists but cannot be read, so the load may not treat it as
    // missing.
    ASSERT_TRUE(QDir(dataDir.path()).mkdir(appinfo::kGroupsFileName));
    EXPECT_THROW(form->addressBook()->loadGroups(groupsPath()), std::exception);
}

TEST_F(GroupsTest, AddWritesTheNewGroupLastAsTypedThenShowsEverythingSorted) {
    loadGroupsFile("Zoo\r\n\tz@x\r\nAlpha\r\n");
    answerEditorWith({"Friends", "zed@x\namy@x\n"});
    QTest::mouseClick(control<QPushButton>(form, "addGroupButton"), Qt::LeftButton);

    // The file keeps Zoo before Alpha and zed before amy: the new group goes at the end with its
    // addresses as typed, and this is written before the tree is sorted.
    EXPECT_EQ(readFile(groupsPath()), "Zoo\r\n\tz@x\r\nAlpha\r\nFriends\r\n\tzed@x\r\n\tamy@x\r\n");
    EXPECT_EQ(tree()->nodes(),
              (QList<TextNode>{group("Alpha"), group("Friends", {"amy@x", "zed@x"}),
                               group("Zoo", {"z@x"})}));
    EXPECT_EQ(shownName, "");
    EXPECT_EQ(shownAddresses, "");
    EXPECT_TRUE(fake.messages.isEmpty());

    // The next write has the order shown.
    form->addressBook()->saveGroups(groupsPath());
    EXPECT_EQ(readFile(groupsPath()), "Alpha\r\nFriends\r\n\tamy@x\r\n\tzed@x\r\nZoo\r\n\tz@x\r\n");
}

TEST_F(GroupsTest, TheButtonsAreWiredToOneHandlerThatTellsThemApartByName) {
    loadGroupsFile("G\r\n\ta@x\r\n");
    // Update works on the selected node and opens nothing without one.
    select("G");
    answerEditorWith({"H", "h@x"});
    QTest::mouseClick(control<QPushButton>(form, "updateGroupButton"), Qt::LeftButton);
    EXPECT_EQ(shownName, "G");
    EXPECT_EQ(tree()->nodes(), (QList<TextNode>{group("H", {"h@x"})}));

    // The answer from above still applies, so a second H with the same address is added. The
    // editor must show an empty name here although it last held "H".
    QTest::mouseClick(control<QPushButton>(form, "addGroupButton"), Qt::LeftButton);
    EXPECT_EQ(shownName, "");
    EXPECT_EQ(tree()->nodes(), (QList<TextNode>{group("H", {"h@x"}), group("H", {"h@x"})}));
}

TEST_F(GroupsTest, UpdateReplacesTheSelectedNode) {
    struct Case {
        const char* what;
        int selectedChild;  // -1: the group "Team"
        EditorAnswer answer;
        QString shownName;
        QString shownAddresses;
        QList<TextNode> after;
    };
    // The first answer's d@x lands between b@x and x@x since the tree is sorted after the update.
    // In the last case child 1 of Team is x@x: the editor shows it as a name without addresses,
    // and the result is a new top-level group, leaving Team with b@x.
    const QList<Case> cases = {
        {"a group",
         -1,
         {"Team", "x@x\nb@x\nd@x"},
         "Team",
         "b@x\nx@x",
         {group("Other", {"o@x"}), group("Team", {"b@x", "d@x", "x@x"})}},
        {"a renamed group",
         -1,
         {"Crew", "b@x"},
         "Team",
         "b@x\nx@x",
         {group("Crew", {"b@x"}), group("Other", {"o@x"})}},
        {"an address: it leaves its group and becomes a group",
         1,
         {"x@x", ""},
         "x@x",
         "",
         {group("Other", {"o@x"}), group("Team", {"b@x"}), group("x@x")}},
    };
    for (const Case& c : cases) {
        // Loading afresh undoes the previous case in both the file and the tree.
        loadGroupsFile("Team\r\n\tb@x\r\n\tx@x\r\nOther\r\n\to@x\r\n");
        select("Team", c.selectedChild);
        answerEditorWith(c.answer);
        QTest::mouseClick(control<QPushButton>(form, "updateGroupButton"), Qt::LeftButton);

        EXPECT_EQ(shownName, c.shownName) << c.what;
        EXPECT_EQ(shownAddresses, c.shownAddresses) << c.what;
        EXPECT_EQ(tree()->nodes(), c.after) << c.what;
        // Reads back what the update wrote. The file was written before the sort, so both levels
        // are sorted here by text before they are compared with the expected tree.
        form->addressBook()->loadGroups(groupsPath());
        QList<TextNode> written = tree()->nodes();
        std::sort(written.begin(), written.end(),
                  [](const TextNode& a, const TextNode& b) { return a.text < b.text; });
        for (TextNode& node : written)
            std::sort(node.children.begin(), node.children.end(),
                      [](const TextNode& a, const TextNode& b) { return a.text < b.text; });
        EXPECT_EQ(written, c.after) << c.what << ": the file holds the same groups";
    }
}

TEST_F(GroupsTest, UpdateWithoutASelectionOpensNothing) {
    loadGroupsFile("G\r\n");
    QTest::mouseClick(control<QPushButton>(form, "updateGroupButton"), Qt::LeftButton);
    // The load leaves nothing selected, so no dialog may run and the file keeps its bytes.
    EXPECT_TRUE(fake.modalDialogs.isEmpty());
    EXPECT_EQ(readFile(groupsPath()), "G\r\n");
}

TEST_F(GroupsTest, CancelLeavesTreeAndFileAlone) {
    // B before A is deliberately unsorted: a sort after Cancel would show up as a changed order.
    loadGroupsFile("B\r\nA\r\n");
    // Without a selection the update button would not open the editor, and its round would prove
    // nothing.
    select("B");
    for (const char* button : {"addGroupButton", "updateGroupButton"}) {
        answerEditorWith({"New", "n@x", Closing::Cancel});
        control<QPushButton>(form, button)->click();
        EXPECT_TRUE(groupEditor()->cancelled());
        EXPECT_EQ(tree()->nodes(), (QList<TextNode>{group("B"), group("A")}));
        EXPECT_EQ(readFile(groupsPath()), "B\r\nA\r\n");
    }
}

TEST_F(GroupsTest, TheTitleBarAcceptsTheFieldsUnchecked) {
    answerEditorWith({"", "a@x\na@x\nplain", Closing::TitleBar});
    QTest::mouseClick(control<QPushButton>(form, "addGroupButton"), Qt::LeftButton);
    // Closing by the title bar does not count as cancelling, so the group is made from the
    // unchecked fields: an empty name, a repeated address and a line that is no address.
    EXPECT_FALSE(groupEditor()->cancelled());
    EXPECT_EQ(tree()->nodes(), (QList<TextNode>{group("", {"a@x", "a@x", "plain"})}));
    // The empty name is written as an empty line, which a load reads back as a group without a
    // name.
    EXPECT_EQ(readFile(groupsPath()), "\r\n\ta@x\r\n\ta@x\r\n\tplain\r\n");
}

TEST_F(GroupsTest, ValidateCleansTheAddressesBeforeTheGroupIsMade) {
    answerEditorWith({"G", "b@x\n\nb@x\na@x\nnot an address"});
    QTest::mouseClick(control<QPushButton>(form, "addGroupButton"), Qt::LeftButton);
    EXPECT_EQ(fake.messages,
              QStringList{"Errors (or double entries) have beeen found. And removed"});
    // The empty line, the second b@x and the last line are gone, and the rest keeps the typed
    // order, b@x before a@x.
    EXPECT_EQ(readFile(groupsPath()), "G\r\n\tb@x\r\n\ta@x\r\n");
}

TEST_F(GroupsTest, LeadingBlanksOfTypedTextsGoSoTheFileReadsBackTheSameTree) {
    // Leading blanks mean levels in the file. Had "\ta@x" kept its tab, it would be written with
    // two, a jump of two levels below G that stops the load.
    answerEditorWith({" \tG", "\ta@x\n  b@x"});
    QTest::mouseClick(control<QPushButton>(form, "addGroupButton"), Qt::LeftButton);
    const QList<TextNode> shown = tree()->nodes();
    EXPECT_EQ(shown, (QList<TextNode>{group("G", {"a@x", "b@x"})}));
    form->addressBook()->loadGroups(groupsPath());
    EXPECT_EQ(tree()->nodes(), shown);
}

TEST_F(GroupsTest, AFailedWriteWarnsKeepsTheGroupAndSortsTheTree) {
    loadGroupsFile("B\r\n");
    // Comes after the load, so B is in the tree when the write of both groups fails.
    makeDataFilesUnwritable();
    answerEditorWith({"A", "a@x"});
    QTest::mouseClick(control<QPushButton>(form, "addGroupButton"), Qt::LeftButton);
    EXPECT_EQ(fake.messages, QStringList{"Warning : groups couldn't be saved !"});
    // The failed write neither takes A back nor skips the sort: A was appended after B and now
    // stands before it.
    EXPECT_EQ(tree()->nodes(), (QList<TextNode>{group("A", {"a@x"}), group("B")}));
}

// Repeats are looked for among the addresses within one editor, not among group names, so the
// second Same neither replaces nor joins the first.
TEST_F(GroupsTest, TwoGroupsOfTheSameNameBothStay) {
    for (int i = 0; i < 2; ++i) {
        answerEditorWith({"Same", QString("n%1@x").arg(i)});
        QTest::mouseClick(control<QPushButton>(form, "addGroupButton"), Qt::LeftButton);
    }
    ASSERT_EQ(tree()->topLevelItemCount(), 2);
    EXPECT_EQ(readFile(groupsPath()).count("Same\r\n"), 2);
}

TEST_F(GroupsTest, DeleteKeyAsksThenRemovesTheSelectedNodeWithoutWriting) {
    struct Case {
        const char* what;
        int selectedChild;  // -2: nothing selected, -1: the group
        bool answer;
        QStringList questions;
        QList<TextNode> after;
    };
    const QString question = "Delete this group ?";
    const QList<Case> cases = {
        {"group, yes", -1, true, {question}, {group("H")}},
        {"group, no", -1, false, {question}, {group("G", {"a@x", "b@x"}), group("H")}},
        {"address, yes", 0, true, {question}, {group("G", {"b@x"}), group("H")}},
        {"no selection", -2, true, {}, {group("G", {"a@x", "b@x"}), group("H")}},
    };
    for (const Case& c : cases) {
        loadGroupsFile("G\r\n\ta@x\r\n\tb@x\r\nH\r\n");
        // Gives the case without a selection its starting point; the others select their node on
        // the next line.
        tree()->clearSelection();
        if (c.selectedChild > -2) select("G", c.selectedChild);
        fake.confirmations.clear();
        // Set anew for each case, so that an answer left unused cannot carry over.
        fake.confirmAnswers = {c.answer};
        // The key is sent with Shift held, and deletion has to work with it as well.
        QTest::keyClick(control<GroupTree>(form, "groupsTree"), Qt::Key_Delete, Qt::ShiftModifier);

        EXPECT_EQ(fake.confirmations, c.questions) << c.what;
        EXPECT_EQ(tree()->nodes(), c.after) << c.what;
        // A deletion changes the tree alone; the file keeps the node until something saves the
        // groups.
        EXPECT_EQ(readFile(groupsPath()), "G\r\n\ta@x\r\n\tb@x\r\nH\r\n") << c.what;
    }
}

TEST_F(GroupsTest, ExpansionAppendsTheGroupsAddressesInManyRecipientsOnly) {
    struct Case {
        const char* what;
        bool many;
        int selectedChild;  // -2: nothing selected, -1: the group
        int times;
        QStringList recipients;
    };
    // The file has b@x before a@x, yet the recipients come out sorted; expanding twice gives a, a,
    // b, b, since a group's addresses are added without looking for repeats. An address node adds
    // nothing, not even itself.
    const QList<Case> cases = {
        {"many, a group", true, -1, 1, {"a@x", "b@x"}},
        {"many, twice: no duplicate check", true, -1, 2, {"a@x", "a@x", "b@x", "b@x"}},
        {"unique: nothing", false, -1, 1, {}},
        {"an address node has no children", true, 0, 1, {}},
        {"nothing selected", true, -2, 1, {}},
    };
    form->show();  // the tree gets its size, and a blank area below its rows, from the layout
    for (const Case& c : cases) {
        fake.beeps = 0;
        // Starting from unique makes the switch to many below a real change of mode, after the
        // recipients have been cleared.
        setManyRecipients(false);
        control<QListWidget>(form, "recipientsList")->clear();
        loadGroupsFile("G\r\n\tb@x\r\n\ta@x\r\n");
        tree()->clearSelection();
        if (c.selectedChild > -2) select("G", c.selectedChild);
        setManyRecipients(c.many);
        for (int i = 0; i < c.times; ++i) {
            // Below the rows, as a real mouse gives it: a press and a release first, whose
            // press must leave the selection as the case made it.
            const QPoint below(4, tree()->viewport()->height() - 4);
            // No row may lie under the click, which shows that the expansion goes by the selected
            // node and not by the one under the mouse.
            ASSERT_EQ(tree()->itemAt(below), nullptr);
            QTest::mousePress(tree()->viewport(), Qt::LeftButton, {}, below);
            QTest::mouseRelease(tree()->viewport(), Qt::LeftButton, {}, below);
            QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, below);
            QTest::mouseRelease(tree()->viewport(), Qt::LeftButton, {}, below);
        }

        EXPECT_EQ(entries(control<QListWidget>(form, "recipientsList")), c.recipients) << c.what;
        // Unlike a double click in the book, a repeated address here causes no beep.
        EXPECT_EQ(fake.beeps, 0) << c.what;
        EXPECT_EQ(control<QPushButton>(form, "resetButton")->isEnabled(), !c.recipients.isEmpty())
            << c.what;
    }
}

TEST_F(GroupsTest, ADropFromTheTreeExpandsTheSelectedGroup) {
    loadGroupsFile("G\r\n\tb@x\r\n\ta@x\r\n");
    select("G");
    setManyRecipients(true);
    // The handler tells the tree from the book by the widget it is given and, like the double
    // click, expands the selected group.
    form->dropOnRecipients(control<GroupTree>(form, "groupsTree"));
    EXPECT_EQ(entries(control<QListWidget>(form, "recipientsList")), (QStringList{"a@x", "b@x"}));
    EXPECT_TRUE(control<QPushButton>(form, "resetButton")->isEnabled());
}

TEST_F(GroupsTest, NodeTextsCannotBeEditedInPlace) {
    loadGroupsFile("G\r\n");
    // Editing a text in place would go round the group editor, its checks and the write that
    // follows it.
    EXPECT_EQ(control<GroupTree>(form, "groupsTree")->editTriggers(),
              QAbstractItemView::NoEditTriggers);
}

}  // namespace
