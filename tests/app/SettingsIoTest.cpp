/*
 * Carries a full set of settings from the window controls to velkin.ini and back, and checks the
 * file's layout and the handling of odd values. Stored is the snapshot that toControls puts into
 * the windows and fromControls takes out again, and describe turns it into text for comparison.
 * Saving and loading go through settingsio. The helpers that touch the windows reach them through
 * the globals Form1en, Configen and Receptionen, so the windows must exist before such a helper
 * runs.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

#include "app/SettingsIo.h"
#include "composer/Unit1en.h"
#include "core/ProfileFile.h"
#include "dialogs/Unit3en.h"
#include "reception/Unit6en.h"
#include "tests/support/WindowSetFixture.h"

namespace {

// Everything the two sections keep, as the controls hold it.
struct Stored {
    // These initial values serve as expected defaults too: AMissingFileGivesTheDefaults fills in
    // only the composer position and the desk, so changing an initializer here changes what that
    // test demands.
    QPoint composerPos;
    bool urgent = false, bcc = false, noSignature = false;
    QString sender, senderName, address, text;
    int accessMode = 0, charset = 0;
    QString smtp, smtpUser, smtpPassword, pop3, pop3User, pop3Password;
    bool confirm = true;
    bool deleteOnServer = false;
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
    // Both snapshots are compared as one text, and GoogleTest shows a line by line difference when
    // such texts do not match.
    return lines.join(QLatin1Char('\n')).toStdString();
}

Stored fromControls() {
    Stored s;
    s.composerPos = Form1en->pos();
    s.urgent = Form1en->Urgent->isChecked();
    s.bcc = Form1en->cache->isChecked();
    s.noSignature = Form1en->VireSignature->isChecked();
    s.sender = Configen->AdrExpediteur->text();
    s.senderName = Configen->NomExpediteur->text();
    s.address = Form1en->AdrVelkin->text();
    s.text = Form1en->LibVelkin->text();
    s.accessMode = Configen->AccessSMTP->currentIndex();
    s.charset = Configen->cCharset->currentIndex();
    s.smtp = Configen->AdrSMTP->text();
    s.smtpUser = Configen->UserIDSMTP->text();
    s.smtpPassword = Configen->PassSMTP->text();
    s.pop3 = Configen->AdrPOP3->text();
    s.pop3User = Configen->UserIDPOP3->text();
    s.pop3Password = Configen->PassPOP3->text();
    s.confirm = Configen->confirmer->isChecked();
    s.deleteOnServer = Receptionen->SupKorbos->isChecked();
    // For a top-level window pos() counts the frame and size() does not, which matches the move()
    // and resize() pair in toControls; geometry() would mix up the two positions.
    s.desk = QRect(Receptionen->pos(), Receptionen->size());
    s.period = Receptionen->Autorecup->value();
    return s;
}

void toControls(const Stored& s) {
    Form1en->move(s.composerPos);
    Form1en->Urgent->setChecked(s.urgent);
    Form1en->cache->setChecked(s.bcc);
    Form1en->VireSignature->setChecked(s.noSignature);
    Configen->AdrExpediteur->setText(s.sender);
    Configen->NomExpediteur->setText(s.senderName);
    Form1en->AdrVelkin->setText(s.address);
    Form1en->LibVelkin->setText(s.text);
    Configen->AccessSMTP->setCurrentIndex(s.accessMode);
    Configen->cCharset->setCurrentIndex(s.charset);
    Configen->AdrSMTP->setText(s.smtp);
    Configen->UserIDSMTP->setText(s.smtpUser);
    Configen->PassSMTP->setText(s.smtpPassword);
    Configen->AdrPOP3->setText(s.pop3);
    Configen->UserIDPOP3->setText(s.pop3User);
    Configen->PassPOP3->setText(s.pop3Password);
    Configen->confirmer->setChecked(s.confirm);
    Receptionen->SupKorbos->setChecked(s.deleteOnServer);
    Receptionen->move(s.desk.topLeft());
    Receptionen->resize(s.desk.size());
    Receptionen->Autorecup->setValue(s.period);
}

// Reads the globals at each call, so a load after createWindows() reaches the new windows. The
// result must not be kept across destroyWindows().
settingsio::SettingsWindows windows() {
    return {Form1en, Configen, Receptionen};
}

class SettingsIoTest : public WindowSetFixture {
protected:
    QString settingsPath() const { return dataFile(QStringLiteral("velkin.ini")); }

    void load() { settingsio::loadSettings(ProfileFile(settingsPath()), windows()); }

    void save() {
        ProfileFile file(settingsPath());
        settingsio::saveSettings(file, windows());
    }

    // Opening with WriteOnly empties the file first, so a case never sees lines of the one before
    // it. ASSERT_TRUE needs a function returning void and leaves only this one.
    void writeSettingsFile(const QByteArray& text) {
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The bytes may still be buffered here; the QFile closes at the end of the function,
        // before the test calls load().
        file.write(text);
    }
};

TEST_F(SettingsIoTest, EveryKeyComesBackAfterARestart) {
    Stored typical;
    typical.composerPos = QPoint(120, 80);
    typical.urgent = true;
    typical.noSignature = true;
    typical.sender = "me@example.org";
    typical.senderName = "Émile Zola";
    typical.address = "you@example.net";
    // The equals sign, semicolon and quotes have a meaning in many INI formats. The value must
    // come back whole, so only the first equals sign on the line may separate key and value.
    typical.text = "Lunch at 12:30 = fine; \"bring\" the map";
    typical.accessMode = 2;
    typical.charset = 10;
    typical.smtp = "[::1]:2525";
    typical.smtpUser = "alice";
    // The outer spaces belong to the password, as do both kinds of quotes, so neither trimming nor
    // unquoting may change it on the way back.
    typical.smtpPassword = " p=w \"q\" 'x' ";
    typical.pop3 = "pop.example.org:1110";
    typical.pop3User = "alice@example.org";
    typical.pop3Password = "pässwörd";
    typical.confirm = false;
    typical.deleteOnServer = true;
    typical.desk = QRect(30, 40, 700, 500);
    typical.period = 5;

    // Empty texts and zeros must come back as stored values, not as missing ones: a composer at
    // 0,0 would turn into the default 10,10 if zero were taken for absent.
    Stored blank;
    blank.composerPos = QPoint(0, 0);
    blank.accessMode = 1;
    blank.desk = QRect(0, 0, 592, 375);

    for (const Stored& written : {typical, blank}) {
        SCOPED_TRACE(describe(written));
        // Each snapshot starts without a file, so a key that save() failed to write cannot be
        // supplied by the previous round.
        QFile::remove(settingsPath());
        toControls(written);
        save();

        // Without new windows the controls would still hold what toControls() put there, and the
        // comparison would pass even if load() did nothing.
        destroyWindows();
        createWindows();
        load();
        EXPECT_EQ(describe(fromControls()), describe(written));
    }
}

TEST_F(SettingsIoTest, WritesBothSectionsWithTheirKeysInOrder) {
    save();
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList names;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.isEmpty()) continue;
        // A section line is kept whole and a key line is cut at its first equals sign, so
        // "AutoRecup=0" becomes "AutoRecup". The trimming above also drops a carriage return left
        // by the split.
        names << (text.startsWith('[') ? text : text.section('=', 0, 0));
    }
    // The comparison covers order and repetition: FenTop and FenLeft appear once under each
    // section, so a set of names would not do.
    EXPECT_EQ(names,
              (QStringList{"[Message]",     "FenTop",  "FenLeft",     "urgent",    "cache",
                           "VireSignature", "De",      "Nom",         "a",         "sujet",
                           "AccessSMTP",    "jeucars", "SMTP Server", "SMTPId",    "SMTPp",
                           "POP3 Server",   "POP3Id",  "POP3p",       "confirmer", "[Receptionen.]",
                           "SupprAuto",     "FenTop",  "FenLeft",     "FenWidth",  "FenHeight",
                           "AutoRecup"}));
}

TEST_F(SettingsIoTest, AMissingFileGivesTheDefaults) {
    Stored defaults;
    defaults.composerPos = QPoint(10, 10);
    defaults.desk = QRect(0, 0, 592, 375);
    load();
    EXPECT_EQ(describe(fromControls()), describe(defaults));
}

TEST_F(SettingsIoTest, StoredValuesOutsideTheirRangeAreTamed) {
    // Out-of-range list indexes end as -1, no selection, while a desk that is too small grows to
    // 592 by 375 and a taller one keeps its height. The last case also shows that section and key
    // names match in any letter case and that numbers may be hexadecimal: 0x20 is 2 * 16 = 32.
    const struct {
        const char* name;
        QByteArray file;
        std::function<int()> read;
        int expected;
    } cases[] = {
        {"access mode past the list", "[Message]\r\nAccessSMTP=5\r\n",
         [] { return Configen->AccessSMTP->currentIndex(); }, -1},
        {"negative character set", "[Message]\r\njeucars=-1\r\n",
         [] { return Configen->cCharset->currentIndex(); }, -1},
        {"last character set", "[Message]\r\njeucars=10\r\n",
         [] { return Configen->cCharset->currentIndex(); }, 10},
        {"narrow reception desk", "[Receptionen.]\r\nFenWidth=100\r\n",
         [] { return Receptionen->width(); }, 592},
        {"low reception desk", "[Receptionen.]\r\nFenHeight=20\r\n",
         [] { return Receptionen->height(); }, 375},
        {"tall reception desk", "[Receptionen.]\r\nFenHeight=900\r\n",
         [] { return Receptionen->height(); }, 900},
        {"composer far away", "[message]\r\nfentop=0x20\r\n", [] { return Form1en->y(); }, 32},
    };
    // The windows are not recreated between cases, so each load() has to bring the control it
    // checks to the expected value by itself.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettingsFile(c.file);
        load();
        EXPECT_EQ(c.read(), c.expected);
    }
}

// Loading alone must start the timer; the test neither touches the spin box nor waits for a tick.
TEST_F(SettingsIoTest, AStoredPeriodArmsTheRetrievalTimer) {
    writeSettingsFile("[Receptionen.]\r\nAutoRecup=3\r\n");
    load();
    EXPECT_EQ(Receptionen->Autorecup->value(), 3);
    EXPECT_TRUE(Receptionen->Timer1->isActive());
}

}  // namespace
