/*
 * Starts the composer on a groups file that can neither be read to its end nor copied aside, then
 * adds a group through the editor. The file must keep its bytes although the tree takes the new
 * group.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "addressbook/GroupEditor.h"
#include "addressbook/GroupTree.h"
#include "app/Application.h"
#include "composer/ComposerWindow.h"
#include "core/AppInfo.h"
#include "core/Paths.h"
#include "tests/support/WindowSetFixture.h"
#include "ui/Look.h"

namespace {

// A groups file whose reading stopped at a faulty line, which could not be copied aside either
// (a copy of that name is already there), must survive an "Add...".
class UnreadGroupsFile : public WindowSetFixture {};

TEST_F(UnreadGroupsFile, AnAddLeavesAFileThatCouldNotBeKeptAsideAlone) {
    const QString groups = dataFile(appinfo::kGroupsFileName);
    const QByteArray faulty = "friends\r\n\t\t\tbob@x\r\nmore\r\n";
    writeFile(groups, faulty);
    // Set before the composer shows, because the copy's name carries the time: 15:09:26 on 14
    // March 2026 gives the suffix 20260314-150926, which the next line occupies.
    fake.fixedNow = QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26));
    writeFile(groups + ".unread-20260314-150926", "an older copy");
    // Plays the user in the group editor; any other dialog is just accepted.
    fake.onModal = [this](QDialog* dialog) {
        if (dialog == groupEditor()) {
            control<QLineEdit>(groupEditor(), "nameField")->setText("new");
            control<QPlainTextEdit>(groupEditor(), "addressesText")->setPlainText("n@x");
            control<QPushButton>(groupEditor(), "validateButton")->click();
        }
        return int(QDialog::Accepted);
    };
    composer()->show();
    QCoreApplication::processEvents();

    QTest::mouseClick(control<QPushButton>(composer(), "addGroupButton"), Qt::LeftButton);

    // One message from the start and one from the refused save; the checks below index both.
    ASSERT_EQ(fake.messages.size(), 2);
    EXPECT_TRUE(fake.messages[0].endsWith("Could not be copied, so left untouched:\n" + groups))
        << "told at start: " << fake.messages[0].toStdString();
    EXPECT_EQ(fake.messages[1], "Warning : groups couldn't be saved !");
    EXPECT_EQ(readFile(groups), faulty);
    // "friends" was read before the fault and "new" was added; "more" comes after it and is
    // missing.
    EXPECT_EQ(control<GroupTree>(composer(), "groupsTree")->topLevelItemCount(), 2)
        << "the part read and the new group";
}

}  // namespace
