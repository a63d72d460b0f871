/*
 * Lays out the settings dialog in code and answers its three buttons. The constructor makes the
 * fields through textField and fixedList, places them in a three-column grid and connects the
 * buttons of the bottom strip. The public field widgets hold the values themselves, so they are to
 * be filled before the dialog is shown and read from directly. showEvent takes a copy of the
 * sender address and the SMTP server, which Cancel writes back, while Validate closes and leaves
 * the fields as they are.
 */
#include "dialogs/Unit3en.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/Look.h"
#include "app/Platform.h"
#include "dialogs/ScreenCentre.h"

// Null until the code that creates the dialog assigns it; the constructor does not.
TConfigen* Configen = nullptr;

namespace {

constexpr int kClientWidth = 360;
constexpr int kClientHeight = 438;
constexpr int kBottomStripHeight = 36;
// Counted in characters, for the sender name and the address alike. QLineEdit cuts longer text, so
// a name of 120 characters put into the field would keep its first 100.
constexpr int kSenderFieldLimit = 100;
constexpr int kHelpTopic = 2;

// The list index stands for the mode, so a new mode belongs at the end, where 0, 1 and 2 keep
// their meaning.
const QStringList kAccessModes = {QStringLiteral("Free access"),
                                  QStringLiteral("SMTP Authentification"),
                                  QStringLiteral("POP3 Authentification")};

// US-ASCII takes index 0 and each ISO-8859 part the index of its own number: ISO-8859-1 is 1 and
// ISO-8859-10 is 10, eleven entries in all. Reordering would change what a given index selects.
QStringList characterSets() {
    QStringList names{QStringLiteral("US-ASCII")};
    for (int part = 1; part <= 10; ++part) names << QStringLiteral("ISO-8859-%1").arg(part);
    return names;
}

// The accessible name is needed because a line edit has no caption of its own for a screen reader;
// the parent owns the field.
QLineEdit* textField(QWidget* parent, const char* name, const QString& spokenName) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setAccessibleName(spokenName);
    look::applyFieldLook(field);
    return field;
}

// Filling an empty QComboBox selects its first item, so a caller that wants no choice yet must set
// the index to -1 itself. The accessible name is left to the caller too.
QComboBox* fixedList(QWidget* parent, const char* name, const QStringList& items) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    list->addItems(items);
    list->setEditable(false);
    look::applyFieldLook(list, true);
    return list;
}

QLabel* heading(const QString& text, QWidget* parent) {
    return look::label(text, parent, nullptr, true);
}

}  // namespace

