#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>

#include "composer/Sending.h"
#include "composer/Unit1en.h"
#include "dialogs/Unit3en.h"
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
        form = Form1en;
        setSettings(QStringLiteral("alice@velkin.test"), QStringLiteral("127.0.0.1"));
    }

    void TearDown() override {
        setSendingTransportFactory([] { return makeSocketTransport(); });
        WindowSetFixture::TearDown();
    }

    static void setSettings(const QString& sender, const QString& smtpServer) {
        Configen->AdrExpediteur->setText(sender);
        Configen->AdrSMTP->setText(smtpServer);
    }

    // As the user does it: a click on the radio button of the mode.
    void switchTo(QRadioButton* mode) { QTest::mouseClick(mode, Qt::LeftButton); }

    TForm1en* form = nullptr;
};
