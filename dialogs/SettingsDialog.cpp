/*
 * Edits the mail settings in a fixed-size dialog. The constructor builds the controls, restore
 * fills them from a MailSettings, and values reads them back into a new one. The sign-in data has
 * no field of its own: it waits in two members between restore or setSignIns and values. Call
 * restore before the dialog is shown, because showing it records the two texts that Cancel puts
 * back.
 */
#include "dialogs/SettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QVBoxLayout>

#include "core/Platform.h"
#include "dialogs/DialogParts.h"
#include "dialogs/ServerFinder.h"
#include "ui/Look.h"
#include "ui/ScreenCentre.h"
#include "ui/TypingLimit.h"

namespace {

constexpr int kClientWidth = 360;
constexpr int kClientHeight = 438;
constexpr int kBottomStripHeight = 36;
constexpr int kSenderFieldLimit = 100;
constexpr int kHelpTopic = 2;

// Each typed character shows as one "*".
void passwordField(QLineEdit* field) {
    field->setEchoMode(QLineEdit::Password);
    // The property takes a character code, and 42 is "*". Only the display changes: text() still
    // returns what was typed.
    field->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
}

QLabel* heading(const QString& text, QWidget* parent) {
    // A null pointer stands where the other labels pass their field, as a heading belongs to no
    // single control.
    return look::label(text, parent, nullptr, true);
}

}  // namespace

