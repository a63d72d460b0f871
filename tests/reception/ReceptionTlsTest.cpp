/*
 * Drives the reception desk the way a user does, by filling the server field and clicking the
 * retrieve button, against a scripted server. After a click the tests look at what the user was
 * asked or told, what the settings file now holds and what the server received. The fixture builds
 * the application on a temporary settings file, so what one retrieval stores is what the next one
 * finds. In a script, NEXT starts the next connection, so the parts must match the connections the
 * desk makes, and these can outnumber the clicks.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "app/Application.h"
#include "core/Paths.h"
#include "core/ProfileFile.h"
#include "dialogs/SettingsDialog.h"
#include "mail/MailTexts.h"
#include "reception/ReceptionDesk.h"
#include "tests/support/Controls.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/FarTransport.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/SecretForms.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestFiles.h"

namespace {

const QString kEmptyMailbox = QStringLiteral("0 velkin(s)  - (No message)");

// Retrievals from the desk's button against scripted TLS servers, with the settings file keeping
// what the program learns of them.
class ReceptionTls : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body but still run TearDown, which
        // therefore has to cope with an app that was never built.
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(certificates().available()) << certificates().whyUnavailable().toStdString();
        // Set before the application exists, so whatever it reads or writes from its start on goes
        // to the temporary file.
        paths::setCurrentSettingsFile(dir.filePath(QStringLiteral("velkin.ini")));
        app = std::make_unique<Application>();
        desk = app->receptionDesk();
        control<QLineEdit>(app->settingsDialog(), "pop3UserField")->setText(QStringLiteral("ann"));
        control<QLineEdit>(app->settingsDialog(), "pop3PasswordField")
            ->setText(QStringLiteral("pw"));
    }
    void TearDown() override {
        // The application goes first, while the path still names the temporary file, so anything
        // it saves on closing lands there too.
        app.reset();
        paths::setCurrentSettingsFile(QString());
    }

    static const TestCertificates& certificates() { return TestCertificates::shared(); }

    void useServer(const QString& field) {
        control<QLineEdit>(app->settingsDialog(), "pop3ServerField")->setText(field);
    }
    // click() runs the connected slots before it returns, and the tests read the results straight
    // after it, so they rely on the retrieval being over by then. A disabled button would ignore
    // the click.
    void retrieve() { desk->findChild<QAbstractButton*>("getVelkinsButton")->click(); }
    QString status() const { return control<QLabel>(desk, "statusLabel")->text(); }
    // A server without an entry gives the null default, which compares equal to an empty string.
    QString tlsLine(const QString& endpoint) const {
        return ProfileFile(paths::currentSettingsFile())
            .readString(QStringLiteral("TLS"), "Host " + endpoint, QString());
    }

    // Declared before app, so it is there before the application is built and is destroyed after
    // it.
    FakePlatform fake;
    QTemporaryDir dir;
    std::unique_ptr<Application> app;
    // Borrowed from app, so not to be used once TearDown has reset that.
    ReceptionDesk* desk = nullptr;
};

// The STAT reply counts 0 messages of 0 bytes, so the session goes straight to Quit and the label
// starts with "0 velkin(s)".
const QStringList kLogInAndEmptyMailbox = {"C: USER ann", "S: +OK",     "C: PASS pw", "S: +OK",
                                           "C: STAT",     "S: +OK 0 0", "C: Quit"};

}  // namespace

TEST_F(ReceptionTls, ARefusedCertificateTrustedOnceIsAcceptedOnTheNextRetrieval) {
    const TestCertificates::Identity selfSigned = certificates().selfSigned();
    const QString fingerprint = TestCertificates::sha256Fingerprint(selfSigned);
    // Three connections for two clicks: the first gets no further than TLS because the certificate
    // is refused, the second carries the same retrieval after the yes, and the third serves the
    // second click.
    ScriptedServer server(QStringList{"TLS", "NEXT", "TLS", "S: +OK ready"}
                              << kLogInAndEmptyMailbox << "NEXT"
                              << "TLS"
                              << "S: +OK ready" << kLogInAndEmptyMailbox,
                          selfSigned);
    const QString endpoint = server.address();
    useServer("pop3s://" + endpoint);

    fake.confirmAnswers = {true};
    retrieve();
    EXPECT_EQ(fake.confirmations,
              QStringList{trustQuestionText(endpoint, QStringLiteral("certificate not trusted"),
                                            fingerprint)});
    EXPECT_EQ(fake.errors, QStringList());
    EXPECT_EQ(status(), kEmptyMailbox);
    EXPECT_EQ(tlsLine(endpoint), fingerprint);

    fake.confirmations.clear();
    retrieve();
    EXPECT_EQ(fake.confirmations, QStringList());
    EXPECT_EQ(fake.errors, QStringList());
    ASSERT_TRUE(server.waitFinished());
    EXPECT_EQ(server.failure(), QString());
}

// The private authority stands in for the system's through the TLS library's own variable.
TEST_F(ReceptionTls, ServerReachedOverStlsIsRememberedEvenWhenTheLogInFailsAndNeverDowngraded) {
    qputenv("SSL_CERT_FILE", certificates().authorityFile().toLocal8Bit());
    // The guard also runs when an ASSERT leaves the test early, so the variable cannot leak into
    // later tests.
    const auto systemAuthoritiesBack = qScopeGuard([] { qunsetenv("SSL_CERT_FILE"); });
    const QStringList offersStls = {"S: +OK ready", "C: CAPA", "S: +OK",
                                    "S: STLS",      "S: USER", "S: ."};
    // Differs from offersStls by the STLS line alone, so nothing else can explain why the second
    // connection stops.
    const QStringList noStls = {"S: +OK ready", "C: CAPA", "S: +OK", "S: USER", "S: ."};
    ScriptedServer server(QStringList(offersStls) << "C: STLS"
                                                  << "S: +OK begin TLS"
                                                  << "TLS"
                                                  << "C: USER ann"
                                                  << "S: +OK"
                                                  << "C: PASS pw"
                                                  << "S: -ERR wrong"
                                                  << "C: Quit"
                                                  << "NEXT" << noStls << "C: Quit",
                          certificates().server());
    const QString endpoint = server.address();
    useServer(endpoint);

    retrieve();
    EXPECT_EQ(fake.errors, QStringList{QStringLiteral("-ERR wrong")});
    // The plain word TLS is stored here, where the first test, with a certificate the user had to
    // trust, found a fingerprint.
    EXPECT_EQ(tlsLine(endpoint), QStringLiteral("TLS"));

    fake.errors.clear();
    retrieve();
    ASSERT_TRUE(server.waitFinished());
    EXPECT_EQ(fake.errors, QStringList{tlsRequiredText(endpoint, "it no longer offers it")});
    EXPECT_EQ(server.failure(), QString());
    // The list covers both connections, so a single USER and a single PASS show that the second
    // one sent neither.
    EXPECT_EQ(server.received().filter(QRegularExpression("^(USER|PASS) ")),
              (QStringList{"USER ann", "PASS pw"}));
}

// A server beyond loopback without TLS: the desk asks once per server; on no USER and PASS are not
// sent, on yes the consent is stored and the retrieval runs once more; later ones do not ask.
TEST_F(ReceptionTls, UserAndPasswordGoInTheClearBeyondLoopbackOnlyAfterTheUserAllowedIt) {
    // A loopback server would get the log-in without a question, so this transport makes the
    // scripted one count as beyond loopback.
    desk->setPop3Transport(std::make_unique<FarTransport>(3'000));
    const QStringList offer = {"S: +OK ready", "C: CAPA", "S: -ERR"};
    // Four connections for three clicks: one stopped by the no, two for the yes (stopped at the
    // question, then run again with the log-in), and one for the last click, which logs in at
    // once.
    ScriptedServer server(offer + QStringList{"C: Quit", "NEXT"} + offer +
                          QStringList{"C: Quit", "NEXT"} + offer + kLogInAndEmptyMailbox +
                          QStringList{"NEXT"} + offer + kLogInAndEmptyMailbox);
    const QString endpoint = server.address();
    useServer(endpoint);
    const QString question = clearLogInQuestionText(endpoint);

    fake.confirmAnswers = {false};
    retrieve();
    EXPECT_EQ(fake.confirmations, QStringList{question});
    EXPECT_EQ(fake.errors, QStringList{clearLogInRefusedText(endpoint)});
    // A no leaves no entry, which is why the next click asks again.
    EXPECT_EQ(tlsLine(endpoint), QString());

    fake.confirmations.clear();
    fake.errors.clear();
    fake.confirmAnswers = {true};
    retrieve();
    EXPECT_EQ(fake.confirmations, QStringList{question});
    EXPECT_EQ(fake.errors, QStringList());
    EXPECT_EQ(status(), kEmptyMailbox);
    EXPECT_EQ(tlsLine(endpoint), QStringLiteral("CLEAR"));

    fake.confirmations.clear();
    retrieve();
    EXPECT_EQ(fake.confirmations, QStringList());
    EXPECT_EQ(fake.errors, QStringList());
    ASSERT_TRUE(server.waitFinished());
    EXPECT_EQ(server.failure(), QString());
    const QStringList received = server.received();
    // Looks at everything received before the first log-in. Were USER ann missing, indexOf would
    // give -1 and mid would return the whole list, so the check would widen rather than pass on
    // nothing.
    EXPECT_EQ(lineHoldingPassword(received.mid(0, received.indexOf(QStringLiteral("USER ann"))),
                                  QStringLiteral("ann"), QStringLiteral("pw")),
              QString());
    EXPECT_EQ(received.count(QStringLiteral("PASS pw")), 2);
}
