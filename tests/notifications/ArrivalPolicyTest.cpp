/*
 * Runs retrievals through the whole application in test mode and checks which of them reach a
 * recording notifier, and how the unseen count and its tray text follow. The fake platform
 * collects the notices in a list. Each case sets the option and the window state first and then
 * retrieves, by the button or by the timer.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/Application.h"
#include "core/Paths.h"
#include "dialogs/SettingsDialog.h"
#include "reception/ReceptionDesk.h"
#include "tests/support/Controls.h"
#include "tests/support/FakePlatform.h"
#include "ui/UnseenTrayIcon.h"

namespace {

// Which retrievals reach the desktop's notice: the ones the user did not watch, while the
// settings allow it. The test mode stands in for the server: each run adds twenty new entries.
class ArrivalPolicy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Set before the Application is built, so the program starts from a file in the temporary
        // directory and not from the user's own settings.
        paths::setCurrentSettingsFile(dir.filePath(QStringLiteral("velkin.ini")));
        app = std::make_unique<Application>();
        desk = app->receptionDesk();
        control<QCheckBox>(desk, "testModeBox")->setChecked(true);
    }
    void TearDown() override { app.reset(); }

    // Declared before app, so it exists before the program starts and outlives it.
    FakePlatform fake;
    QTemporaryDir dir;
    std::unique_ptr<Application> app;
    ReceptionDesk* desk = nullptr;
};

TEST_F(ArrivalPolicy, OnlyUnwatchedRetrievalsAreAnnouncedWhileTheSettingAllows) {
    struct Case {
        const char* name;
        bool byTimer;
        bool deskActive;
        bool settingOn;
        bool announced;
    };
    // With the setting on, only the button with an active desk stays silent: that user is
    // watching. The timer's retrieval is announced even then.
    const Case cases[] = {
        {"button, desk hidden", false, false, true, true},
        {"button, desk active", false, true, true, false},
        {"timer, desk active", true, true, true, true},
        {"timer, desk hidden", true, false, true, true},
        {"timer, setting off", true, false, false, false},
        {"button, desk hidden, setting off", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder lives through all the cases, and the checks below expect the notices of
        // this run alone.
        fake.recordingNotifier.announced.clear();
        control<QCheckBox>(app->settingsDialog(), "announceBox")->setChecked(c.settingOn);
        if (c.deskActive) {
            desk->show();
            desk->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(desk));
        } else {
            desk->hide();
        }
        if (c.byTimer) {
            // The period stays 0: the timer fires once and the retrieval does not re-arm it.
            auto* timer = control<QTimer>(desk, "retrievalTimer");
            timer->start(0);
            // Both conditions are needed: before the timer fires, retrieving() is false as well,
            // and the wait would end too early.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !timer->isActive() && !desk->retrieving(); }));
            QTest::qWait(50);
        } else {
            desk->findChild<QAbstractButton*>(QStringLiteral("getVelkinsButton"))->click();
        }
        // This holds for the sixth run as for the first: the entries of earlier runs do not add up
        // to 40 or more.
        EXPECT_EQ(desk->unseenCount(), 20);
        if (!c.announced) {
            EXPECT_TRUE(fake.recordingNotifier.announced.isEmpty());
            continue;
        }
        ASSERT_EQ(fake.recordingNotifier.announced.size(), 1);
        const QList<ArrivedVelkin>& velkins = fake.recordingNotifier.announced[0];
        ASSERT_EQ(velkins.size(), 20);
        EXPECT_EQ(velkins[0].sender, QStringLiteral("Monadr1@example.com"));
        EXPECT_EQ(velkins[0].subject, QStringLiteral("[t] Message n° 1"));
    }
}

TEST_F(ArrivalPolicy, TheUnseenCountFollowsTheList) {
    QList<int> counts;
    QObject::connect(desk, &ReceptionDesk::unseenCountChanged,
                     [&counts](int count) { counts << count; });
    desk->findChild<QAbstractButton*>(QStringLiteral("getVelkinsButton"))->click();
    // Fatal, because last() below needs a list that is not empty.
    ASSERT_FALSE(counts.isEmpty());
    EXPECT_EQ(counts.last(), 20);
    desk->markAllSeen();
    EXPECT_EQ(counts.last(), 0);
    EXPECT_EQ(desk->unseenCount(), 0);
}

TEST(UnseenTrayText, SaysTheCount) {
    EXPECT_EQ(unseenTrayText(0), QStringLiteral("Velkin: no unseen velkin"));
    EXPECT_EQ(unseenTrayText(1), QStringLiteral("Velkin: 1 unseen velkin"));
    EXPECT_EQ(unseenTrayText(12), QStringLiteral("Velkin: 12 unseen velkins"));
}

}  // namespace
