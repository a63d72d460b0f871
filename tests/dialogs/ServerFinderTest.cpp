/*
 * Drives the server search from the settings dialog's button to the filled fields, with a local
 * HTTPS server playing the provider. A test calls serve() first, which starts that server, routes
 * the made-up host name to it and gives the application's search the test network; then it sets an
 * address and clicks the button. The answer arrives later through the event loop, so the tests
 * wait for a message or for the search to end before they look at the fields. A last test uses a
 * ServerSearch alone to time its stop().
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "app/ServerSearch.h"
#include "dialogs/ServerFinder.h"
#include "tests/mail/AutoconfigFiles.h"
#include "tests/support/Controls.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestNetwork.h"
#include "tests/support/WebServer.h"
#include "tests/support/WindowSetFixture.h"

// "Find the servers for this address" in the settings dialog, wired by the application: the
// provider's file comes from a local HTTPS server on a made-up network.
namespace {

const QString kAlice = QStringLiteral("alice@velkin.test");

// Limits short enough for a test run. The file request may take 5 seconds, far more than the 300
// ms delay some tests give the server, and the limit for the whole search is longer still at 8
// seconds.
DiscoveryTimes shortTimes() {
    DiscoveryTimes times;
    times.autoconfigRequest = std::chrono::milliseconds(5'000);
    times.srvLookups = std::chrono::milliseconds(200);
    times.probes = std::chrono::milliseconds(500);
    times.whole = std::chrono::milliseconds(8'000);
    return times;
}

}  // namespace

class ServerFinderTest : public WindowSetFixture {
protected:
    void SetUp() override {
        WindowSetFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the code below would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(certificates.available()) << certificates.whyUnavailable().toStdString();
        settingsDialog()->show();
    }

    void TearDown() override {
        // Hidden while the base fixture still stands; the base TearDown comes last, the reverse of
        // SetUp.
        settingsDialog()->hide();
        WindowSetFixture::TearDown();
    }

    // The provider's file, answered after `delayMs`.
    void serve(const QByteArray& file, int delayMs = 0) {
        // Replaces the server of an earlier call. The file is answered at one path only, with the
        // shared certificates, whose authority file is given to the search below.
        server = std::make_unique<WebServer>(
            QMap<QByteArray, WebServer::Answer>{{"/mail/config-v1.1.xml", {200, file, delayMs}}},
            certificates.server());
        // The search asks for port 443 of the made-up host; the route leads it to the port the
        // local server really has.
        network.route("autoconfig.velkin.test", 443, server->port());
        // The SRV lookup is replaced by one that returns no records, so the real DNS plays no part
        // in it.
        app->serverSearch()->setNetwork(
            {network.transports(), [](const QString&) { return QList<SrvRecord>(); },
             certificates.authorityFile()},
            shortTimes());
    }

    QLineEdit* field(const char* name) const { return control<QLineEdit>(settingsDialog(), name); }
    ServerFinder* finder() const {
        return control<ServerFinder>(settingsDialog(), "serverFinderButton");
    }

    const TestCertificates& certificates = TestCertificates::shared();
    TestNetwork network;
    // Empty until serve() is called, since the answer differs from test to test. As the last
    // member it is destroyed first, before the network that routes to it.
    std::unique_ptr<WebServer> server;
};

TEST_F(ServerFinderTest, OfferedForAnAddressWithADomainAndEmphasisedWhileNoServerIsSet) {
    // The two states are independent. The button is enabled by the address alone, and
    // alice@localhost is not enough; the bold font depends only on whether the SMTP server field
    // is empty, even while the button is disabled.
    const struct {
        QString address;
        QString smtpServer;
        bool enabled;
        bool bold;
    } rows[] = {
        {"", "", false, true},
        {"alice", "", false, true},
        {"alice@localhost", "", false, true},
        {kAlice, "", true, true},
        {kAlice, "mail.velkin.test", true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address.toStdString() + " / " + row.smtpServer.toStdString());
        field("senderAddressField")->setText(row.address);
        field("smtpServerField")->setText(row.smtpServer);
        EXPECT_EQ(finder()->isEnabled(), row.enabled);
        EXPECT_EQ(finder()->font().bold(), row.bold);
        EXPECT_EQ(finder()->text(), "&Find the servers for this address");
    }
}

// Enter validates the dialog from every control, this one too.
TEST_F(ServerFinderTest, EnterOnItValidatesTheDialog) {
    field("senderAddressField")->setText(kAlice);
    QTest::keyClick(finder(), Qt::Key_Return);
    EXPECT_FALSE(settingsDialog()->isVisible());
    EXPECT_EQ(settingsDialog()->result(), QDialog::Accepted);
    // Return on the focused button must not press it, or a search would now be running behind a
    // closed dialog.
    EXPECT_FALSE(app->serverSearch()->running());
}

TEST_F(ServerFinderTest, FillsTheServerFieldsOffTheWindowsThreadAndSaysWhereFrom) {
    // The 300 ms delay keeps the answer away long enough for the checks of the waiting state right
    // after the click.
    serve(autoconfigFile(
              serverElements("pop.velkin.test", "995", "SSL", "password-cleartext"),
              serverElements("smtp.velkin.test", "587", "STARTTLS", "OAuth2", "%EMAILLOCALPART%"),
              "<oAuth2><issuer>login.velkin.test</issuer></oAuth2>"),
          300);
    field("senderAddressField")->setText(kAlice);
    field("smtpPasswordField")->setText("typed before");

    QTest::mouseClick(finder(), Qt::LeftButton);

    // The click came back before the answer: the dialog waits without blocking.
    EXPECT_EQ(finder()->text(), "Looking for the servers...");
    EXPECT_FALSE(finder()->isEnabled());
    // Runs the event loop until the message comes, which lets the answer reach the dialog. The
    // fields are read only after it.
    QTRY_COMPARE_WITH_TIMEOUT(fake.messages.size(), 1, 10'000);
    EXPECT_EQ(fake.messages.constFirst(),
              "Servers for alice@velkin.test:\n"
              "SMTP smtp.velkin.test:587, found by the provider's autoconfig file "
              "https://autoconfig.velkin.test/mail/config-v1.1.xml. It asks for an OAuth 2.0 "
              "sign-in at login.velkin.test.\n"
              "POP3 pop3s://pop.velkin.test, found by the provider's autoconfig file "
              "https://autoconfig.velkin.test/mail/config-v1.1.xml.\n\n"
              "Check them, type your password, then Validate.");
    EXPECT_EQ(field("smtpServerField")->text(), "smtp.velkin.test:587");
    EXPECT_EQ(field("smtpUserField")->text(), "alice");
    EXPECT_EQ(control<QComboBox>(settingsDialog(), "smtpAccessList")->currentIndex(),
              int(SmtpAccess::Login));
    // The file's port 995 with SSL is shown as the pop3s scheme without a port, while the SMTP
    // server above keeps its :587.
    EXPECT_EQ(field("pop3ServerField")->text(), "pop3s://pop.velkin.test");
    EXPECT_EQ(field("pop3UserField")->text(), kAlice);
    EXPECT_EQ(field("smtpPasswordField")->text(), "typed before");
    EXPECT_EQ(finder()->text(), "&Find the servers for this address");
    EXPECT_TRUE(finder()->isEnabled());
    EXPECT_FALSE(finder()->font().bold());
    EXPECT_TRUE(settingsDialog()->isVisible());
}

TEST_F(ServerFinderTest, NothingFoundLeavesTheFieldsAsTheyWere) {
    // The server answers 200, so it is the content that fails to be a provider's file, not the
    // request.
    serve("<html>Not here</html>");
    field("senderAddressField")->setText(kAlice);
    field("pop3ServerField")->setText("typed.velkin.test");

    QTest::mouseClick(finder(), Qt::LeftButton);

    QTRY_COMPARE_WITH_TIMEOUT(fake.messages.size(), 1, 10'000);
    EXPECT_EQ(fake.messages.constFirst(),
              "No servers found for velkin.test: type them as your provider gives them.");
    EXPECT_EQ(field("smtpServerField")->text(), "");
    EXPECT_EQ(field("pop3ServerField")->text(), "typed.velkin.test");
    EXPECT_TRUE(finder()->isEnabled());
}

TEST_F(ServerFinderTest, AnswerForAnAddressChangedMeanwhileIsDropped) {
    serve(autoconfigFile(serverElements("pop.velkin.test", "995", "SSL", "password-cleartext"),
                         serverElements("smtp.velkin.test", "465", "SSL", "password-cleartext")),
          300);
    field("senderAddressField")->setText(kAlice);
    QTest::mouseClick(finder(), Qt::LeftButton);
    // Set while the answer is still held back by the 300 ms delay, so it comes for an address no
    // longer in the field.
    field("senderAddressField")->setText("bob@velkin.test");

    // Both waits must pass before the checks below: they assert that nothing happened, which would
    // hold trivially while the search was still running.
    QTRY_VERIFY_WITH_TIMEOUT(!app->serverSearch()->running(), 10'000);
    QTRY_COMPARE(finder()->text(), "&Find the servers for this address");

    EXPECT_TRUE(fake.messages.isEmpty());
    EXPECT_EQ(field("smtpServerField")->text(), "");
    EXPECT_EQ(field("pop3ServerField")->text(), "");
}

// The close of the program stops a search at once, however slow its servers.
TEST(ServerSearch, StopEndsASlowSearchAtOnce) {
    const TestCertificates& certificates = TestCertificates::shared();
    ASSERT_TRUE(certificates.available()) << certificates.whyUnavailable().toStdString();
    // Held back for 5 seconds, so the search is still waiting for this answer when it is stopped.
    WebServer slow({{"/mail/config-v1.1.xml", {200, "<clientConfig/>", 5'000}}},
                   certificates.server());
    TestNetwork network;
    network.route("autoconfig.velkin.test", 443, slow.port());
    ServerSearch search;
    search.setNetwork({network.transports(), [](const QString&) { return QList<SrvRecord>(); },
                       certificates.authorityFile()},
                      shortTimes());
    // Attached before start() so that no signal can be missed.
    QSignalSpy finished(&search, &ServerSearch::finished);
    search.start(kAlice);
    // Gives the search time to get under way, so that stop() meets a running one.
    QTest::qWait(200);

    QElapsedTimer clock;
    clock.start();
    search.stop();

    // Half a second is a tenth of the server's delay: a stop that waited for the answer would fail
    // here.
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_FALSE(search.running());
    // A signal already queued would be delivered during this wait, so the count shows that a
    // stopped search reports nothing.
    QTest::qWait(100);
    EXPECT_EQ(finished.size(), 0);
}
