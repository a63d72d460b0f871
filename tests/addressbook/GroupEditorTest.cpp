#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "addressbook/GroupName.h"
#include "addressbook/Unit2en.h"
#include "tests/addressbook/QtPrinters.h"
#include "tests/support/FakePlatform.h"
#include "ui/Look.h"

namespace {

const QString kRemovedMessage = "Errors (or double entries) have beeen found. And removed";

class GroupEditorTest : public ::testing::Test {
protected:
    FakePlatform fake;
    TNomGrpen dialog;

    void open(const QString& name, const QString& addresses) {
        dialog.NomGroupe->setText(name);
        dialog.mAdresses->setPlainText(addresses);
        dialog.show();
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
    const QList<Case> cases = {
        {"empty name: refused, lines untouched", "", "a@x\na@x\nplain", false, "a@x\na@x\nplain",
         false, false},
        {"a name of blanks is a name", " ", "a@x", false, "a@x", false, true},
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
        dialog.AutorDoublons->setChecked(c.allowDuplicates);
        open(c.name, c.typed);
        QTest::mouseClick(dialog.btQuitter, Qt::LeftButton);

        EXPECT_EQ(dialog.mAdresses->toPlainText(), c.left) << c.what;
        EXPECT_EQ(fake.messages, c.warned ? QStringList{kRemovedMessage} : QStringList{}) << c.what;
        EXPECT_EQ(dialog.isVisible(), !c.closed) << c.what;
        EXPECT_EQ(fake.beeps, c.closed ? 0 : 1) << c.what;
        if (!c.closed) {
            EXPECT_EQ(QApplication::focusWidget(), dialog.NomGroupe) << c.what;
        }
        dialog.hide();
    }
}

TEST_F(GroupEditorTest, CancelPutsTheShownNameBackAndKeepsTheLines) {
    open("Friends", "a@x");
    dialog.NomGroupe->setText("Enemies");
    dialog.mAdresses->setPlainText("b@x");
    QTest::mouseClick(dialog.SpeedButton1, Qt::LeftButton);

    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.NomGroupe->text(), "Friends");
    EXPECT_EQ(dialog.mAdresses->toPlainText(), "b@x");
}

TEST_F(GroupEditorTest, EscapeCancelsLikeTheCancelButton) {
    open("Friends", "");
    dialog.NomGroupe->setText("Enemies");
    QTest::keyClick(dialog.NomGroupe, Qt::Key_Escape);

    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.NomGroupe->text(), "Friends");
}

TEST_F(GroupEditorTest, TitleBarCloseChecksNothing) {
    open("", "a@x\na@x\nplain");
    dialog.close();

    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.mAdresses->toPlainText(), "a@x\na@x\nplain");
    EXPECT_EQ(fake.beeps, 0);
    EXPECT_TRUE(fake.messages.isEmpty());
}

TEST_F(GroupEditorTest, TypingStopsAtOneHundredCharactersButALongerStoredNameStays) {
    open("", "");
    QTest::keyClicks(dialog.NomGroupe, QString(120, 'n'));
    EXPECT_EQ(dialog.NomGroupe->text(), QString(100, 'n'));

    const QString stored(150, 's');
    setGroupName(dialog.NomGroupe, stored);
    QTest::keyClick(dialog.NomGroupe, Qt::Key_End);
    QTest::keyClick(dialog.NomGroupe, 'x');
    EXPECT_EQ(dialog.NomGroupe->text(), stored);
    QTest::keyClick(dialog.NomGroupe, Qt::Key_Backspace);
    EXPECT_EQ(dialog.NomGroupe->text(), QString(149, 's'));
}

TEST_F(GroupEditorTest, TabGoesFromNameToAddressesToTheCheckBoxAndEnterStartsALine) {
    open("", "");
    EXPECT_EQ(QApplication::focusWidget(), dialog.NomGroupe);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.mAdresses);
    QTest::keyClicks(dialog.mAdresses, "a@x");
    QTest::keyClick(dialog.mAdresses, Qt::Key_Return);
    QTest::keyClicks(dialog.mAdresses, "b@x");
    EXPECT_EQ(dialog.mAdresses->toPlainText(), "a@x\nb@x");
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.AutorDoublons);
}

TEST_F(GroupEditorTest, HelpOpensTopicThree) {
    open("", "");
    QTest::mouseClick(dialog.btAide, Qt::LeftButton);
    EXPECT_EQ(fake.helpTopics, QList<int>{3});
}

}  // namespace
