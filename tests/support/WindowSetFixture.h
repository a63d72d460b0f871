#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "addressbook/GroupEditor.h"
#include "app/Application.h"
#include "composer/ComposerWindow.h"
#include "core/AppInfo.h"
#include "core/Paths.h"
#include "dialogs/AboutBox.h"
#include "dialogs/SettingsDialog.h"
#include "reception/ReceptionDesk.h"
#include "tests/support/Controls.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/ListEntries.h"
#include "tests/support/TestFiles.h"
#include "ui/ProgressBox.h"

// A data folder of its own (the marker file in it too) with the fake platform answering every
// box; the settings file in use is forgotten after it.
class DataFolderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dataDir.isValid());
        paths::setDataDir(dataDir.path());
        paths::setMarkerFilePath(dataDir.filePath(QStringLiteral("korbo.txt")));
    }

    void TearDown() override {
        paths::setDataDir(QString());
        paths::setMarkerFilePath(appinfo::kDefaultMarkerFile);
        paths::setCurrentSettingsFile(QString());
    }

    QString dataFile(const QString& name) const { return dataDir.filePath(name); }

    QTemporaryDir dataDir;
    FakePlatform fake;
};

// The six windows of one run over that folder: each test gets a fresh set.
class WindowSetFixture : public DataFolderFixture {
protected:
    void SetUp() override {
        DataFolderFixture::SetUp();
        if (HasFatalFailure()) return;
        app = std::make_unique<Application>();
    }

    void TearDown() override {
        app.reset();
        DataFolderFixture::TearDown();
    }

    ComposerWindow* composer() const { return app->composer(); }
    SettingsDialog* settingsDialog() const { return app->settingsDialog(); }
    GroupEditor* groupEditor() const { return app->groupEditor(); }
    AboutBox* aboutBox() const { return app->aboutBox(); }
    ProgressBox* progressBox() const { return app->progressBox(); }
    ReceptionDesk* desk() const { return app->receptionDesk(); }

    std::unique_ptr<Application> app;
};
