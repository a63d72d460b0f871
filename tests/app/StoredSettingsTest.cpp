/*
 * Checks that the settings of the composer, the settings dialog and the reception desk survive a
 * trip through velkin.ini. Stored is a flat snapshot that toControls puts into the widgets and
 * fromControls reads back, and describe makes it comparable as text. The fixture's save() collects
 * the parts from the three windows for writeSettings, and load() hands the parts from readSettings
 * to each window's restore(). The tests therefore exercise the windows and the file format
 * together, with a restart played by replacing the Application.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

#include "composer/ComposerWindow.h"
#include "core/ProfileFile.h"
#include "core/StoredSettings.h"
#include "dialogs/SettingsDialog.h"
#include "reception/ReceptionDesk.h"
#include "tests/support/WindowSetFixture.h"

namespace {

// Everything the two sections keep, as the controls hold it.
struct Stored {
    // The initial values double as expected defaults, since AMissingFileGivesTheDefaults sets only
    // the composer position and the desk. A changed initializer here changes that test's demand.
    QPoint composerPos;
    bool urgent = false, bcc = false, noSignature = false;
    QString sender, senderName, address, text;
    int accessMode = 0, charset = 0;
    QString smtp, smtpUser, smtpPassword, pop3, pop3User, pop3Password;
    bool confirm = true;
    bool deleteOnServer = false;
    // A default QRect is 0 by 0, a size the desk does not take, so a snapshot meant for comparison
    // has to set its own.
    QRect desk;
    int period = 0;
};

// One line per value, so a failure names the value that differs.
std::string describe(const Stored& s) {
    const auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    const QStringList lines = {
        QStringLiteral("composer %1,%2").arg(s.composerPos.x()).arg(s.composerPos.y()),
        "urgent " + flag(s.urgent),
        "cache " + flag(s.bcc),
        "VireSignature " + flag(s.noSignature),
        "De " + s.sender,
        "Nom " + s.senderName,
        "a " + s.address,
        "sujet " + s.text,
        QStringLiteral("AccessSMTP %1").arg(s.accessMode),
        QStringLiteral("jeucars %1").arg(s.charset),
        "SMTP " + s.smtp,
        "SMTPId " + s.smtpUser,
        "SMTPp " + s.smtpPassword,
        "POP3 " + s.pop3,
        "POP3Id " + s.pop3User,
        "POP3p " + s.pop3Password,
        "confirmer " + flag(s.confirm),
        "SupprAuto " + flag(s.deleteOnServer),
        QStringLiteral("desk %1,%2 %3x%4")
            .arg(s.desk.x())
            .arg(s.desk.y())
            .arg(s.desk.width())
            .arg(s.desk.height()),
        QStringLiteral("AutoRecup %1").arg(s.period),
    };
    // One text holds the whole snapshot, so a single EXPECT_EQ compares every value and GoogleTest
    // can show the lines that differ.
    return lines.join(QLatin1Char('\n')).toStdString();
}

// Widgets are found by type and object name, so renaming one in a window or changing its class has
// to be followed here and in toControls. The application is passed in because the restart test
// replaces it between writing and reading.
Stored fromControls(const Application& app) {
    Stored s;
    s.composerPos = app.composer()->pos();
    s.urgent = control<QCheckBox>(app.composer(), "urgentBox")->isChecked();
    s.bcc = control<QCheckBox>(app.composer(), "hideRecipientsBox")->isChecked();
    s.noSignature = control<QCheckBox>(app.composer(), "hideSignatureBox")->isChecked();
    s.sender = control<QLineEdit>(app.settingsDialog(), "senderAddressField")->text();
    s.senderName = control<QLineEdit>(app.settingsDialog(), "senderNameField")->text();
    s.address = control<QLineEdit>(app.composer(), "addressField")->text();
    s.text = control<QLineEdit>(app.composer(), "velkinText")->text();
    s.accessMode = control<QComboBox>(app.settingsDialog(), "smtpAccessList")->currentIndex();
    s.charset = control<QComboBox>(app.settingsDialog(), "charsetList")->currentIndex();
    s.smtp = control<QLineEdit>(app.settingsDialog(), "smtpServerField")->text();
    s.smtpUser = control<QLineEdit>(app.settingsDialog(), "smtpUserField")->text();
    s.smtpPassword = control<QLineEdit>(app.settingsDialog(), "smtpPasswordField")->text();
    s.pop3 = control<QLineEdit>(app.settingsDialog(), "pop3ServerField")->text();
    s.pop3User = control<QLineEdit>(app.settingsDialog(), "pop3UserField")->text();
    s.pop3Password = control<QLineEdit>(app.settingsDialog(), "pop3PasswordField")->text();
    s.confirm = control<QCheckBox>(app.settingsDialog(), "confirmBox")->isChecked();
    s.deleteOnServer = control<QCheckBox>(app.receptionDesk(), "deleteOnServerBox")->isChecked();
    // pos() of a top-level window includes the frame and size() leaves it out, the same convention
    // as move() and resize() in toControls, so the rectangle comes back unchanged.
    s.desk = QRect(app.receptionDesk()->pos(), app.receptionDesk()->size());
    s.period = control<QSpinBox>(app.receptionDesk(), "periodSpin")->value();
    return s;
}

void toControls(const Application& app, const Stored& s) {
    app.composer()->move(s.composerPos);
    control<QCheckBox>(app.composer(), "urgentBox")->setChecked(s.urgent);
    control<QCheckBox>(app.composer(), "hideRecipientsBox")->setChecked(s.bcc);
    control<QCheckBox>(app.composer(), "hideSignatureBox")->setChecked(s.noSignature);
    control<QLineEdit>(app.settingsDialog(), "senderAddressField")->setText(s.sender);
    control<QLineEdit>(app.settingsDialog(), "senderNameField")->setText(s.senderName);
    control<QLineEdit>(app.composer(), "addressField")->setText(s.address);
    control<QLineEdit>(app.composer(), "velkinText")->setText(s.text);
    // Both lists are stored by index, not by text, so reordering their entries would change the
    // meaning of files already saved.
    control<QComboBox>(app.settingsDialog(), "smtpAccessList")->setCurrentIndex(s.accessMode);
    control<QComboBox>(app.settingsDialog(), "charsetList")->setCurrentIndex(s.charset);
    control<QLineEdit>(app.settingsDialog(), "smtpServerField")->setText(s.smtp);
    control<QLineEdit>(app.settingsDialog(), "smtpUserField")->setText(s.smtpUser);
    control<QLineEdit>(app.settingsDialog(), "smtpPasswordField")->setText(s.smtpPassword);
    control<QLineEdit>(app.settingsDialog(), "pop3ServerField")->setText(s.pop3);
    control<QLineEdit>(app.settingsDialog(), "pop3UserField")->setText(s.pop3User);
    control<QLineEdit>(app.settingsDialog(), "pop3PasswordField")->setText(s.pop3Password);
    control<QCheckBox>(app.settingsDialog(), "confirmBox")->setChecked(s.confirm);
    control<QCheckBox>(app.receptionDesk(), "deleteOnServerBox")->setChecked(s.deleteOnServer);
    app.receptionDesk()->move(s.desk.topLeft());
    app.receptionDesk()->resize(s.desk.size());
    control<QSpinBox>(app.receptionDesk(), "periodSpin")->setValue(s.period);
}

class StoredSettingsTest : public WindowSetFixture {
protected:
    QString settingsPath() const { return dataFile(QStringLiteral("velkin.ini")); }

    // As the start-up and the shutdown do it.
    void load() {
        // The file is read anew at each call and the result is a plain value, so nothing here
        // depends on the ProfileFile once readSettings returns.
        const StoredSettings stored = readSettings(ProfileFile(settingsPath()));
        composer()->restore(stored.composer);
        settingsDialog()->restore(stored.mail);
        // Restoring the desk does more than fill in widgets: a stored period also starts the
        // retrieval timer, as the last test checks.
        desk()->restore(stored.desk);
    }

    void save() {
        ProfileFile file(settingsPath());
        // The three parts are given by position, in the order composer, mail, desk. They come from
        // the windows themselves, so what a window holds without showing it is saved too.
        writeSettings(file,
                      {composer()->settings(), settingsDialog()->values(), desk()->settings()});
    }

    // WriteOnly truncates, so the file holds exactly this text afterwards. ASSERT_TRUE requires
    // the void return type and, on failure, leaves only this helper.
    void writeSettingsFile(const QByteArray& text) {
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The local QFile flushes and closes when the function returns, which makes the text
        // visible to the load() that follows.
        file.write(text);
    }
};

TEST_F(StoredSettingsTest, EveryKeyComesBackAfterARestart) {
    Stored typical;
    typical.composerPos = QPoint(120, 80);
    typical.urgent = true;
    typical.noSignature = true;
    typical.sender = "me@example.org";
    typical.senderName = "Émile Zola";
    typical.address = "you@example.net";
    // Only the first equals sign may end the key "sujet"; the second one, the semicolon and the
    // quotes are part of the value and must come back with it.
    typical.text = "Lunch at 12:30 = fine; \"bring\" the map";
    typical.accessMode = 2;
    // 10 is the last entry of the character set list, so the round trip also covers its upper end.
    typical.charset = 10;
    typical.smtp = "[::1]:2525";
    typical.smtpUser = "alice";
    // Leading and trailing spaces count in a password, so the reader may not trim them or strip
    // the quotes.
    typical.smtpPassword = " p=w \"q\" 'x' ";
    typical.pop3 = "pop.example.org:1110";
    typical.pop3User = "alice@example.org";
    // Accented letters must survive the file's encoding; the sender name above checks the same for
    // another field.
    typical.pop3Password = "pässwörd";
    typical.confirm = false;
    typical.deleteOnServer = true;
    typical.desk = QRect(30, 40, 700, 500);
    typical.period = 5;

    // The counterpart to the filled snapshot: empty texts have to come back empty, and the
    // position 0,0 must not be mistaken for a missing one, which would give 10,10.
    Stored blank;
    blank.composerPos = QPoint(0, 0);
    blank.accessMode = 1;
    blank.desk = QRect(0, 0, 592, 375);

    for (const Stored& written : {typical, blank}) {
        SCOPED_TRACE(describe(written));
        // Removing the file keeps values of the first snapshot from filling in for keys that the
        // second save() might leave out.
        QFile::remove(settingsPath());
        toControls(*app, written);
        save();

        // The reset comes first because assigning the new Application directly would build it
        // while the old one still exists. New windows are needed so that the values can come only
        // from the file.
        app.reset();
        app = std::make_unique<Application>();
        load();
        EXPECT_EQ(describe(fromControls(*app)), describe(written));
    }
}

TEST_F(StoredSettingsTest, WritesBothSectionsWithTheirKeysInOrder) {
    // Nothing is changed beforehand, so the list below also shows that keys are written when their
    // values are still the defaults.
    save();
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList names;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.isEmpty()) continue;
        // Section lines stay whole and key lines lose everything from the first equals sign, so
        // "FenWidth=592" becomes "FenWidth". Blank lines are skipped above and therefore do not
        // count in the order.
        names << (text.startsWith('[') ? text : text.section('=', 0, 0));
    }
    // A vector of names keeps order and duplicates, which matters because FenTop and FenLeft occur
    // in both sections. No [SignIn] section is expected as long as no sign-in has been set.
    EXPECT_EQ(names, (QStringList{"[Message]",   "FenTop",        "FenLeft",    "urgent",
                                  "cache",       "VireSignature", "De",         "Nom",
                                  "a",           "sujet",         "AccessSMTP", "jeucars",
                                  "SMTP Server", "SMTPId",        "SMTPp",      "POP3 Server",
                                  "POP3Id",      "POP3p",         "confirmer",  "[Receptionen.]",
                                  "SupprAuto",   "FenTop",        "FenLeft",    "FenWidth",
                                  "FenHeight",   "AutoRecup",     "AnnounceNew"}));
}

TEST_F(StoredSettingsTest, AMissingFileGivesTheDefaults) {
    Stored defaults;
    // Only the values that differ from the initializers of Stored are set: the composer starts at
    // 10,10 and the desk at its smallest size.
    defaults.composerPos = QPoint(10, 10);
    defaults.desk = QRect(0, 0, 592, 375);
    load();
    EXPECT_EQ(describe(fromControls(*app)), describe(defaults));
}

TEST_F(StoredSettingsTest, StoredValuesOutsideTheirRangeAreTamed) {
    // An index outside its list gives -1, no selection; index 10 is still valid. Width 100 and
    // height 20 are raised to 592 and 375, but height 900 stays, so the limit works from below
    // only. The last case writes names in lower case and a hexadecimal number: 0x20 is 2 * 16 =
    // 32.
    const struct {
        const char* name;
        QByteArray file;
        // Each case brings its own reader, so checks on different widgets share one loop. The
        // readers capture the fixture and look the widget up when called, after the load.
        std::function<int()> read;
        int expected;
    } cases[] = {
        {"access mode past the list", "[Message]\r\nAccessSMTP=5\r\n",
         [this] { return control<QComboBox>(settingsDialog(), "smtpAccessList")->currentIndex(); },
         -1},
        {"negative character set", "[Message]\r\njeucars=-1\r\n",
         [this] { return control<QComboBox>(settingsDialog(), "charsetList")->currentIndex(); },
         -1},
        {"last character set", "[Message]\r\njeucars=10\r\n",
         [this] { return control<QComboBox>(settingsDialog(), "charsetList")->currentIndex(); },
         10},
        {"narrow reception desk", "[Receptionen.]\r\nFenWidth=100\r\n",
         [this] { return desk()->width(); }, 592},
        {"low reception desk", "[Receptionen.]\r\nFenHeight=20\r\n",
         [this] { return desk()->height(); }, 375},
        {"tall reception desk", "[Receptionen.]\r\nFenHeight=900\r\n",
         [this] { return desk()->height(); }, 900},
        {"composer far away", "[message]\r\nfentop=0x20\r\n", [this] { return composer()->y(); },
         32},
    };
    // All cases run on the same windows, one after another, and EXPECT_EQ lets the later ones run
    // when one fails; the trace names the case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettingsFile(c.file);
        load();
        EXPECT_EQ(c.read(), c.expected);
    }
}

// The settings dialog holds the sign-ins it does not show, so the close writes them back.
TEST_F(StoredSettingsTest, TheSignInsOutliveARestart) {
    // Adjacent literals join, so the last key is "POP3 client id". The two servers use different
    // kinds of sign-in, which would reveal one being saved in place of the other.
    const QByteArray signIns =
        "[SignIn]\r\nSMTP sign-in=token-command\r\nSMTP token command=tok --user a\r\n"
        "POP3 sign-in=oauth\r\nPOP3 issuer=https://login.example.com\r\nPOP3 client "
        "id=velkin\r\n";
    writeSettingsFile(signIns);
    load();
    // With the file gone, the sign-ins can return only from what the dialog kept in memory;
    // otherwise the old lines might simply have been left standing.
    QFile::remove(settingsPath());
    save();
    // Read back through readSettings and not from widgets. The stored word "token-command" must
    // give OAuthCommand and "oauth" must give OAuthBrowser.
    const MailSettings read = readSettings(ProfileFile(settingsPath())).mail;
    EXPECT_EQ(read.smtpSignIn.kind, SignInKind::OAuthCommand);
    EXPECT_EQ(read.smtpSignIn.tokenCommand, QStringLiteral("tok --user a"));
    EXPECT_EQ(read.pop3SignIn.kind, SignInKind::OAuthBrowser);
    EXPECT_EQ(read.pop3SignIn.issuer, QStringLiteral("https://login.example.com"));
    EXPECT_EQ(read.pop3SignIn.clientId, QStringLiteral("velkin"));
}

// The period must reach both the spin box and the timer through load() alone. The test checks that
// the timer runs and does not wait for a retrieval.
TEST_F(StoredSettingsTest, AStoredPeriodArmsTheRetrievalTimer) {
    writeSettingsFile("[Receptionen.]\r\nAutoRecup=3\r\n");
    load();
    EXPECT_EQ(control<QSpinBox>(desk(), "periodSpin")->value(), 3);
    EXPECT_TRUE(control<QTimer>(desk(), "retrievalTimer")->isActive());
}

}  // namespace
