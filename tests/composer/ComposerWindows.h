#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>

#include "addressbook/GroupTree.h"
#include "composer/ComposerWindow.h"
#include "dialogs/SettingsDialog.h"
#include "tests/support/Controls.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WindowSetFixture.h"
#include "ui/Look.h"

// The program's windows over an empty data folder, the fake platform answering every box, and
// complete mail settings in the settings dialog.
class ComposerWindows : public WindowSetFixture {
protected:
    void SetUp() override {
        WindowSetFixture::SetUp();
        if (HasFatalFailure()) return;
        form = composer();
        setSettings(QStringLiteral("alice@velkin.test"), QStringLiteral("127.0.0.1"));
    }

    void setSettings(const QString& sender, const QString& smtpServer) {
        control<QLineEdit>(settingsDialog(), "senderAddressField")->setText(sender);
        control<QLineEdit>(settingsDialog(), "smtpServerField")->setText(smtpServer);
    }

    // As the user does it: a click on the radio button of the mode.
    void switchTo(QRadioButton* mode) { QTest::mouseClick(mode, Qt::LeftButton); }

    ComposerWindow* form = nullptr;
};