SettingsDialog::SettingsDialog(QWidget* parent) : QDialog(parent, kTitledDialogFlags) {
    nameDialog(this, "settingsDialog", QStringLiteral("Settings"));
    setFixedSize(kClientWidth, kClientHeight);
    centreOnScreen(this);

    auto [body, bodyLayout] = look::stripAndBody(this);

    auto* fields = new QWidget(body);
    auto* grid = new QGridLayout(fields);
    // The bottom margin is set again, to 0, before the server finder's row is added.
    grid->setContentsMargins(10, 8, 10, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    // The fields' column takes the spare width, while the label columns stay as narrow as their
    // texts allow.
    grid->setColumnStretch(2, 1);
    // The stretch gives this area the height that the bottom strip leaves free.
    bodyLayout->addWidget(fields, 1);

    senderNameField_ = textField(fields, "senderNameField", QStringLiteral("Sender name"));
    // Typing is limited; a longer stored name or address is kept whole.
    new TypingLimit(kSenderFieldLimit, senderNameField_);
    senderAddressField_ = textField(fields, "senderAddressField", QStringLiteral("Sender email"));
    // QLineEdit's own maximum length would cut a longer address when restore sets it, and values
    // would then return the cut one.
    new TypingLimit(kSenderFieldLimit, senderAddressField_);
    smtpServerField_ = textField(fields, "smtpServerField", QStringLiteral("SMTP server name"));
    smtpAccessList_ =
        fixedList(fields, "smtpAccessList", QStringLiteral("SMTP access mode"), smtpAccessNames());
    smtpAccessList_->setCurrentIndex(-1);  // the settings file chooses the mode
    // Wide enough for the longest mode.
    smtpAccessList_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Measured after the modes are in the list, since the hint depends on them; as a minimum it
    // stops the grid from squeezing the list.
    smtpAccessList_->setMinimumWidth(smtpAccessList_->sizeHint().width());
    smtpUserField_ = textField(fields, "smtpUserField", QStringLiteral("SMTP user"));
    smtpPasswordField_ = textField(fields, "smtpPasswordField", QStringLiteral("SMTP password"));
    passwordField(smtpPasswordField_);
    pop3ServerField_ = textField(fields, "pop3ServerField", QStringLiteral("POP3 server name"));
    pop3UserField_ = textField(fields, "pop3UserField", QStringLiteral("POP3 user"));
    pop3PasswordField_ = textField(fields, "pop3PasswordField", QStringLiteral("POP3 password"));
    passwordField(pop3PasswordField_);
    confirmBox_ = new QCheckBox(QStringLiteral("Confirm before sending"), fields);
    confirmBox_->setObjectName(QStringLiteral("confirmBox"));
    confirmBox_->setFont(look::arial(13, true));
    // Ticked from the start, so values asks for a confirmation even if restore was not called.
    confirmBox_->setChecked(true);
    charsetList_ =
        fixedList(fields, "charsetList", QStringLiteral("Characters set"), characterSetNames());
    // Unlike the access mode, the character set starts with a valid choice, the first one.
    charsetList_->setCurrentIndex(0);
    announceBox_ = new QCheckBox(QStringLiteral("Announce new velkins on the desktop"), fields);
    announceBox_->setObjectName(QStringLiteral("announceBox"));
    announceBox_->setFont(look::arial(13, true));
    announceBox_->setChecked(true);
    signInButton_ = new look::FlatButton(QStringLiteral("&Sign-in..."), fields);
    signInButton_->setAccessibleName(QStringLiteral("Sign-in with OAuth"));
    signInButton_->setObjectName(QStringLiteral("signInButton"));
    // Keeps Enter for the Validate button when this one has the focus.
    signInButton_->setAutoDefault(false);

    // Rows: column 0 holds headings and group labels, column 1 short labels, column 2 fields.
    int row = 0;
    // The counter moves on only with the last control of a row; the ones before it pass the same
    // row unchanged. This heading lands on row 0, the name's label and field on row 1, the email's
    // on row 2 and the SMTP heading on row 3. A control added to a row must keep to this, or the
    // rest of that row slips down by one.
    grid->addWidget(heading(QStringLiteral("Sender data : "), fields), row++, 0, 1, 3);
    grid->addWidget(look::label(QStringLiteral("name :"), fields, senderNameField_), row, 1);
    grid->addWidget(senderNameField_, row++, 2);
    grid->addWidget(look::label(QStringLiteral("email :"), fields, senderAddressField_), row, 1);
    grid->addWidget(senderAddressField_, row++, 2);

    grid->addWidget(heading(QStringLiteral("SMTP server (velkin sending)"), fields), row++, 0, 1,
                    3);
    // In the first column, empty on this row and wide enough: no other control moves for it.
    grid->addWidget(signInButton_, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(look::label(QStringLiteral("Name :"), fields, smtpServerField_), row, 1);
    grid->addWidget(smtpServerField_, row++, 2);
    QLabel* accessLabel = look::label(QStringLiteral("Access mode"), fields, smtpAccessList_);
    // A widget's font is changed through a copy that is then set back.
    QFont underlined = accessLabel->font();
    underlined.setUnderline(true);
    accessLabel->setFont(underlined);
    // The list reaches into the short labels' column, so that its longest mode fits inside
    // the dialog's fixed width.
    grid->addWidget(accessLabel, row, 0);
    grid->addWidget(smtpAccessList_, row++, 1, 1, 2);
    // Spans two rows without moving the counter, so that the user and password rows, 6 and 7, both
    // stand beside it.
    grid->addWidget(look::label(QStringLiteral("SMTP\nIdentification"), fields), row, 0, 2, 1);
    grid->addWidget(look::label(QStringLiteral("User"), fields, smtpUserField_), row, 1);
    grid->addWidget(smtpUserField_, row++, 2);
    grid->addWidget(look::label(QStringLiteral("Password"), fields, smtpPasswordField_), row, 1);
    grid->addWidget(smtpPasswordField_, row++, 2);

    grid->addWidget(
        heading(QStringLiteral("POP3 server ( Authentification / get velkins )"), fields), row++, 0,
        1, 3);
    grid->addWidget(look::label(QStringLiteral("Name"), fields, pop3ServerField_), row, 1);
    grid->addWidget(pop3ServerField_, row++, 2);
    // The same arrangement as for SMTP, here beside rows 10 and 11.
    grid->addWidget(look::label(QStringLiteral("POP3\nIdentification"), fields), row, 0, 2, 1);
    grid->addWidget(look::label(QStringLiteral("User"), fields, pop3UserField_), row, 1);
    grid->addWidget(pop3UserField_, row++, 2);
    grid->addWidget(look::label(QStringLiteral("Password"), fields, pop3PasswordField_), row, 1);
    grid->addWidget(pop3PasswordField_, row++, 2);

    grid->addWidget(confirmBox_, row++, 0, 1, 3);
    // This label covers the first two columns, which leaves the list aligned with the fields
    // above.
    grid->addWidget(look::label(QStringLiteral("Characters set"), fields, charsetList_, true), row,
                    0, 1, 2);
    grid->addWidget(charsetList_, row++, 2);
    // In the room left below, so that no control above it moves.
    grid->addWidget(announceBox_, row++, 0, 1, 3);
    // And in the last of that room, down to the bottom strip.
    grid->setContentsMargins(10, 8, 10, 0);
    serverFinder_ = new ServerFinder(fields);
    // The finder reads the three fields at once to set its own state, so they must exist by now.
    serverFinder_->follow(senderAddressField_, smtpServerField_, pop3ServerField_);
    grid->addWidget(serverFinder_, row++, 0, 1, 3, Qt::AlignLeft);
    // The counter is now 16, one past the finder's row. That empty row takes the spare height and
    // keeps the filled rows together at the top.
    grid->setRowStretch(row, 1);

    titleStrip_ = new look::TitleStrip(body);
    titleStrip_->setFixedHeight(kBottomStripHeight);
    auto* stripLayout = new QHBoxLayout(titleStrip_);
    stripLayout->setContentsMargins(0, 0, 4, 0);
    stripLayout->setSpacing(0);
    stripLayout->addStretch(1);
    // Access keys no other control of the dialog takes: its labels and boxes have none.
    helpButton_ = new look::FlatButton(QStringLiteral("&Help"), titleStrip_);
    helpButton_->setObjectName(QStringLiteral("helpButton"));
    cancelButton_ = new look::FlatButton(QStringLiteral("&Cancel"), titleStrip_);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    validateButton_ = new look::FlatButton(QStringLiteral("&Validate"), titleStrip_, true);
    validateButton_->setObjectName(QStringLiteral("validateButton"));
    // Enter anywhere validates, whichever button had the focus last.
    for (look::FlatButton* button : {helpButton_, cancelButton_, validateButton_}) {
        button->setAutoDefault(false);
        stripLayout->addWidget(button);
    }
    // With auto-default off for the sign-in button, the finder and these three, the default stays
    // on Validate as the focus moves.
    validateButton_->setDefault(true);
    bodyLayout->addWidget(titleStrip_);

    // Each call puts its second control right after its first, so the pairs must form one unbroken
    // chain, in this order. To insert a control between two others, replace their pair with two:
    // the earlier one and the new one, then the new one and the later one.
    setTabOrder(senderNameField_, senderAddressField_);
    setTabOrder(senderAddressField_, smtpServerField_);
    setTabOrder(smtpServerField_, smtpAccessList_);
    setTabOrder(smtpAccessList_, smtpUserField_);
    setTabOrder(smtpUserField_, smtpPasswordField_);
    setTabOrder(smtpPasswordField_, pop3ServerField_);
    setTabOrder(pop3ServerField_, pop3UserField_);
    setTabOrder(pop3UserField_, pop3PasswordField_);
    setTabOrder(pop3PasswordField_, confirmBox_);
    setTabOrder(confirmBox_, charsetList_);
    setTabOrder(charsetList_, announceBox_);
    setTabOrder(announceBox_, signInButton_);
    setTabOrder(signInButton_, serverFinder_);

    // The dialog does not sign in by itself: the click is passed on, and the outcome comes back
    // through setSignIns.
    connect(signInButton_, &QPushButton::clicked, this, &SettingsDialog::signInRequested);
    connect(helpButton_, &QPushButton::clicked, this, &SettingsDialog::showHelp);
    connect(cancelButton_, &QPushButton::clicked, this, &SettingsDialog::cancel);
    connect(validateButton_, &QPushButton::clicked, this, &SettingsDialog::validate);
}

// Takes the fields as they stand, without trimming or checking them, and can be called at any time
// after construction. A new setting needs a line both here and in restore, or it is lost on the
// way through the dialog.
MailSettings SettingsDialog::values() const {
    MailSettings settings;
    settings.senderName = senderNameField_->text();
    settings.senderAddress = senderAddressField_->text();
    settings.smtpServer = smtpServerField_->text();
    // This is -1 while no mode is chosen, so the caller must be ready for an index outside the
    // list.
    settings.smtpAccess = smtpAccessList_->currentIndex();
    settings.smtpUser = smtpUserField_->text();
    settings.smtpPassword = smtpPasswordField_->text();
    settings.pop3Server = pop3ServerField_->text();
    settings.pop3User = pop3UserField_->text();
    settings.pop3Password = pop3PasswordField_->text();
    // Copied from the members as restore or setSignIns last left them.
    settings.smtpSignIn = smtpSignIn_;
    settings.pop3SignIn = pop3SignIn_;
    settings.confirmBeforeSending = confirmBox_->isChecked();
    settings.charsetIndex = charsetList_->currentIndex();
    settings.announceArrivals = announceBox_->isChecked();
    return settings;
}

namespace {
// Selects nothing when the number does not fit the list. With 4 items, 3 is selected, while 4 and
// -1 both clear the choice, and values then reports -1 instead of the number given.
void selectIndex(QComboBox* list, int index) {
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}
}  // namespace

// The counterpart of values: it overwrites every control and both sign-ins. Setting the address
// and server texts also makes the server finder update its state.
void SettingsDialog::restore(const MailSettings& settings) {
    senderNameField_->setText(settings.senderName);
    senderAddressField_->setText(settings.senderAddress);
    smtpServerField_->setText(settings.smtpServer);
    selectIndex(smtpAccessList_, settings.smtpAccess);
    smtpUserField_->setText(settings.smtpUser);
    smtpPasswordField_->setText(settings.smtpPassword);
    pop3ServerField_->setText(settings.pop3Server);
    pop3UserField_->setText(settings.pop3User);
    pop3PasswordField_->setText(settings.pop3Password);
    smtpSignIn_ = settings.smtpSignIn;
    pop3SignIn_ = settings.pop3SignIn;
    confirmBox_->setChecked(settings.confirmBeforeSending);
    selectIndex(charsetList_, settings.charsetIndex);
    announceBox_->setChecked(settings.announceArrivals);
}

// Fills each password on its own and leaves one already present alone. A single blank counts as
// present, since the text is not trimmed.
void SettingsDialog::fillEmptyPasswords(const QString& smtpPassword, const QString& pop3Password) {
    if (smtpPasswordField_->text().isEmpty()) smtpPasswordField_->setText(smtpPassword);
    if (pop3PasswordField_->text().isEmpty()) pop3PasswordField_->setText(pop3Password);
}

void SettingsDialog::setSignIns(const SignInSettings& smtp, const SignInSettings& pop3) {
    smtpSignIn_ = smtp;
    pop3SignIn_ = pop3;
    // The access mode depends on the SMTP sign-in, so it is worked out again from the new sign-in
    // and the current choice. POP3 has no such list to adjust.
    smtpAccessList_->setCurrentIndex(smtpAccessWith(smtp, smtpAccessList_->currentIndex()));
}

void SettingsDialog::setStripCaption(const QString& caption) {
    titleStrip_->setText(caption);
}

// The sender address and the SMTP server as the dialog found them, for "Cancel". Only on a
// real show: the window system's show after a minimise must not forget what was found.
void SettingsDialog::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        // Reads the fields themselves, so they must hold the stored settings by now. If the dialog
        // is hidden by the program and shown again, the texts are taken anew.
        rememberedSender_ = senderAddressField_->text();
        rememberedSmtpServer_ = smtpServerField_->text();
    }
    QDialog::showEvent(event);
}

// Escape is "Cancel", which also puts the found texts back.
void SettingsDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // The base class would answer Escape by rejecting at once, without putting the texts back.
        // Escape with a modifier still goes to it.
        cancel();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SettingsDialog::cancel() {
    senderAddressField_->setText(rememberedSender_);
    smtpServerField_->setText(rememberedSmtpServer_);
    // Comes last, so that whatever reacts to the rejection already sees the old texts.
    reject();
}

void SettingsDialog::validate() {
    // The controls keep their contents after the dialog closes, so the caller can read values once
    // it sees the accepted result.
    accept();
}

void SettingsDialog::showHelp() {
    // The dialog stays open, with its edits untouched.
    platform().showHelp(kHelpTopic);
}