// The hints give the window a title, a system menu and a close button, but no minimise or maximise
// button, in keeping with its fixed size.
TConfigen::TConfigen(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Configen"));
    setWindowTitle(QStringLiteral("Settings"));
    setAccessibleName(windowTitle());
    look::applyWindowLook(this);
    setFixedSize(kClientWidth, kClientHeight);
    centreOnScreen(this);

    auto [body, bodyLayout] = look::stripAndBody(this);

    auto* fields = new QWidget(body);
    auto* grid = new QGridLayout(fields);
    grid->setContentsMargins(10, 8, 10, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(2, 1);
    bodyLayout->addWidget(fields, 1);

    NomExpediteur = textField(fields, "NomExpediteur", QStringLiteral("Sender name"));
    NomExpediteur->setMaxLength(kSenderFieldLimit);
    AdrExpediteur = textField(fields, "AdrExpediteur", QStringLiteral("Sender email"));
    AdrExpediteur->setMaxLength(kSenderFieldLimit);
    AdrSMTP = textField(fields, "AdrSMTP", QStringLiteral("SMTP server name"));
    AccessSMTP = fixedList(fields, "AccessSMTP", kAccessModes);
    AccessSMTP->setAccessibleName(QStringLiteral("SMTP access mode"));
    AccessSMTP->setCurrentIndex(-1);  // the settings file chooses the mode
    UserIDSMTP = textField(fields, "UserIDSMTP", QStringLiteral("SMTP user"));
    PassSMTP = textField(fields, "PassSMTP", QStringLiteral("SMTP password"));
    PassSMTP->setEchoMode(QLineEdit::Password);
    AdrPOP3 = textField(fields, "AdrPOP3", QStringLiteral("POP3 server name"));
    UserIDPOP3 = textField(fields, "UserIDPOP3", QStringLiteral("POP3 user"));
    PassPOP3 = textField(fields, "PassPOP3", QStringLiteral("POP3 password"));
    PassPOP3->setEchoMode(QLineEdit::Password);
    confirmer = new QCheckBox(QStringLiteral("Confirm before sending"), fields);
    confirmer->setObjectName(QStringLiteral("confirmer"));
    confirmer->setFont(look::arial(13, true));
    confirmer->setChecked(true);
    cCharset = fixedList(fields, "cCharset", characterSets());
    cCharset->setAccessibleName(QStringLiteral("Characters set"));
    cCharset->setCurrentIndex(0);

    // Rows: column 0 holds headings and group labels, column 1 short labels, column 2 fields.
    int row = 0;
    // The counter moves on with the field, so a label and its field share a row. The headings land
    // in rows 0, 3 and 8, the check box in 12 and the character set in 13.
    grid->addWidget(heading(QStringLiteral("Sender data : "), fields), row++, 0, 1, 3);
    grid->addWidget(look::label(QStringLiteral("name :"), fields, NomExpediteur), row, 1);
    grid->addWidget(NomExpediteur, row++, 2);
    grid->addWidget(look::label(QStringLiteral("email :"), fields, AdrExpediteur), row, 1);
    grid->addWidget(AdrExpediteur, row++, 2);

    grid->addWidget(heading(QStringLiteral("SMTP server (velkin sending)"), fields), row++, 0, 1,
                    3);
    grid->addWidget(look::label(QStringLiteral("Name :"), fields, AdrSMTP), row, 1);
    grid->addWidget(AdrSMTP, row++, 2);
    QLabel* accessLabel = look::label(QStringLiteral("Access mode"), fields, AccessSMTP);
    QFont underlined = accessLabel->font();
    underlined.setUnderline(true);
    accessLabel->setFont(underlined);
    grid->addWidget(accessLabel, row, 0, 1, 2);
    grid->addWidget(AccessSMTP, row++, 2);
    // Spans two rows, 6 and 7, beside User and Password; the counter must not advance until the
    // User field is placed.
    grid->addWidget(look::label(QStringLiteral("SMTP\nIdentification"), fields), row, 0, 2, 1);
    grid->addWidget(look::label(QStringLiteral("User"), fields, UserIDSMTP), row, 1);
    grid->addWidget(UserIDSMTP, row++, 2);
    grid->addWidget(look::label(QStringLiteral("Password"), fields, PassSMTP), row, 1);
    grid->addWidget(PassSMTP, row++, 2);

    grid->addWidget(
        heading(QStringLiteral("POP3 server ( Authentification / get velkins )"), fields), row++, 0,
        1, 3);
    grid->addWidget(look::label(QStringLiteral("Name"), fields, AdrPOP3), row, 1);
    grid->addWidget(AdrPOP3, row++, 2);
    grid->addWidget(look::label(QStringLiteral("POP3\nIdentification"), fields), row, 0, 2, 1);
    grid->addWidget(look::label(QStringLiteral("User"), fields, UserIDPOP3), row, 1);
    grid->addWidget(UserIDPOP3, row++, 2);
    grid->addWidget(look::label(QStringLiteral("Password"), fields, PassPOP3), row, 1);
    grid->addWidget(PassPOP3, row++, 2);

    grid->addWidget(confirmer, row++, 0, 1, 3);
    grid->addWidget(look::label(QStringLiteral("Characters set"), fields, cCharset, true), row, 0,
                    1, 2);
    grid->addWidget(cCharset, row++, 2);
    // Row 14 is empty and takes the spare height, which holds the rows above together at the top.
    grid->setRowStretch(row, 1);

    PanelTitreBas = new look::TitleStrip(body);
    PanelTitreBas->setFixedHeight(kBottomStripHeight);
    auto* stripLayout = new QHBoxLayout(PanelTitreBas);
    stripLayout->setContentsMargins(0, 0, 4, 0);
    stripLayout->setSpacing(0);
    stripLayout->addStretch(1);
    btAide = new look::FlatButton(QStringLiteral("Help"), PanelTitreBas);
    btAide->setObjectName(QStringLiteral("btAide"));
    SpeedButton1 = new look::FlatButton(QStringLiteral("Cancel"), PanelTitreBas);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    btQuitter = new look::FlatButton(QStringLiteral("Validate"), PanelTitreBas, true);
    btQuitter->setObjectName(QStringLiteral("btQuitter"));
    // Enter in a field closes nothing: the buttons are only pressed on purpose.
    for (look::FlatButton* button : {btAide, SpeedButton1, btQuitter}) {
        button->setAutoDefault(false);
        stripLayout->addWidget(button);
    }
    bodyLayout->addWidget(PanelTitreBas);

    // Each call links one pair, so the chain has to run in order; a field put between two others
    // needs two links in place of the old one.
    setTabOrder(NomExpediteur, AdrExpediteur);
    setTabOrder(AdrExpediteur, AdrSMTP);
    setTabOrder(AdrSMTP, AccessSMTP);
    setTabOrder(AccessSMTP, UserIDSMTP);
    setTabOrder(UserIDSMTP, PassSMTP);
    setTabOrder(PassSMTP, AdrPOP3);
    setTabOrder(AdrPOP3, UserIDPOP3);
    setTabOrder(UserIDPOP3, PassPOP3);
    setTabOrder(PassPOP3, confirmer);
    setTabOrder(confirmer, cCharset);

    connect(btAide, &QPushButton::clicked, this, &TConfigen::btAideClick);
    connect(SpeedButton1, &QPushButton::clicked, this, &TConfigen::SpeedButton1Click);
    connect(btQuitter, &QPushButton::clicked, this, &TConfigen::btQuitterClick);
}

// The sender address and the SMTP server as the dialog found them, for "Cancel".
void TConfigen::showEvent(QShowEvent* event) {
    // Taken anew at each show, so the fields have to be filled before it: text set later counts as
    // an edit, which Cancel undoes.
    rememberedSender_ = AdrExpediteur->text();
    rememberedSmtpServer_ = AdrSMTP->text();
    QDialog::showEvent(event);
}

// The fields are the store, so undoing means writing the old text back before the dialog closes as
// rejected.
void TConfigen::SpeedButton1Click() {
    AdrExpediteur->setText(rememberedSender_);
    AdrSMTP->setText(rememberedSmtpServer_);
    reject();
}

// Nothing is copied here: the fields already hold the new values, and accept only closes the
// dialog with the accepted result.
void TConfigen::btQuitterClick() {
    accept();
}

void TConfigen::btAideClick() {
    platform().showHelp(kHelpTopic);
}
