/*
 * Sets up a composer window whose address book and groups are written into the test's data folder,
 * with short ways to the file paths, the recipient mode and the group tree. The helpers that touch
 * a control need SetUp to have finished, as form is null until then.
 */
#pragma once

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include "addressbook/AddressBookPanel.h"
#include "addressbook/GroupTree.h"
#include "core/AppInfo.h"
#include "core/Paths.h"
#include "tests/support/Controls.h"
#include "tests/support/ListEntries.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WindowSetFixture.h"

// The program's windows with complete mail settings, the book and groups written into a fresh
// folder.
class ComposerFixture : public WindowSetFixture {
protected:
    ComposerWindow* form = nullptr;

    void SetUp() override {
        WindowSetFixture::SetUp();
        // A fatal failure in the base class only returns from its own SetUp; without this check
        // the lines below would go on with windows that may not exist.
        if (HasFatalFailure()) return;
        paths::setCurrentSettingsFile(dataFile(appinfo::kSettingsFileName));
        control<QLineEdit>(settingsDialog(), "senderAddressField")->setText("me@velkin.test");
        control<QLineEdit>(settingsDialog(), "smtpServerField")->setText("127.0.0.1");
        form = composer();
        form->addressBook()->setEditFiles(bookPath(), groupsPath());
    }

    QString bookPath() const { return dataFile(appinfo::kAddressBookFileName); }
    QString groupsPath() const { return dataFile(appinfo::kGroupsFileName); }

    // Data files that cannot be written: their folder does not exist.
    void makeDataFilesUnwritable() {
        // Only the paths change; what the book and the tree already show stays.
        form->addressBook()->setEditFiles(dataFile("missing/" + appinfo::kAddressBookFileName),
                                          dataFile("missing/" + appinfo::kGroupsFileName));
    }

    void setManyRecipients(bool many) {
        // Switching back checks the other button, as an exclusive radio button does not uncheck
        // itself.
        control<QRadioButton>(form, many ? "manyRecipientsButton" : "uniqueRecipientButton")
            ->setChecked(true);
    }

    GroupTree* tree() const { return control<GroupTree>(form, "groupsTree"); }
};
