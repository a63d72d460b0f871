#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/Look.h"
#include "app/Paths.h"
#include "app/WindowSet.h"
#include "composer/Sending.h"
#include "composer/Unit1en.h"
#include "dialogs/Unit3en.h"
#include "tests/composer/QtPrinting.h"
#include "tests/support/FakePlatform.h"

// The program's windows over an empty data folder, the fake platform answering every box, and
// complete mail settings in the settings dialog.
class ComposerWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dataDir.isValid());
        paths::setDataDir(dataDir.path());
        paths::setMarkerFilePath(dataDir.filePath(QStringLiteral("korbo.txt")));
        createWindows();
        form = Form1en;
        setSettings(QStringLiteral("alice@velkin.test"), QStringLiteral("127.0.0.1"));
    }

    void TearDown() override {
        setSendingTransportFactory([] { return makeSocketTransport(); });
        destroyWindows();
        paths::setDataDir(QString());
        CheminIni.clear();
    }

    static void setSettings(const QString& sender, const QString& smtpServer) {
        Configen->AdrExpediteur->setText(sender);
        Configen->AdrSMTP->setText(smtpServer);
    }

    // As the user does it: a click on the radio button of the mode.
    void switchTo(QRadioButton* mode) { QTest::mouseClick(mode, Qt::LeftButton); }

    static QStringList entries(const QListWidget* list) {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
        return texts;
    }

    QTemporaryDir dataDir;
    FakePlatform fake;
    TForm1en* form = nullptr;
};
