/*
 * A fixed-size dialog that edits a group's name and address lines and cleans the lines before
 * accepting. The caller fills it with setGroup, shows it, and asks cancelled() before reading
 * groupName() and addressText(). Each showing records the starting name and clears the cancelled
 * flag; Cancel and Escape put that name back and raise the flag.
 */
#include "addressbook/GroupEditor.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include "addressbook/GroupName.h"
#include "core/GroupLines.h"
#include "core/Platform.h"
#include "ui/Look.h"
#include "ui/OneLineField.h"

namespace {

look::FlatButton* dialogButton(const QString& caption, const char* name, QWidget* parent,
                               bool bold = false) {
    auto* button = new look::FlatButton(caption, parent, bold);
    button->setObjectName(QLatin1String(name));
    // Enter belongs to the fields: it must not press Help or Cancel.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

GroupEditor::GroupEditor(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("groupEditor"));
    setWindowTitle(QStringLiteral("Group management"));
    look::applyWindowLook(this);
    look::setHelpContext(this, 3);

    nameField_ = new QLineEdit(this);
    nameField_->setObjectName(QStringLiteral("nameField"));
    nameField_->setMaxLength(kMaxTypedGroupName);
    keepOnOneLine(nameField_);
    look::applyFieldLook(nameField_);

    addressesText_ = new QPlainTextEdit(this);
    addressesText_->setObjectName(QStringLiteral("addressesText"));
    addressesText_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    addressesText_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves to the next field instead of typing a TAB, which at the start of a line marks a
    // level in the groups file.
    addressesText_->setTabChangesFocus(true);
    look::applyFieldLook(addressesText_);

    allowDuplicatesBox_ = new QCheckBox(QStringLiteral("Allow double entries"), this);
    allowDuplicatesBox_->setObjectName(QStringLiteral("allowDuplicatesBox"));

    titleStrip_ = new look::TitleStrip(this);
    helpButton_ = dialogButton(QStringLiteral("Help"), "helpButton", this);
    cancelButton_ = dialogButton(QStringLiteral("Cancel"), "cancelButton", this);
    validateButton_ = dialogButton(QStringLiteral("Validate"), "validateButton", this, true);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 10, 10, 0);
    body->addWidget(look::label(QStringLiteral("Group name "), this, nameField_));
    body->addWidget(nameField_);
    body->addSpacing(6);
    body->addWidget(
        look::label(QStringLiteral("Group emails (one per line)"), this, addressesText_));
    body->addWidget(addressesText_, 1);
    body->addWidget(allowDuplicatesBox_);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(titleStrip_, 1);
    bottom->addWidget(helpButton_);
    bottom->addWidget(cancelButton_);
    bottom->addWidget(validateButton_);
    body->addLayout(bottom);

    look::stripRow(this)->addLayout(body, 1);
    setFixedSize(460, 340);

    setTabOrder(nameField_, addressesText_);
    setTabOrder(addressesText_, allowDuplicatesBox_);
    // Validate is created after Help and Cancel; without this call it would follow them in the tab
    // order.
    setTabOrder(allowDuplicatesBox_, validateButton_);

    connect(helpButton_, &QPushButton::clicked, this, &GroupEditor::showHelp);
    connect(cancelButton_, &QPushButton::clicked, this, &GroupEditor::cancel);
    connect(validateButton_, &QPushButton::clicked, this, &GroupEditor::validate);
    // Escape would otherwise close the dialog as an acceptance and create the group.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &GroupEditor::cancel);
}

// The first appendPlainText on an empty text starts no new line, so two addresses give exactly two
// lines. The check box is left alone and carries its state from one group to the next.
void GroupEditor::setGroup(const QString& name, const QStringList& addresses) {
    setGroupName(nameField_, name);
    addressesText_->clear();
    for (const QString& address : addresses) addressesText_->appendPlainText(address);
}

// Returns the name as typed; groupFromEditor takes leading blanks off later.
QString GroupEditor::groupName() const {
    return nameField_->text();
}

QString GroupEditor::addressText() const {
    return addressesText_->toPlainText();
}

void GroupEditor::setStripCaption(const QString& caption) {
    titleStrip_->setText(caption);
}

// The name is recorded here, so setGroup has to run before the dialog is shown or Cancel would
// restore the wrong one.
void GroupEditor::showEvent(QShowEvent* event) {
    initialName_ = nameField_->text();
    cancelled_ = false;
    // Centres the dialog in the usable screen area: with 1920 x 1040 available, (959, 519) minus
    // (229, 169) puts the corner at (730, 350).
    if (const QScreen* where = screen())
        move(where->availableGeometry().center() - rect().center());
    nameField_->setFocus();
    QDialog::showEvent(event);
}

// Only the name is put back; the address text stays as edited until the next setGroup.
void GroupEditor::cancel() {
    setGroupName(nameField_, initialName_);
    cancelled_ = true;
    reject();
}

void GroupEditor::validate() {
    // Judged as stored: a name of blanks only would be saved as an empty one.
    if (withoutLeadingBlanks(nameField_->text()).isEmpty()) {
        platform().beep();
        nameField_->setFocus();
        return;
    }
    // Four lines holding one address twice, an empty line and a word without an at sign leave one
    // line, with removed at 3, when duplicates are not allowed.
    const CleanedGroupLines cleaned =
        cleanGroupLines(textLines(addressesText_->toPlainText()), allowDuplicatesBox_->isChecked());
    // The cleaned lines must go back into the field, because the caller reads them from there. The
    // dialog is accepted after the message, even if no address is left.
    if (cleaned.removed > 0) {
        addressesText_->setPlainText(cleaned.lines.join(QLatin1Char('\n')));
        platform().message(
            this, QStringLiteral("Errors (or double entries) have beeen found. And removed"));
    }
    accept();
}

void GroupEditor::showHelp() {
    // The same topic number as the dialog's help context in the constructor; change both together.
    platform().showHelp(3);
}
