#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "app/AppInfo.h"
#include "app/Paths.h"
#include "app/WindowSet.h"
#include "tests/support/FakePlatform.h"

// The six windows of one run over a data folder of their own, with the fake platform answering
// every box. Each test gets a fresh set; the globals are cleared after it.
class FrameWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dataDir.isValid());
        paths::setDataDir(dataDir.path());
        paths::setMarkerFilePath(dataDir.filePath(QStringLiteral("korbo.txt")));
        createWindows();
    }

    void TearDown() override {
        destroyWindows();
        paths::setDataDir(QString());
        paths::setMarkerFilePath(appinfo::kDefaultMarkerFile);
        CheminIni.clear();
    }

    QString dataFile(const QString& name) const { return dataDir.filePath(name); }

    QTemporaryDir dataDir;
    FakePlatform fake;
};
