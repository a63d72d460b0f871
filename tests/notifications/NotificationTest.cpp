/*
 * Follows a retrieval from a scripted POP3 server through the program to the D-Bus call that shows
 * a notice, and back from a chosen action to the open desk. mailbox() writes both sides of the
 * POP3 dialogue, retrieve() plays it against the program, and the stub service records the calls
 * it receives. The stub runs in the test's own thread, so its calls arrive only while a wait such
 * as qWaitFor runs the event loop. The last tests check that a missing or silent service holds
 * nothing up.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/Application.h"
#include "core/Paths.h"
#include "dialogs/SettingsDialog.h"
#include "reception/ReceptionDesk.h"
#include "tests/notifications/StubNotificationServer.h"
#include "tests/support/Controls.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/ScriptedServer.h"
#include "ui/DesktopNotifier.h"

using namespace std::chrono_literals;

namespace {

struct Velkin {
    QString from;
    QString subject;
};

// A mailbox holding these velkins, as the retrieval reads it.
QStringList mailbox(const QList<Velkin>& velkins) {
    // "S:" lines are what the server says and "C:" lines what the program must send. CAPA is
    // refused, so the login goes by plain USER and PASS. Four velkins make the STAT answer "+OK 4
    // 400"; with none, the program is expected to quit straight after STAT.
    QStringList script = {
        "S: +OK ready",
        "C: CAPA",
        "S: -ERR",
        "C: USER ann",
        "S: +OK",
        "C: PASS pw",
        "S: +OK",
        "C: STAT",
        QStringLiteral("S: +OK %1 %2").arg(velkins.size()).arg(velkins.size() * 100)};
    // A server without unique ids: every header is read, as this test is about the notice.
    if (!velkins.isEmpty())
        script << "C: UIDL"
               << "S: -ERR unknown";
    // POP3 numbers messages from 1. TOP with 0 asks for the header and no body lines; the empty
    // line ends the header and the lone dot ends the answer.
    for (int i = 0; i < velkins.size(); ++i)
        script << QStringLiteral("C: TOP %1 0").arg(i + 1) << "S: +OK"
               << "S: From: " + velkins[i].from << "S: Subject: " + velkins[i].subject << "S: "
               << "S: .";
    return script << "C: Quit";
}

// One more than the notice lists, and the first two contain characters that markup would give a
// meaning to.
const QList<Velkin> kFour = {{"Ann <ann@x.test>", "[T] Lunch at noon?"},
                             {"bob@x.test", "[T] <b>Tom & Jerry</b>"},
                             {"cy@x.test", "[T] third"},
                             {"dee@x.test", "[T] fourth"}};

// The program's windows with the desktop's own notifier, on the private session bus.
class DesktopNotices : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        paths::setCurrentSettingsFile(dir.filePath(QStringLiteral("velkin.ini")));
        // The notifier is a member of the fixture and declared before app, so this pointer stays
        // good for as long as the program runs.
        fake.notifier = &notifier;
        app = std::make_unique<Application>();
        desk = app->receptionDesk();
        // The user and password must match the USER and PASS lines that mailbox() expects.
        control<QLineEdit>(app->settingsDialog(), "pop3UserField")->setText(QStringLiteral("ann"));
        control<QLineEdit>(app->settingsDialog(), "pop3PasswordField")
            ->setText(QStringLiteral("pw"));
    }
    void TearDown() override { app.reset(); }

    // A retrieval by the button while the desk is hidden, so not watched.
    void retrieve(const QList<Velkin>& velkins) {
        ScriptedServer server(mailbox(velkins));
        // Each retrieval has a server of its own, so the address in the settings is renewed every
        // time.
        control<QLineEdit>(app->settingsDialog(), "pop3ServerField")->setText(server.address());
        desk->hide();
        desk->findChild<QAbstractButton*>(QStringLiteral("getVelkinsButton"))->click();
        ASSERT_TRUE(server.waitFinished());
        // An empty failure means that the dialogue went as scripted. A failed ASSERT in this
        // helper leaves only the helper; the calling test goes on.
        ASSERT_EQ(server.failure(), QString());
        ASSERT_TRUE(fake.errors.isEmpty()) << fake.errors.join('\n').toStdString();
    }

    FakePlatform fake;
    DesktopNotifier notifier;
    QTemporaryDir dir;
    std::unique_ptr<Application> app;
    ReceptionDesk* desk = nullptr;
};

TEST_F(DesktopNotices, NewVelkinsGiveOneNoticeWhoseActionsOpenTheDesk) {
    StubNotificationServer service;
    ASSERT_TRUE(service.start());

    retrieve(kFour);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.calls.size() == 1; })) << service.calls.size();
    // A copy, because the list grows when the second notice arrives.
    const StubNotificationServer::Call call = service.calls[0];
    EXPECT_EQ(call.appName, QStringLiteral("Velkin"));
    // In the notification protocol 0 asks for a new notice; any other number names the one to
    // replace.
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.icon, QStringLiteral("org.example.velkin.Velkin"));
    EXPECT_EQ(call.summary, QStringLiteral("4 new velkins"));
    // The first three, the servers' texts escaped: the service may read markup.
    EXPECT_EQ(call.body, QStringLiteral("Ann &lt;ann@x.test&gt;: Lunch at noon?\n"
                                        "bob@x.test: &lt;b&gt;Tom &amp; Jerry&lt;/b&gt;\n"
                                        "cy@x.test: third"));
    // The list alternates key and label. "default" is the key for a click on the notice itself,
    // "open-desk" the key of a button.
    EXPECT_EQ(call.actions,
              (QStringList{"default", "Open Reception Desk", "open-desk", "Open Reception Desk"}));
    EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(),
              QStringLiteral("org.example.velkin.Velkin"));
    EXPECT_EQ(call.hints.value(QStringLiteral("category")).toString(),
              QStringLiteral("email.arrived"));
    // With -1 the service decides how long the notice stays.
    EXPECT_EQ(call.timeout, -1);
    ASSERT_EQ(service.givenIds.size(), 1);
    const uint id = service.givenIds[0];

    // Another notice's action is not ours.
    service.invokeAction(id + 1, QStringLiteral("default"));
    // That nothing happens can only be seen after giving the signal time to arrive. retrieve()
    // left the desk hidden, so a visible desk would come from this action.
    QTest::qWait(200);
    EXPECT_FALSE(desk->isVisible());
    for (const QString& action : {QStringLiteral("default"), QStringLiteral("open-desk")}) {
        // Hidden again, so that the second action has to open the desk by itself.
        desk->hide();
        service.invokeAction(id, action);
        EXPECT_TRUE(QTest::qWaitFor([&] { return desk->isVisible(); })) << action.toStdString();
    }

    // The next notice takes the place of the first.
    retrieve({{"eve@x.test", "[T] later"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.calls.size() == 2; })) << service.calls.size();
    EXPECT_EQ(service.calls[1].replacesId, id);
    EXPECT_EQ(service.calls[1].summary, QStringLiteral("1 new velkin"));
    EXPECT_EQ(service.calls[1].body, QStringLiteral("eve@x.test: later"));
}

TEST_F(DesktopNotices, ARetrievalWithoutNewVelkinsSendsNothing) {
    StubNotificationServer service;
    ASSERT_TRUE(service.start());
    retrieve({});
    // Calls of one connection arrive in order: a call from the empty retrieval would come first.
    retrieve({{"eve@x.test", "[T] only one"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.calls.size() == 1; })) << service.calls.size();
    EXPECT_EQ(service.calls[0].summary, QStringLiteral("1 new velkin"));
    // Leaves time for a surplus call, which the wait above would miss because it ends at the
    // first.
    QTest::qWait(200);
    EXPECT_EQ(service.calls.size(), 1);
}

// No service, or one that never answers: the call returns at once (a waiting call would wait
// for the bus's time-out, 25 s), and the program goes on.
TEST_F(DesktopNotices, NothingWaitsForAnAbsentOrSilentService) {
    for (const bool silentService : {false, true}) {
        SCOPED_TRACE(silentService ? "silent service" : "no service");
        std::unique_ptr<StubNotificationServer> service;
        if (silentService) {
            service = std::make_unique<StubNotificationServer>(true);
            ASSERT_TRUE(service->start());
        }
        QElapsedTimer clock;
        clock.start();
        notifier.announce({{"ann@x.test", "[T] hello"}});
        EXPECT_LT(clock.elapsed(), 1000);
        if (service) {
            // Shows that the call did reach the silent service; otherwise the quick return above
            // would prove little.
            ASSERT_TRUE(QTest::qWaitFor([&] { return service->calls.size() == 1; }))
                << service->calls.size();
        }
        retrieve(kFour);
        // The clock has run since before announce(), so the limit covers both notices and lies far
        // below the bus's 25 s.
        EXPECT_LT(clock.elapsed(), 5000);
    }
}

// The body does nothing to take the bus away, so this test has to run in an environment without
// one.
TEST_F(DesktopNotices, WithoutBusNothingShowsAndNothingWaits) {
    QElapsedTimer clock;
    clock.start();
    notifier.announce({{"ann@x.test", "[T] hello"}});
    EXPECT_LT(clock.elapsed(), 1000);
    retrieve(kFour);
    // The retrieval completes and counts its velkins although no notice can be shown.
    EXPECT_EQ(desk->unseenCount(), 4);
}

}  // namespace
