/*
 * A fixed-size dialog for a group's name and address lines, reached through the global NomGrpen.
 * The caller fills the fields directly, shows the dialog and reads the same fields back. A cancel
 * is reported through Form1en->AnnulGroupe, which the caller must clear before each showing.
 * Validating checks the name, cleans the address lines and then accepts.
 */
#include "addressbook/Unit2en.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include "addressbook/GroupLines.h"
#include "addressbook/GroupName.h"
#include "app/Look.h"
#include "app/Platform.h"
#include "composer/Unit1en.h"

// The constructor does not set this pointer; whoever creates the dialog must, before the
// composer's group buttons use it.
TNomGrpen* NomGrpen = nullptr;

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

TNomGrpen::TNomGrpen(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("NomGrpen"));
    setWindowTitle(QStringLiteral("Group management"));
    look::applyWindowLook(this);
    look::setHelpContext(this, 3);

    NomGroupe = new QLineEdit(this);
    NomGroupe->setObjectName(QStringLiteral("NomGroupe"));
    NomGroupe->setMaxLength(kMaxTypedGroupName);
    look::applyFieldLook(NomGroupe);

    mAdresses = new QPlainTextEdit(this);
    mAdresses->setObjectName(QStringLiteral("mAdresses"));
    mAdresses->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    mAdresses->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Keeps the Tab key for moving between fields, so it types no TAB into an address line.
    mAdresses->setTabChangesFocus(true);
    look::applyFieldLook(mAdresses);

    AutorDoublons = new QCheckBox(QStringLiteral("Allow double entries"), this);
    AutorDoublons->setObjectName(QStringLiteral("AutorDoublons"));

    PanelTitreBas = new look::TitleStrip(this);
    btAide = dialogButton(QStringLiteral("Help"), "btAide", this);
    SpeedButton1 = dialogButton(QStringLiteral("Cancel"), "SpeedButton1", this);
    btQuitter = dialogButton(QStringLiteral("Validate"), "btQuitter", this, true);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 10, 10, 0);
    body->addWidget(look::label(QStringLiteral("Group name "), this, NomGroupe));
    body->addWidget(NomGroupe);
    body->addSpacing(6);
    body->addWidget(look::label(QStringLiteral("Group emails (one per line)"), this, mAdresses));
    body->addWidget(mAdresses, 1);
    body->addWidget(AutorDoublons);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(PanelTitreBas, 1);
    bottom->addWidget(btAide);
    bottom->addWidget(SpeedButton1);
    bottom->addWidget(btQuitter);
    body->addLayout(bottom);

    look::stripRow(this)->addLayout(body, 1);
    setFixedSize(460, 340);

    setTabOrder(NomGroupe, mAdresses);
    setTabOrder(mAdresses, AutorDoublons);
    // Puts Validate straight after the check box; by order of creation Help and Cancel would come
    // first.
    setTabOrder(AutorDoublons, btQuitter);

    connect(btAide, &QPushButton::clicked, this, &TNomGrpen::btAideClick);
    connect(SpeedButton1, &QPushButton::clicked, this, &TNomGrpen::SpeedButton1Click);
    connect(btQuitter, &QPushButton::clicked, this, &TNomGrpen::btQuitterClick);
    // Escape would otherwise close the dialog as an acceptance and create the group.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &TNomGrpen::SpeedButton1Click);
}

// Runs at each showing and keeps the name for a cancel, so the caller has to fill NomGroupe before
// it opens the dialog.
void TNomGrpen::showEvent(QShowEvent* event) {
    NomGroupeInitial = NomGroupe->text();
    // Subtracting the dialog's own centre turns the screen's centre into a top-left corner: in a
    // 1280 x 800 area, (639, 399) minus (229, 169) gives (410, 230).
    if (const QScreen* where = screen())
        move(where->availableGeometry().center() - rect().center());
    NomGroupe->setFocus();
    QDialog::showEvent(event);
}

// Restores the name only; edited address lines stay. The flag is raised before reject(), because
// the composer reads it once the dialog has ended. Without a Form1en there is nobody to tell, and
// the dialog just closes.
void TNomGrpen::SpeedButton1Click() {
    setGroupName(NomGroupe, NomGroupeInitial);
    if (Form1en) Form1en->AnnulGroupe = true;
    reject();
}

void TNomGrpen::btQuitterClick() {
    // Returning before accept() keeps the dialog open, with the cursor back in the name field.
    if (NomGroupe->text().isEmpty()) {
        platform().beep();
        NomGroupe->setFocus();
        return;
    }
    // textLines adds no empty line for a final line end, so pressing Enter after the last address
    // does not count as an error.
    const CleanedGroupLines cleaned =
        cleanGroupLines(textLines(mAdresses->toPlainText()), AutorDoublons->isChecked());
    if (cleaned.removed > 0) {
        // The composer builds the group from this field, so the cleaned lines have to replace the
        // typed ones before accept().
        mAdresses->setPlainText(cleaned.lines.join(QLatin1Char('\n')));
        platform().message(
            this, QStringLiteral("Errors (or double entries) have beeen found. And removed"));
    }
    accept();
}

void TNomGrpen::btAideClick() {
    // Matches the help context given to the dialog in the constructor; the two numbers belong
    // together.
    platform().showHelp(3);
}
