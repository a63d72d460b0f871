/*
 * Checks how a mailto link among the start arguments fills the composer. SetUp writes a settings
 * file with a stored address and text, so each test can tell what the link replaced from what it
 * left alone. A link taken before the first show has to wait until the stored settings are in
 * place, or they would overwrite it; a link taken later acts on the open window. The link rows are
 * run through the first case, each with a new Application.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>

#include "core/ProfileFile.h"
#include "core/StoredSettings.h"
#include "tests/support/ListEntries.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WindowSetFixture.h"

namespace {

class MailtoStart : public WindowSetFixture {
protected:
    // The base sets up the data folder that dataFile() needs, so it goes first. An ASSERT failing
    // in there returns from the base function only, hence the check before going on.
    void SetUp() override {
        WindowSetFixture::SetUp();
        if (HasFatalFailure()) return;
        // A run that ended with complete settings and a text and an address in the composer.
        StoredSettings stored;
        // With sender and server both filled in, the settings check has no reason to open its
        // dialog during these tests.
        stored.mail.senderAddress = QStringLiteral("me@velkin.test");
        stored.mail.smtpServer = QStringLiteral("127.0.0.1");
        stored.composer.address = QStringLiteral("stored@velkin.test");
        stored.composer.text = QStringLiteral("stored text");
        // Written before the composer is first shown, which is when the stored values are expected
        // to appear in it.
        ProfileFile file(dataFile(QStringLiteral("velkin.ini")));
        writeSettings(file, stored);
        fake.onModal = [](QDialog*) { return int(QDialog::Accepted); };
    }

    // Waits for the window to be exposed, not active, as the link depends on the show alone.
    void showComposer() {
        composer()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(composer()));
        QCoreApplication::processEvents();  // the link waits for the show to complete
    }

    QString text() const { return control<QLineEdit>(composer(), "velkinText")->text(); }
    QString address() const { return control<QLineEdit>(composer(), "addressField")->text(); }
    bool manyRecipients() const {
        return control<QRadioButton>(composer(), "manyRecipientsButton")->isChecked();
    }
    QStringList recipients() const {
        return entries(control<QListWidget>(composer(), "recipientsList"));
    }
};

// One link and the state of the composer it must lead to. Fields the link says nothing about are
// expected to keep their stored values.
struct LinkRow {
    const char* name;
    QString link;
    QString address;   // the address field afterwards
    QStringList list;  // the recipients list afterwards; a list means the many-recipients mode
    QString text;
};

// One character short of the limit of 100 that the rows below rely on, so what is appended decides
// where the cut falls.
const QString kLong = QString(99, QLatin1Char('x'));

// With "yz" the subject has 101 characters and keeps only the "y". The four encoded bytes form one
// character that takes two units in a QString, 99 + 2 = 101; a cut at 100 would leave half of it,
// so it goes entirely. In the row with several addresses the cc address joins the list, and the
// address field keeps its stored value.
const LinkRow kLinkRows[] = {
    {"one address and a subject",
     "mailto:bob@velkin.test?subject=Lunch%20at%20noon",
     "bob@velkin.test",
     {},
     "Lunch at noon"},
    {"several addresses: the list",
     "mailto:bob@velkin.test,carol@velkin.test?cc=dan@velkin.test&subject=Hi",
     "stored@velkin.test",
     {"bob@velkin.test", "carol@velkin.test", "dan@velkin.test"},
     "Hi"},
    {"no subject: the text stays", "mailto:bob@velkin.test", "bob@velkin.test", {}, "stored text"},
    {"no address: the address stays", "mailto:?subject=Hi", "stored@velkin.test", {}, "Hi"},
    {"a subject over the limit is cut",
     "mailto:bob@velkin.test?subject=" + kLong + "yz",
     "bob@velkin.test",
     {},
     kLong + "y"},
    {"a cut never splits a character",
     "mailto:bob@velkin.test?subject=" + kLong + "%F0%9F%98%80",
     "bob@velkin.test",
     {},
     kLong},
    {"the velkin prefix goes",
     "mailto:bob@velkin.test?subject=%5BT%5D%20Lunch",
     "bob@velkin.test",
     {},
     "Lunch"},
};

}  // namespace

// The link of the program's own start lands after the stored settings are restored.
TEST_F(MailtoStart, TheStartsLinkFillsTheComposerOverTheStoredSettings) {
    for (const LinkRow& row : kLinkRows) {
        app = std::make_unique<Application>();
        // Called before the show on purpose: this is the order of a real start, where the
        // arguments arrive before the settings are restored.
        app->takeStartArguments(
            {QStringLiteral("velkin"), QStringLiteral("--data-dir"), dataDir.path(), row.link});
        showComposer();
        SCOPED_TRACE(row.name);
        EXPECT_EQ(text(), row.text);
        EXPECT_EQ(address(), row.address);
        // The mode follows from the row: a link with several addresses must switch it on, and one
        // address or none must leave it off.
        EXPECT_EQ(manyRecipients(), !row.list.isEmpty());
        EXPECT_EQ(recipients(), row.list);
        // Nothing is sent without the user: no progress, no box.
        EXPECT_FALSE(progressBox()->isVisible());
        EXPECT_TRUE(fake.messages.isEmpty());
    }
}

// A later start's link, once the composer is up, replaces what the composer shows.
TEST_F(MailtoStart, ALaterLinkFillsTheOpenComposer) {
    showComposer();
    control<QRadioButton>(composer(), "manyRecipientsButton")->setChecked(true);
    // An entry already in the list shows whether the link replaces the recipients or merely adds
    // to them.
    control<QListWidget>(composer(), "recipientsList")->addItem(QStringLiteral("old@velkin.test"));

    app->takeStartArguments(
        {QStringLiteral("velkin"), QStringLiteral("mailto:bob@velkin.test,carol@velkin.test")});

    EXPECT_EQ(recipients(), (QStringList{"bob@velkin.test", "carol@velkin.test"}));
    EXPECT_TRUE(manyRecipients());
    // This link has no subject, so the text from the settings file must survive even though the
    // recipients were replaced.
    EXPECT_EQ(text(), QStringLiteral("stored text"));
}

TEST_F(MailtoStart, AStartWithoutALinkKeepsTheStoredSettings) {
    // The program name alone, as in a start from a menu, must not be taken for a link or clear
    // anything.
    app->takeStartArguments({QStringLiteral("velkin")});
    showComposer();
    EXPECT_EQ(address(), QStringLiteral("stored@velkin.test"));
    EXPECT_EQ(text(), QStringLiteral("stored text"));
    EXPECT_FALSE(manyRecipients());
}
