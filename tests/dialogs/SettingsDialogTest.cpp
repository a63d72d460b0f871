#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <functional>

#include "dialogs/Unit3en.h"
#include "tests/support/FakePlatform.h"
#include "ui/Look.h"

namespace {

// One dialog per test; the fake platform catches the help it opens.
class SettingsDialogTest : public ::testing::Test {
protected:
    FakePlatform fake;
    TConfigen dialog;

    void fill(const QString& sender, const QString& server, const QString& smtpUser) {
        dialog.AdrExpediteur->setText(sender);
        dialog.AdrSMTP->setText(server);
        dialog.UserIDSMTP->setText(smtpUser);
    }
};

TEST_F(SettingsDialogTest, StartsWithItsDesignValues) {
    EXPECT_EQ(dialog.windowTitle(), "Settings");
    EXPECT_EQ(dialog.size(), QSize(360, 438));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());

    EXPECT_EQ(dialog.AccessSMTP->currentIndex(), -1);
    EXPECT_EQ(dialog.AccessSMTP->count(), 3);
    EXPECT_EQ(dialog.AccessSMTP->itemText(0), "Free access");
    EXPECT_EQ(dialog.AccessSMTP->itemText(1), "SMTP Authentification");
    EXPECT_EQ(dialog.AccessSMTP->itemText(2), "POP3 Authentification");

    QStringList charsets;
    for (int i = 0; i < dialog.cCharset->count(); ++i) charsets << dialog.cCharset->itemText(i);
    EXPECT_EQ(charsets, (QStringList{"US-ASCII", "ISO-8859-1", "ISO-8859-2", "ISO-8859-3",
                                     "ISO-8859-4", "ISO-8859-5", "ISO-8859-6", "ISO-8859-7",
                                     "ISO-8859-8", "ISO-8859-9", "ISO-8859-10"}));
    EXPECT_EQ(dialog.cCharset->currentIndex(), 0);
    EXPECT_TRUE(dialog.confirmer->isChecked());
    EXPECT_EQ(dialog.confirmer->text(), "Confirm before sending");
    EXPECT_FALSE(dialog.AccessSMTP->isEditable());
    EXPECT_FALSE(dialog.cCharset->isEditable());
}

TEST_F(SettingsDialogTest, PasswordsAreMaskedButReadAsTyped) {
    for (QLineEdit* field : {dialog.PassSMTP, dialog.PassPOP3}) {
        SCOPED_TRACE(field->objectName().toStdString());
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        QTest::keyClicks(field, "s3cret word");
        EXPECT_EQ(field->text(), "s3cret word");
        EXPECT_NE(field->displayText(), field->text());
    }
}

TEST_F(SettingsDialogTest, OnlySenderFieldsRefuseA101stCharacter) {
    const QString hundred(100, QLatin1Char('x'));
    const struct {
        QLineEdit* field;
        int keptLength;
    } cases[] = {
        {dialog.NomExpediteur, 100}, {dialog.AdrExpediteur, 100}, {dialog.AdrSMTP, 101},
        {dialog.UserIDSMTP, 101},    {dialog.PassSMTP, 101},      {dialog.AdrPOP3, 101},
        {dialog.UserIDPOP3, 101},    {dialog.PassPOP3, 101},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field->objectName().toStdString());
        c.field->setText(hundred);
        c.field->end(false);
        QTest::keyClick(c.field, Qt::Key_Y);
        EXPECT_EQ(c.field->text().size(), c.keptLength);
    }
}

TEST_F(SettingsDialogTest, CancelRestoresOnlySenderAddressAndSmtpServer) {
    struct Case {
        const char* name;
        const char* button;
        QString sender, server, smtpUser;  // expected after the button
    };
    const Case cases[] = {
        {"Cancel", "SpeedButton1", "me@old.example", "smtp.old.example", "new-user"},
        {"Validate", "btQuitter", "", "smtp.new.example", "new-user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill("me@old.example", "smtp.old.example", "old-user");
        fake.onModal = [&](QDialog* shown) {
            shown->show();  // the dialog remembers its fields when it appears
            fill("", "smtp.new.example", "new-user");
            QTest::mouseClick(shown->findChild<QWidget*>(c.button), Qt::LeftButton);
            EXPECT_FALSE(shown->isVisible());
            return shown->result();
        };
        fake.execModal(&dialog);
        EXPECT_EQ(dialog.AdrExpediteur->text(), c.sender);
        EXPECT_EQ(dialog.AdrSMTP->text(), c.server);
        EXPECT_EQ(dialog.UserIDSMTP->text(), c.smtpUser);
    }
}

TEST_F(SettingsDialogTest, TitleBarCloseKeepsEveryChange) {
    fill("me@old.example", "smtp.old.example", "old-user");
    dialog.show();
    fill("me@new.example", "", "new-user");
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.AdrExpediteur->text(), "me@new.example");
    EXPECT_EQ(dialog.AdrSMTP->text(), "");
}

TEST_F(SettingsDialogTest, HelpOpensTopic2AndLeavesTheDialogOpen) {
    dialog.show();
    QTest::mouseClick(dialog.btAide, Qt::LeftButton);
    EXPECT_EQ(fake.helpTopics, QList<int>{2});
    EXPECT_TRUE(dialog.isVisible());
    dialog.hide();
}

TEST_F(SettingsDialogTest, FieldsFollowTheTabOrderAndHaveSpokenNames) {
    const QList<QWidget*> order = {dialog.NomExpediteur, dialog.AdrExpediteur, dialog.AdrSMTP,
                                   dialog.AccessSMTP,    dialog.UserIDSMTP,    dialog.PassSMTP,
                                   dialog.AdrPOP3,       dialog.UserIDPOP3,    dialog.PassPOP3,
                                   dialog.confirmer,     dialog.cCharset};
    for (int i = 0; i + 1 < order.size(); ++i) {
        SCOPED_TRACE(order[i]->objectName().toStdString());
        EXPECT_EQ(order[i]->nextInFocusChain(), order[i + 1]);
    }
    QStringList names;
    for (QWidget* field : order) {
        if (qobject_cast<QCheckBox*>(field)) continue;  // spoken by its caption
        EXPECT_FALSE(field->accessibleName().isEmpty()) << field->objectName().toStdString();
        names << field->accessibleName();
    }
    names.removeDuplicates();
    EXPECT_EQ(names.size(), order.size() - 1) << "two fields would sound alike";
}

}  // namespace
