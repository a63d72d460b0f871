#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/WindowSet.h"
#include "core/AppInfo.h"
#include "core/Paths.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/ListEntries.h"
#include "tests/support/TestFiles.h"

// A data folder of its own (the marker file in it too) with the fake platform answering every
// box; whatever windows the test created are destroyed and the globals cleared after it.
class DataFolderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dataDir.isValid());
        paths::setDataDir(dataDir.path());
        paths::setMarkerFilePath(dataDir.filePath(QStringLiteral("korbo.txt")));
    }

    void TearDown() override {
        destroyWindows();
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
        createWindows();
    }
};
