#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "addressbook/Unit2en.h"
#include "app/WindowSet.h"
#include "composer/Unit1en.h"
#include "core/AppInfo.h"
#include "core/Paths.h"
#include "tests/support/WindowSetFixture.h"
#include "ui/Look.h"

namespace {

// A groups file whose reading stopped at a faulty line, which could not be copied aside either
// (a copy of that name is already there), must survive an "Add...".
class UnreadGroupsFile : public DataFolderFixture {};

TEST_F(UnreadGroupsFile, AnAddLeavesAFileThatCouldNotBeKeptAsideAlone) {
    const QString groups = dataFile(appinfo::kGroupsFileName);
    const QByteArray faulty = "friends\r\n\t\t\tbob@x\r\nmore\r\n";
    writeFile(groups, faulty);
    fake.fixedNow = QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26));
    writeFile(groups + ".unread-20260314-150926", "an older copy");
    fake.onModal = [](QDialog* dialog) {
        if (dialog == NomGrpen) {
            NomGrpen->NomGroupe->setText("new");
            NomGrpen->mAdresses->setPlainText("n@x");
            NomGrpen->btQuitter->click();
        }
        return int(QDialog::Accepted);
    };
    createWindows();
    Form1en->show();
    QCoreApplication::processEvents();

    Form1en->sbAjoutGroupeClick(Form1en->sbAjoutGroupe);

    EXPECT_EQ(fake.messages, QStringList{"Warning : groups couldn't be saved !"});
    EXPECT_EQ(readFile(groups), faulty);
    EXPECT_EQ(Form1en->lbGroupes->topLevelItemCount(), 2) << "the part read and the new group";
}

}  // namespace
