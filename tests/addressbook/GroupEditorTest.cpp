/*
 * Tests the group editor dialog on its own, without the composer. A test fills the fields through
 * open, which also shows and activates the dialog, then clicks a button or sends keys and checks
 * the fields, the visibility, the focus and what the fake platform recorded. The three ways out
 * differ: Validate checks the name and cleans the addresses, Cancel restores the name, and the
 * title bar leaves everything as typed.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "addressbook/GroupEditor.h"
#include "addressbook/GroupName.h"
#include "tests/core/TextNodePrinter.h"
#include "tests/support/Controls.h"
#include "tests/support/FakePlatform.h"
#include "ui/Look.h"

namespace {

const QString kRemovedMessage = "Errors (or double entries) have beeen found. And removed";

class GroupEditorTest : public ::testing::Test {
protected:
    // Declared before the dialog, so it is constructed first and destroyed last and outlives the
    // dialog.
    FakePlatform fake;
    GroupEditor dialog;

    // The fields are filled before the dialog shows, because the name it shows with is the one
    // Cancel puts back.
    void open(const QString& name, const QString& addresses) {
        control<QLineEdit>(&dialog, "nameField")->setText(name);
        control<QPlainTextEdit>(&dialog, "addressesText")->setPlainText(addresses);
        dialog.show();
        // Qt reports a focus widget only within the active window, so the focus checks depend on
        // this.
        QApplication::setActiveWindow(&dialog);
    }
};

TEST_F(GroupEditorTest, ValidateCleansTheLinesAndClosesUnlessTheNameIsEmpty) {
    struct Case {
        const char* what;
        QString name;
        QString typed;
        bool allowDuplicates;
        QString left;  // the address box afterwards
        bool warned;
        bool closed;
    };
    // The name is checked first, and a refusal leaves the lines alone. Cleaning then drops leading
    // blanks, invalid lines and repeats, keeping the first of each in typed order: a, b, a, a
    // becomes a, b. " a@x" and "a@x" are therefore repeats. An empty line between addresses counts
    // as an error, but the break after the last address does not. Allowing duplicates switches off
    // the repeat check alone, so "plain" still goes.
    const QList<Case> cases = {
        {"empty name: refused, lines untouched", "", "a@x\na@x\nplain", false, "a@x\na@x\nplain",
         false, false},
        {"a name of blanks only is refused", " \t ", "a@x", false, "a@x", false, false},
        {"a name after blanks is a name", "  G", "a@x", false, "a@x", false, true},
        {"a leading blank makes no new line", "G", " a@x\na@x", false, "a@x", true, true},
        {"clean lines", "G", "b@x\na@x\n", false, "b@x\na@x\n", false, true},
        {"three times the same", "G", "a@x\nb@x\na@x\na@x", false, "a@x\nb@x", true, true},
        {"duplicates allowed", "G", "a@x\na@x", true, "a@x\na@x", false, true},
        {"duplicates allowed, invalid lines go", "G", "a@x\nplain\na@x", true, "a@x\na@x", true,
         true},
        {"empty line between addresses", "G", "a@x\n\nb@x", false, "a@x\nb@x", true, true},
        {"every line invalid", "G", "one\ntwo", false, "", true, true},
        {"no lines at all", "G", "", false, "", false, true},
    };
    for (const Case& c : cases) {
        fake.messages.clear();
        fake.beeps = 0;
        control<QCheckBox>(&dialog, "allowDuplicatesBox")->setChecked(c.allowDuplicates);
        open(c.name, c.typed);
        QTest::mouseClick(control<QPushButton>(&dialog, "validateButton"), Qt::LeftButton);

        EXPECT_EQ(control<QPlainTextEdit>(&dialog, "addressesText")->toPlainText(), c.left)
            << c.what;
        // However many lines are removed, the message comes once.
        EXPECT_EQ(fake.messages, c.warned ? QStringList{kRemovedMessage} : QStringList{}) << c.what;
        EXPECT_EQ(dialog.isVisible(), !c.closed) << c.what;
        // The beep belongs to a refused name; removing lines makes no sound.
        EXPECT_EQ(fake.beeps, c.closed ? 0 : 1) << c.what;
        if (!c.closed) {
            EXPECT_EQ(QApplication::focusWidget(), control<QLineEdit>(&dialog, "nameField"))
                << c.what;
        }
        // A refused dialog is still open; hiding it makes the next case's open a real showing.
        dialog.hide();
    }
}

TEST_F(GroupEditorTest, CancelPutsTheShownNameBackAndKeepsTheLines) {
    open("Friends", "a@x");
    control<QLineEdit>(&dialog, "nameField")->setText("Enemies");
    control<QPlainTextEdit>(&dialog, "addressesText")->setPlainText("b@x");
    QTest::mouseClick(control<QPushButton>(&dialog, "cancelButton"), Qt::LeftButton);

    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Cancel restores the name but not the addresses: "Enemies" goes back to "Friends", while the
    // new b@x stays in the box.
    EXPECT_EQ(control<QLineEdit>(&dialog, "nameField")->text(), "Friends");
    EXPECT_EQ(control<QPlainTextEdit>(&dialog, "addressesText")->toPlainText(), "b@x");
}

TEST_F(GroupEditorTest, EscapeCancelsLikeTheCancelButton) {
    open("Friends", "");
    control<QLineEdit>(&dialog, "nameField")->setText("Enemies");
    // The key goes to the name field, so this also covers that a line edit lets Escape through to
    // the dialog.
    QTest::keyClick(control<QLineEdit>(&dialog, "nameField"), Qt::Key_Escape);

    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(control<QLineEdit>(&dialog, "nameField")->text(), "Friends");
}

TEST_F(GroupEditorTest, TitleBarCloseChecksNothing) {
    open("", "a@x\na@x\nplain");
    dialog.close();

    EXPECT_FALSE(dialog.isVisible());
    // Neither the repeat nor the invalid line is removed, and the empty name causes no beep,
    // unlike with Validate.
    EXPECT_EQ(control<QPlainTextEdit>(&dialog, "addressesText")->toPlainText(), "a@x\na@x\nplain");
    EXPECT_EQ(fake.beeps, 0);
    EXPECT_TRUE(fake.messages.isEmpty());
}

TEST_F(GroupEditorTest, TypingStopsAtOneHundredCharactersButALongerStoredNameStays) {
    open("", "");
    // Of the 120 keys the last 20 have no effect.
    QTest::keyClicks(control<QLineEdit>(&dialog, "nameField"), QString(120, 'n'));
    EXPECT_EQ(control<QLineEdit>(&dialog, "nameField")->text(), QString(100, 'n'));

    const QString stored(150, 's');
    // A name of 150 characters set by the program goes in whole, past the limit for typing.
    setGroupName(control<QLineEdit>(&dialog, "nameField"), stored);
    QTest::keyClick(control<QLineEdit>(&dialog, "nameField"), Qt::Key_End);
    QTest::keyClick(control<QLineEdit>(&dialog, "nameField"), 'x');
    // At 150 characters the field is already over the limit, so the x is not taken, and the stored
    // name is not cut to 100 either.
    EXPECT_EQ(control<QLineEdit>(&dialog, "nameField")->text(), stored);
    QTest::keyClick(control<QLineEdit>(&dialog, "nameField"), Qt::Key_Backspace);
    // Deleting removes just one character, 150 to 149; the name stays editable above the limit.
    EXPECT_EQ(control<QLineEdit>(&dialog, "nameField")->text(), QString(149, 's'));
}

TEST_F(GroupEditorTest, TabGoesFromNameToAddressesToTheCheckBoxAndEnterStartsALine) {
    open("", "");
    EXPECT_EQ(QApplication::focusWidget(), control<QLineEdit>(&dialog, "nameField"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), control<QPlainTextEdit>(&dialog, "addressesText"));
    QTest::keyClicks(control<QPlainTextEdit>(&dialog, "addressesText"), "a@x");
    QTest::keyClick(control<QPlainTextEdit>(&dialog, "addressesText"), Qt::Key_Return);
    QTest::keyClicks(control<QPlainTextEdit>(&dialog, "addressesText"), "b@x");
    EXPECT_EQ(control<QPlainTextEdit>(&dialog, "addressesText")->toPlainText(), "a@x\nb@x");
    // A dialog may press its default button on Enter, so the check is that the address box used
    // the key itself.
    EXPECT_TRUE(dialog.isVisible());
    // In a text box Tab can also insert a tab character; here it has to move the focus on.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), control<QCheckBox>(&dialog, "allowDuplicatesBox"));
}

TEST_F(GroupEditorTest, HelpOpensTopicThree) {
    open("", "");
    QTest::mouseClick(control<QPushButton>(&dialog, "helpButton"), Qt::LeftButton);
    EXPECT_EQ(fake.helpTopics, QList<int>{3});
}

}  // namespace
