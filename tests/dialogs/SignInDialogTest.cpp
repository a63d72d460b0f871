/*
 * Drives the sign-in dialog through its named controls and checks what the user sees, what reaches
 * the keyring and which settings come back on OK. The fixture joins the dialog to a fake platform,
 * which records the addresses to open, to an in-memory keyring and to a test authorization server.
 * Tests load both servers' choices with setAccounts, act on the controls, then read the status or
 * the results. The last test uses the window set fixture instead, to reach the same dialog from
 * the settings dialog.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "core/RefreshTokenKeeper.h"
#include "dialogs/SettingsDialog.h"
#include "dialogs/SignInDialog.h"
#include "mail/AccessTokens.h"
#include "tests/support/AuthorizationServer.h"
#include "tests/support/Controls.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/MemoryKeyring.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WindowSetFixture.h"

namespace {

const QString kAlice = QStringLiteral("alice@velkin.test");

class SignInDialogTest : public ::testing::Test {
protected:
    // A failed assertion here skips the test body, so no test runs without the authorization
    // server whose issuer the settings need.
    void SetUp() override {
        ASSERT_TRUE(authorization.started());
        dialog.setAccessTokens(&tokens);
    }

    // Kind, issuer and client id are filled and the rest stays empty. The issuer is asked of the
    // running server at each call, so call this only once the server has started.
    SignInSettings builtIn() const {
        return {SignInKind::OAuthBrowser,
                authorization.issuer().toString(),
                QStringLiteral("velkin-test"),
                {},
                {},
                {}};
    }

    QString status() const { return control<QLabel>(&dialog, "signInStatus")->text(); }
    QString address() const { return control<QLineEdit>(&dialog, "signInAddressField")->text(); }
    void clickSignIn() {
        QTest::mouseClick(control<QPushButton>(&dialog, "signInButton"), Qt::LeftButton);
    }

    // The order of these members matters: the tokens are built on the keyring, and the dialog,
    // declared last, is destroyed first, while the tokens it was given still exist.
    FakePlatform fake;
    TestAuthorizationServer authorization;
    MemoryKeyring keyring;
    AccessTokens tokens{keyring};
    SignInDialog dialog;
};

}  // namespace

// Each server keeps its own choices; only the fields of the chosen kind take input.
TEST_F(SignInDialogTest, EachServerKeepsItsOwnSignIn) {
    const SignInSettings command = {SignInKind::OAuthCommand, {}, {}, {}, {}, "token --mail"};
    // The SMTP sign-in and user come first, then the POP3 pair; the server list follows the same
    // order, with SMTP at index 0 and POP3 at index 1.
    dialog.setAccounts({}, kAlice, command, kAlice);
    dialog.show();
    auto* servers = control<QComboBox>(&dialog, "serverList");
    auto* kinds = control<QComboBox>(&dialog, "signInKindList");
    auto* issuer = control<QLineEdit>(&dialog, "issuerField");
    auto* tokenCommand = control<QLineEdit>(&dialog, "tokenCommandField");
    EXPECT_EQ(kinds->currentText(), QStringLiteral("Password"));
    EXPECT_FALSE(issuer->isEnabled());
    EXPECT_FALSE(control<QPushButton>(&dialog, "signInButton")->isEnabled());

    // The cast works only while the list's entries stand in the order of the enum's values.
    kinds->setCurrentIndex(int(SignInKind::OAuthBrowser));
    EXPECT_TRUE(issuer->isEnabled());
    EXPECT_FALSE(tokenCommand->isEnabled());
    // The blanks around the issuer are deliberate: the result below is expected without them.
    issuer->setText(QStringLiteral(" https://login.example.com "));
    control<QLineEdit>(&dialog, "clientIdField")->setText(QStringLiteral("velkin"));
    control<QLineEdit>(&dialog, "scopesField")->setText(QStringLiteral("mail offline_access"));

    // Switching servers has to store the SMTP fields just typed and load the POP3 ones; the empty
    // issuer shows that nothing carried over.
    servers->setCurrentIndex(1);
    EXPECT_EQ(kinds->currentText(), QStringLiteral("OAuth: token command"));
    EXPECT_TRUE(tokenCommand->isEnabled());
    EXPECT_EQ(tokenCommand->text(), QStringLiteral("token --mail"));
    EXPECT_EQ(issuer->text(), QString());
    tokenCommand->setText(QStringLiteral("token --pop3"));

    // OK is clicked with POP3 still on display, so its edited command must be taken from the
    // field, while the SMTP values must have survived the switch.
    QTest::mouseClick(control<QPushButton>(&dialog, "okButton"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.smtpSignIn(), (SignInSettings{SignInKind::OAuthBrowser,
                                                   "https://login.example.com",
                                                   "velkin",
                                                   {},
                                                   "mail offline_access",
                                                   {}}));
    EXPECT_EQ(dialog.pop3SignIn(),
              (SignInSettings{SignInKind::OAuthCommand, {}, {}, {}, {}, "token --pop3"}));
}

// The sign-in runs while the dialog's event loop turns: the desktop's opener gets the address,
// the browser comes back, and the refresh token goes to the keyring.
TEST_F(SignInDialogTest, SignsInThroughTheDesktopsBrowser) {
    fake.whenUrlOpened = [](const QUrl& url) {
        browseWithStandIn(url.toString(QUrl::FullyEncoded));
    };
    dialog.setAccounts(builtIn(), kAlice, {}, QString());
    dialog.show();
    clickSignIn();
    EXPECT_EQ(
        status(),
        QStringLiteral("Signed in as %1. The desktop's keyring keeps the sign-in.").arg(kAlice));
    // Fatal on purpose, since constFirst below needs a list that is not empty.
    ASSERT_EQ(fake.openedUrls.size(), 1);
    EXPECT_EQ(address(), fake.openedUrls.constFirst().toString(QUrl::FullyEncoded));
    // The @ of the user name has to arrive percent-encoded as %40 in the query.
    EXPECT_TRUE(address().contains(QLatin1String("login_hint=alice%40velkin.test")))
        << address().toStdString();
    EXPECT_TRUE(keyring.entries.count(refreshTokenKey(builtIn().issuer, kAlice)));
    EXPECT_TRUE(control<QPushButton>(&dialog, "okButton")->isEnabled());
}

// Without an opener the address waits in its field to be copied, and the sign-in goes on when it
// is opened by hand; meanwhile the dialog is served and its choices are locked.
TEST_F(SignInDialogTest, WithoutABrowserTheAddressIsThereToCopy) {
    fake.urlsOpen = false;
    dialog.setAccounts({}, QString(), builtIn(), kAlice);
    dialog.show();
    control<QComboBox>(&dialog, "serverList")->setCurrentIndex(1);
    QString seenStatus;
    bool lockedMeanwhile = false;
    // The click below returns only when the sign-in has ended, so whatever happens during it must
    // come from a timer that fires inside the dialog's event loop.
    QTimer copier;
    copier.setInterval(50);
    QObject::connect(&copier, &QTimer::timeout, [&] {
        // The address field stays empty until the sign-in has put its address there; until then,
        // look again at the next tick.
        if (address().isEmpty()) return;
        copier.stop();
        seenStatus = status();
        // Escape would normally close a dialog; the visibility check below shows that it does not
        // while a sign-in runs.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        lockedMeanwhile = !control<QPushButton>(&dialog, "okButton")->isEnabled() &&
                          !control<QComboBox>(&dialog, "serverList")->isEnabled() &&
                          dialog.isVisible();
        // Comes last, because completing the sign-in replaces the status and ends the locked state
        // recorded above.
        browseWithStandIn(address());
    });
    copier.start();
    clickSignIn();
    EXPECT_EQ(seenStatus, QStringLiteral("No browser could be opened: copy the address above into "
                                         "a browser. Velkin waits for the sign-in (five minutes "
                                         "at most)."));
    EXPECT_TRUE(lockedMeanwhile);
    EXPECT_TRUE(status().startsWith(QStringLiteral("Signed in as ") + kAlice))
        << status().toStdString();
    // The refused attempt to open the address is still recorded, hence one entry.
    EXPECT_EQ(fake.openedUrls.size(), 1);
}

TEST_F(SignInDialogTest, TellsWhatIsMissingBeforeAnySignIn) {
    SignInSettings noClient = builtIn();
    noClient.clientId.clear();
    // Each row lacks exactly one thing, so its message can have only that cause.
    const struct {
        const char* name;
        SignInSettings signIn;
        QString user;
        QString status;
    } rows[] = {
        {"no user", builtIn(), QString(),
         "The settings name no user for this server: type the user name there first."},
        {"no client id", noClient, kAlice, "The sign-in cannot start: no client id is set."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dialog.setAccounts(row.signIn, row.user, {}, QString());
        clickSignIn();
        EXPECT_EQ(status(), row.status);
    }
    // Checked after the loop, so it covers both rows: neither the desktop nor the server was
    // contacted.
    EXPECT_TRUE(fake.openedUrls.isEmpty());
    EXPECT_TRUE(authorization.requests().isEmpty());
}

// The settings dialog's one added control opens the sign-in dialog, whose OK hands the choices
// back; an SMTP sign-in with OAuth makes the SMTP log-in due.
TEST_F(WindowSetFixture, TheSettingsDialogOpensTheSignIn) {
    control<QLineEdit>(settingsDialog(), "smtpUserField")->setText(kAlice);
    control<QComboBox>(settingsDialog(), "smtpAccessList")->setCurrentIndex(0);
    // Stands in for the modal run, so it must be set before the click that opens the dialog; what
    // it returns serves as the dialog's result.
    fake.onModal = [this](QDialog* shown) {
        EXPECT_EQ(shown, app->signInDialog());
        control<QComboBox>(shown, "signInKindList")->setCurrentIndex(int(SignInKind::OAuthCommand));
        control<QLineEdit>(shown, "tokenCommandField")->setText(QStringLiteral("token"));
        QTest::mouseClick(control<QPushButton>(shown, "okButton"), Qt::LeftButton);
        return shown->result();
    };
    QTest::mouseClick(control<QPushButton>(settingsDialog(), "signInButton"), Qt::LeftButton);
    EXPECT_EQ(fake.modalDialogs.size(), 1);
    const MailSettings mail = settingsDialog()->values();
    EXPECT_EQ(mail.smtpSignIn, (SignInSettings{SignInKind::OAuthCommand, {}, {}, {}, {}, "token"}));
    // Only the SMTP entry was edited, so the POP3 sign-in must still equal the default.
    EXPECT_EQ(mail.pop3SignIn, SignInSettings());
    EXPECT_EQ(mail.smtpAccess, int(SmtpAccess::Login));
}
