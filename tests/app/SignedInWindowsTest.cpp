#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "composer/ComposerWindow.h"
#include "core/RefreshTokenKeeper.h"
#include "dialogs/SettingsDialog.h"
#include "dialogs/SignInDialog.h"
#include "reception/ReceptionDesk.h"
#include "tests/support/AuthorizationServer.h"
#include "tests/support/Controls.h"
#include "tests/support/MailServers.h"
#include "tests/support/MemoryKeyring.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WindowSetFixture.h"

// The sign-in made in the windows serves the composer's send and the reception desk's
// retrieval, against the real Postfix and Dovecot.

namespace {

const QString kAlice = QStringLiteral("alice@velkin.test");
const QString kBob = QStringLiteral("bob@velkin.test");

class SignedInWindows : public WindowSetFixture {
protected:
    // A failed ASSERT in the base SetUp() only leaves that function, hence the check before going
    // on. The old application is destroyed before the keyring is set and the new one is built
    // after it.
    void SetUp() override {
        WindowSetFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(servers.available()) << servers.whyUnavailable().toStdString();
        // The windows take the keyring as they start.
        app.reset();
        fake.keyring = &keyring;
        app = std::make_unique<Application>();
        // The desktop's opener is the stand-in browser, which follows the sign-in at once.
        fake.whenUrlOpened = [](const QUrl& url) {
            // FullyEncoded keeps the percent escapes of the query, so nested addresses and scopes
            // reach the server as they were built.
            browseWithStandIn(url.toString(QUrl::FullyEncoded));
        };
        // The servers are shared between tests, so leftover mail would upset the counts of one
        // message expected below.
        for (const QString& box : {kAlice, kBob}) servers.clearMailbox(box);
        const QList<std::pair<const char*, QString>> fields = {
            {"senderAddressField", kAlice},
            {"smtpServerField", servers.smtpAddress()},
            {"smtpUserField", kAlice},
            {"pop3ServerField", servers.pop3Address()},
            {"pop3UserField", kAlice}};
        for (const auto& [name, text] : fields)
            control<QLineEdit>(settingsDialog(), name)->setText(text);
    }

    // The sign-in dialog as the user fills it for one server, then "Sign in".
    void signIn(QDialog* dialog, int server) {
        control<QComboBox>(dialog, "serverList")->setCurrentIndex(server);
        // The enum value is used as the list index, so the entries must stand in the order of
        // SignInKind.
        control<QComboBox>(dialog, "signInKindList")
            ->setCurrentIndex(int(SignInKind::OAuthBrowser));
        control<QLineEdit>(dialog, "issuerField")->setText(authorization.issuer().toString());
        control<QLineEdit>(dialog, "clientIdField")->setText(QStringLiteral("velkin-test"));
        QTest::mouseClick(control<QPushButton>(dialog, "signInButton"), Qt::LeftButton);
        // The status is read straight after the click, so the whole sign-in has to finish inside
        // the click's handler.
        EXPECT_EQ(control<QLabel>(dialog, "signInStatus")->text(),
                  QStringLiteral("Signed in as %1. The desktop's keyring keeps the sign-in.")
                      .arg(kAlice));
    }

    MailServers& servers = MailServers::sharedOAuth();
    TestAuthorizationServer& authorization = MailServers::oauthAuthorizationServer();
    MemoryKeyring keyring;
};

}  // namespace

TEST_F(SignedInWindows, TheSignInServesTheComposerAndTheDesk) {
    // The hook must be in place before the click below, which opens the dialog. It plays the
    // user's part and returns the dialog's result in place of a modal loop.
    fake.onModal = [this](QDialog* shown) {
        EXPECT_EQ(shown, app->signInDialog());
        signIn(shown, 0);
        signIn(shown, 1);
        QTest::mouseClick(control<QPushButton>(shown, "okButton"), Qt::LeftButton);
        return shown->result();
    };
    QTest::mouseClick(control<QPushButton>(settingsDialog(), "signInButton"), Qt::LeftButton);
    ASSERT_EQ(fake.openedUrls.size(), 2);
    EXPECT_EQ(keyring.entries.size(), 1u) << "one refresh token for the user at the issuer";
    // The key is made from issuer and user, so the second sign-in lands on the entry of the first:
    // two opened addresses, one stored token.
    EXPECT_EQ(keyring.entries.count(refreshTokenKey(authorization.issuer().toString(), kAlice)),
              1u);
    EXPECT_EQ(control<QComboBox>(settingsDialog(), "smtpAccessList")->currentIndex(),
              int(SmtpAccess::Login));

    control<QLineEdit>(composer(), "velkinText")->setText(QStringLiteral("signed in"));
    QTest::mouseClick(control<QRadioButton>(composer(), "uniqueRecipientButton"), Qt::LeftButton);
    control<QLineEdit>(composer(), "addressField")->setText(kBob);
    QTest::mouseClick(control<QPushButton>(composer(), "sendButton"), Qt::LeftButton);
    EXPECT_EQ(fake.errors, QStringList());
    // An SMTP server accepts a message before it delivers it, so the mailbox has to be waited for.
    EXPECT_TRUE(servers.waitForMessages(kBob, 1));

    // This message goes directly into Alice's mailbox, so the retrieval does not depend on the
    // send above.
    servers.dropMessage(kAlice, MailServers::generatedMessage(1, true));
    control<QPushButton>(desk(), "getVelkinsButton")->click();
    EXPECT_EQ(fake.errors, QStringList());
    EXPECT_EQ(control<QLabel>(desk(), "statusLabel")->text(),
              QStringLiteral("1 velkin(s) , 0 other message(s) "));
}
