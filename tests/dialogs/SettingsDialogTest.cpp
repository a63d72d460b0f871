/*
 * Checks the settings dialog on its own: its starting values, typing limits, layout, keys and what
 * each way of closing does to the fields. Controls are found by object name, so renaming one in
 * the dialog breaks these tests. Tests that depend on geometry or shortcuts show the dialog first,
 * since layouts and window activation need a visible window. Modal runs go through the fake
 * platform, whose onModal function plays the user and returns the dialog's result.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <functional>

#include "dialogs/SettingsDialog.h"
#include "tests/support/Controls.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/QtPrinters.h"
#include "ui/Look.h"

namespace {

// One dialog per test; the fake platform catches the help it opens.
class SettingsDialogTest : public ::testing::Test {
protected:
    // Constructed before the dialog and destroyed after it, so it is in place for the dialog's
    // whole life.
    FakePlatform fake;
    SettingsDialog dialog;

    // Sets the three fields that tell the closing tests apart: Cancel restores the first two and
    // leaves the SMTP user as typed. It uses setText, so typing limits do not apply.
    void fill(const QString& sender, const QString& server, const QString& smtpUser) {
        control<QLineEdit>(&dialog, "senderAddressField")->setText(sender);
        control<QLineEdit>(&dialog, "smtpServerField")->setText(server);
        control<QLineEdit>(&dialog, "smtpUserField")->setText(smtpUser);
    }
};

TEST_F(SettingsDialogTest, StartsWithItsDesignValues) {
    EXPECT_EQ(dialog.windowTitle(), "Settings");
    EXPECT_EQ(dialog.size(), QSize(360, 438));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());

    // No access mode is chosen at first: -1 is the combo box's index for no selection.
    EXPECT_EQ(control<QComboBox>(&dialog, "smtpAccessList")->currentIndex(), -1);
    EXPECT_EQ(control<QComboBox>(&dialog, "smtpAccessList")->count(), 3);
    EXPECT_EQ(control<QComboBox>(&dialog, "smtpAccessList")->itemText(0), "Free access");
    EXPECT_EQ(control<QComboBox>(&dialog, "smtpAccessList")->itemText(1), "SMTP Authentification");
    EXPECT_EQ(control<QComboBox>(&dialog, "smtpAccessList")->itemText(2), "POP3 Authentification");

    // Collected into one list so that a single comparison covers the number, the order and the
    // spelling of the charsets.
    QStringList charsets;
    for (int i = 0; i < control<QComboBox>(&dialog, "charsetList")->count(); ++i)
        charsets << control<QComboBox>(&dialog, "charsetList")->itemText(i);
    EXPECT_EQ(charsets, (QStringList{"US-ASCII", "ISO-8859-1", "ISO-8859-2", "ISO-8859-3",
                                     "ISO-8859-4", "ISO-8859-5", "ISO-8859-6", "ISO-8859-7",
                                     "ISO-8859-8", "ISO-8859-9", "ISO-8859-10"}));
    EXPECT_EQ(control<QComboBox>(&dialog, "charsetList")->currentIndex(), 0);
    EXPECT_TRUE(control<QCheckBox>(&dialog, "confirmBox")->isChecked());
    EXPECT_EQ(control<QCheckBox>(&dialog, "confirmBox")->text(), "Confirm before sending");
    EXPECT_FALSE(control<QComboBox>(&dialog, "smtpAccessList")->isEditable());
    EXPECT_FALSE(control<QComboBox>(&dialog, "charsetList")->isEditable());
}

TEST_F(SettingsDialogTest, PasswordsAreMaskedButReadAsTyped) {
    for (QLineEdit* field : {control<QLineEdit>(&dialog, "smtpPasswordField"),
                             control<QLineEdit>(&dialog, "pop3PasswordField")}) {
        SCOPED_TRACE(field->objectName().toStdString());
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        QTest::keyClicks(field, "s3cret word");
        EXPECT_EQ(field->text(), "s3cret word");
        // One asterisk for each of the 11 characters typed, the blank included, while text() still
        // gives the real password.
        EXPECT_EQ(field->displayText(), QString(11, u'*'));
    }
}

TEST_F(SettingsDialogTest, OnlySenderFieldsRefuseA101stCharacter) {
    // Exactly at the limit, so one more key decides: a sender field stays at 100 characters and
    // the others grow to 101.
    const QString hundred(100, QLatin1Char('x'));
    const struct {
        QLineEdit* field;
        int keptLength;
    } cases[] = {
        {control<QLineEdit>(&dialog, "senderNameField"), 100},
        {control<QLineEdit>(&dialog, "senderAddressField"), 100},
        {control<QLineEdit>(&dialog, "smtpServerField"), 101},
        {control<QLineEdit>(&dialog, "smtpUserField"), 101},
        {control<QLineEdit>(&dialog, "smtpPasswordField"), 101},
        {control<QLineEdit>(&dialog, "pop3ServerField"), 101},
        {control<QLineEdit>(&dialog, "pop3UserField"), 101},
        {control<QLineEdit>(&dialog, "pop3PasswordField"), 101},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field->objectName().toStdString());
        c.field->setText(hundred);
        // Puts the cursor at the end with nothing selected, so the key adds a character instead of
        // replacing some.
        c.field->end(false);
        QTest::keyClick(c.field, Qt::Key_Y);
        EXPECT_EQ(c.field->text().size(), c.keptLength);
    }
    // The limit is the typing's: a longer stored name or address stays whole, and grows no more.
    const QString stored(150, u's');
    for (const char* name : {"senderNameField", "senderAddressField"}) {
        SCOPED_TRACE(name);
        auto* field = control<QLineEdit>(&dialog, name);
        field->setText(stored);
        EXPECT_EQ(field->text(), stored);
        field->end(false);
        // A plain maxLength would already have cut the 150 characters in setText. Here they must
        // stay whole, and the typed y must be refused.
        QTest::keyClick(field, Qt::Key_Y);
        EXPECT_EQ(field->text(), stored);
    }
}

TEST_F(SettingsDialogTest, AccessModesShowTheirWholeCaption) {
    // Showing the dialog makes its layout give the list its final width, on which the measurement
    // below depends.
    dialog.show();
    auto* list = control<QComboBox>(&dialog, "smtpAccessList");
    QStyleOptionComboBox option;
    option.initFrom(list);
    option.rect = list->rect();
    // The part of the box where the style draws the text, without the arrow and frame; the list's
    // whole width would let a clipped caption pass.
    const QRect textRect = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                         QStyle::SC_ComboBoxEditField, list);
    for (int i = 0; i < list->count(); ++i)
        EXPECT_GE(textRect.width(), list->fontMetrics().horizontalAdvance(list->itemText(i)))
            << list->itemText(i).toStdString();
}

// The dialog has a fixed size: a control that needs more room than its column gives would stick
// out past the edge.
TEST_F(SettingsDialogTest, EveryControlLiesInsideTheDialog) {
    dialog.show();
    for (QWidget* child : dialog.findChildren<QWidget*>()) {
        // Hidden children take no room, and child windows such as a list's popup have their own
        // place on the screen.
        if (!child->isVisible() || child->isWindow()) continue;
        // A control may sit inside another widget, so its corner is mapped to the dialog's
        // coordinates before the comparison.
        const QRect inDialog(child->mapTo(&dialog, QPoint(0, 0)), child->size());
        EXPECT_TRUE(dialog.rect().contains(inDialog))
            << child->objectName().toStdString() << " " << child->metaObject()->className()
            << " ends at x " << inDialog.right() << " of " << dialog.rect().right();
    }
}

// The buttons by the mouse and by the keyboard: Enter validates from any field, Escape cancels,
// and each button has its access key.
TEST_F(SettingsDialogTest, CancelRestoresOnlySenderAddressAndSmtpServer) {
    using Press = std::function<void(QDialog*)>;
    // Both helpers return the action instead of doing it, because the table is built before the
    // dialog is shown. The control is looked up at the time of the press.
    const auto click = [](const char* button) -> Press {
        return [button](QDialog* shown) {
            QTest::mouseClick(shown->findChild<QWidget*>(button), Qt::LeftButton);
        };
    };
    // Returns a void function because a gtest ASSERT can only be used in one. If the window never
    // becomes active, the key is not sent, the dialog stays open and the wait after the press
    // fails too.
    const auto key = [](const char* field, Qt::Key key, Qt::KeyboardModifiers modifiers) -> Press {
        return [=](QDialog* shown) {
            shown->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(shown));
            QWidget* target = shown->findChild<QWidget*>(field);
            target->setFocus();
            // An access key goes to the window, where the shortcuts are looked up.
            QTest::keyClick(modifiers == Qt::AltModifier ? static_cast<QWidget*>(shown) : target,
                            key, modifiers);
        };
    };
    // One way of leaving the dialog. minimisedFirst puts a minimise and restore before the press;
    // the strings are the field values expected once the dialog is gone.
    struct Case {
        const char* name;
        Press press;
        bool minimisedFirst;
        QString sender, server, smtpUser;  // expected after the button
        int result;
    };
    const QString oldSender = QStringLiteral("me@old.example");
    const QString oldServer = QStringLiteral("smtp.old.example");
    const QString newServer = QStringLiteral("smtp.new.example");
    const int accepted = QDialog::Accepted;
    const int rejected = QDialog::Rejected;
    // The rows fall into two groups. A cancel brings back the old sender and server but keeps
    // "new-user"; a validation keeps all three new values, the emptied sender included.
    const Case cases[] = {
        {"Cancel", click("cancelButton"), false, oldSender, oldServer, "new-user", rejected},
        {"Escape", key("smtpUserField", Qt::Key_Escape, Qt::NoModifier), false, oldSender,
         oldServer, "new-user", rejected},
        {"Cancel after a minimise", click("cancelButton"), true, oldSender, oldServer, "new-user",
         rejected},
        {"Alt+C", key("smtpUserField", Qt::Key_C, Qt::AltModifier), false, oldSender, oldServer,
         "new-user", rejected},
        {"Validate", click("validateButton"), false, "", newServer, "new-user", accepted},
        {"Enter in a field", key("smtpUserField", Qt::Key_Return, Qt::NoModifier), false, "",
         newServer, "new-user", accepted},
        {"Enter on the keypad in the list", key("charsetList", Qt::Key_Enter, Qt::KeypadModifier),
         false, "", newServer, "new-user", accepted},
        {"Alt+V", key("smtpUserField", Qt::Key_V, Qt::AltModifier), false, "", newServer,
         "new-user", accepted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every pass reuses the same dialog, so the old values are put back before it is shown.
        fill("me@old.example", "smtp.old.example", "old-user");
        // Holds the current row by reference, so it serves only the execModal call of this pass;
        // the next pass sets a new one.
        fake.onModal = [&](QDialog* shown) {
            shown->show();  // the dialog remembers its fields when it appears
            // Must come after show(): values changed earlier would be the ones remembered, and
            // Cancel would restore those.
            fill("", "smtp.new.example", "new-user");
            // Coming back from a minimise must not make the dialog remember its fields again. If
            // it did, it would take the empty sender and the new server, and Cancel would restore
            // those instead of the old values.
            if (c.minimisedFirst) {
                shown->showMinimized();
                shown->showNormal();
            }
            c.press(shown);
            // An access key presses its button with a short animation before it clicks.
            EXPECT_TRUE(QTest::qWaitFor([shown] { return !shown->isVisible(); }, 2000));
            return shown->result();
        };
        EXPECT_EQ(fake.execModal(&dialog), c.result);
        EXPECT_EQ(control<QLineEdit>(&dialog, "senderAddressField")->text(), c.sender);
        EXPECT_EQ(control<QLineEdit>(&dialog, "smtpServerField")->text(), c.server);
        EXPECT_EQ(control<QLineEdit>(&dialog, "smtpUserField")->text(), c.smtpUser);
    }
}

// Closing by the title bar does not count as Cancel: the new sender stays and so does the emptied
// server, two fields that Cancel would have put back.
TEST_F(SettingsDialogTest, TitleBarCloseKeepsEveryChange) {
    fill("me@old.example", "smtp.old.example", "old-user");
    dialog.show();
    fill("me@new.example", "", "new-user");
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(control<QLineEdit>(&dialog, "senderAddressField")->text(), "me@new.example");
    EXPECT_EQ(control<QLineEdit>(&dialog, "smtpServerField")->text(), "");
}

TEST_F(SettingsDialogTest, HelpOpensTopic2AndLeavesTheDialogOpen) {
    dialog.show();
    QTest::mouseClick(control<QPushButton>(&dialog, "helpButton"), Qt::LeftButton);
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(&dialog, Qt::Key_H, Qt::AltModifier);
    // The click gives the first topic and Alt+H the second, so a size of 2 shows that both worked.
    // The wait is needed because the access key clicks only after its animation.
    EXPECT_TRUE(QTest::qWaitFor([this] { return fake.helpTopics.size() == 2; }, 2000));
    EXPECT_EQ(fake.helpTopics, (QList<int>{2, 2}));
    EXPECT_TRUE(dialog.isVisible());
    dialog.hide();
}

// No two controls share an access key, so each one reaches its own control.
TEST_F(SettingsDialogTest, AccessKeysAreDistinct) {
    // From the lower-case access key to the caption that claimed it, so that a clash can name both
    // captions.
    QMap<QChar, QString> owners;
    for (const QWidget* widget : dialog.findChildren<QWidget*>()) {
        // Read as a property so that labels, buttons and check boxes are covered alike; a widget
        // without a text property gives an invalid value and is skipped.
        const QVariant caption = widget->property("text");
        if (!caption.isValid()) continue;
        const QString text = caption.toString();
        // Finds an ampersand followed by another character: "&Validate" matches at 0 and gives the
        // letter v. Requiring that character keeps at + 1 inside the text.
        const qsizetype at = text.indexOf(QRegularExpression(QStringLiteral("&[^&]")));
        if (at < 0) continue;
        const QChar letter = text[at + 1].toLower();
        EXPECT_FALSE(owners.contains(letter))
            << text.toStdString() << " and " << owners.value(letter).toStdString();
        owners.insert(letter, text);
    }
    // These three also prove that the search above found captions at all; with an empty map the
    // check for clashes would pass without testing anything.
    EXPECT_EQ(owners.value(QLatin1Char('v')), "&Validate");
    EXPECT_EQ(owners.value(QLatin1Char('c')), "&Cancel");
    EXPECT_EQ(owners.value(QLatin1Char('h')), "&Help");
}

TEST_F(SettingsDialogTest, FieldsFollowTheTabOrderAndHaveSpokenNames) {
    // The expected order of the Tab key. A new field has to be added here at its place, with an
    // accessible name of its own.
    const QList<QWidget*> order = {control<QLineEdit>(&dialog, "senderNameField"),
                                   control<QLineEdit>(&dialog, "senderAddressField"),
                                   control<QLineEdit>(&dialog, "smtpServerField"),
                                   control<QComboBox>(&dialog, "smtpAccessList"),
                                   control<QLineEdit>(&dialog, "smtpUserField"),
                                   control<QLineEdit>(&dialog, "smtpPasswordField"),
                                   control<QLineEdit>(&dialog, "pop3ServerField"),
                                   control<QLineEdit>(&dialog, "pop3UserField"),
                                   control<QLineEdit>(&dialog, "pop3PasswordField"),
                                   control<QCheckBox>(&dialog, "confirmBox"),
                                   control<QComboBox>(&dialog, "charsetList")};
    for (int i = 0; i + 1 < order.size(); ++i) {
        SCOPED_TRACE(order[i]->objectName().toStdString());
        // The focus chain holds widgets that take no focus too, so this demands direct neighbours:
        // a widget put between two fields breaks it even if Tab would skip it.
        EXPECT_EQ(order[i]->nextInFocusChain(), order[i + 1]);
    }
    QStringList names;
    for (QWidget* field : order) {
        if (qobject_cast<QCheckBox*>(field)) continue;  // spoken by its caption
        EXPECT_FALSE(field->accessibleName().isEmpty()) << field->objectName().toStdString();
        names << field->accessibleName();
    }
    names.removeDuplicates();
    // The check box is left out, so the 11 controls must give 10 names. Removing duplicates makes
    // the list shorter as soon as two are equal.
    EXPECT_EQ(names.size(), order.size() - 1) << "two fields would sound alike";
}

}  // namespace

namespace {

// The one control added for the OAuth sign-in takes room no other control used: each stands where
// it stood without it. It asks for the sign-in dialog.
TEST_F(SettingsDialogTest, TheSignInButtonMovesNoOtherControl) {
    dialog.show();
    auto* button = control<QPushButton>(&dialog, "signInButton");
    // Describes each visible control in one string with its class, name, position and size, so a
    // failure shows which one moved. The button itself is skipped, since it is present in only one
    // of the two lists.
    const auto places = [&] {
        QStringList places;
        for (QWidget* widget : dialog.findChildren<QWidget*>()) {
            if (widget == button || !widget->isVisible()) continue;
            const QPoint at = widget->mapTo(&dialog, QPoint(0, 0));
            places << QStringLiteral("%1 %2 %3,%4 %5x%6")
                          .arg(widget->metaObject()->className(), widget->objectName())
                          .arg(at.x())
                          .arg(at.y())
                          .arg(widget->width())
                          .arg(widget->height());
        }
        return places;
    };
    const QStringList with = places();
    button->hide();
    // Hiding a widget only posts a request for a new layout. Activating the layouts applies it at
    // once; otherwise places() would read the old geometry and the comparison could not fail.
    for (QLayout* layout : dialog.findChildren<QLayout*>()) layout->activate();
    EXPECT_EQ(places(), with);
    // Shown again for the click below, which needs a visible button.
    button->show();

    int requests = 0;
    QObject::connect(&dialog, &SettingsDialog::signInRequested, [&] { ++requests; });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(requests, 1);
}

}  // namespace
