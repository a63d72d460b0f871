#pragma once

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <memory>

#include "addressbook/GroupTree.h"
#include "addressbook/Unit2en.h"
#include "composer/Unit1en.h"
#include "core/AppInfo.h"
#include "core/Paths.h"
#include "dialogs/Unit3en.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/ListEntries.h"
#include "tests/support/TestFiles.h"
#include "ui/Look.h"

// A composer with its settings dialog and group editor, its data files in a fresh folder.
class ComposerFixture : public ::testing::Test {
protected:
    FakePlatform fake;
    QTemporaryDir folder;
    std::unique_ptr<TConfigen> settings;
    std::unique_ptr<TNomGrpen> editor;
    std::unique_ptr<TForm1en> form;

    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        paths::setCurrentSettingsFile(folder.filePath(appinfo::kSettingsFileName));
        settings = std::make_unique<TConfigen>();
        Configen = settings.get();
        Configen->AdrExpediteur->setText("me@velkin.test");
        Configen->AdrSMTP->setText("127.0.0.1");
        editor = std::make_unique<TNomGrpen>();
        NomGrpen = editor.get();
        form = std::make_unique<TForm1en>();
        Form1en = form.get();
    }

    void TearDown() override {
        Form1en = nullptr;
        NomGrpen = nullptr;
        Configen = nullptr;
    }

    QString bookPath() const {
        return paths::dataFilePath(paths::currentSettingsFile(), appinfo::kAddressBookFileName);
    }
    QString groupsPath() const {
        return paths::dataFilePath(paths::currentSettingsFile(), appinfo::kGroupsFileName);
    }

    // Data files that cannot be written: the settings file's folder does not exist.
    void makeDataFilesUnwritable() {
        paths::setCurrentSettingsFile(folder.filePath("missing/velkin.ini"));
    }

    void setManyRecipients(bool many) {
        (many ? form->chxMultiples : form->chxUnique)->setChecked(true);
    }

    GroupTree* tree() const { return static_cast<GroupTree*>(form->lbGroupes); }
};
