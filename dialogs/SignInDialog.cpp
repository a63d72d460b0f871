/*
 * Edits the sign-in settings of two servers through one set of fields. setAccounts loads both into
 * signIns_, chooseServer swaps the fields between them and keepFields writes the fields back, with
 * shown_ telling which entry they belong to. The sign-in button hands a copy of the shown settings
 * to tokens_ off the UI thread, and news of its progress returns to the widgets as queued calls.
 * busy_ locks the lists, OK, Cancel and closing meanwhile. setAccounts and setAccessTokens have to
 * be called before a sign-in can start.
 */
#include "dialogs/SignInDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QThread>

#include "core/OffThread.h"
#include "core/Platform.h"
#include "dialogs/DialogParts.h"
#include "mail/AccessTokens.h"
#include "ui/Look.h"
#include "ui/ScreenCentre.h"

namespace {

constexpr int kWidth = 420;
constexpr int kBottomStripHeight = 36;

// The device flow's pause between two polls, cut short when the program ends.
bool waitUnlessStopped(int seconds) {
    // Slept in tenths of a second so that a stop is noticed soon: 5 seconds make 50 naps of 100 ms
    // with a check before each. With no WorkStop at hand the full time is waited; zero or negative
    // seconds do not sleep at all.
    const std::shared_ptr<WorkStop> stop = currentWorkStop();
    for (int tenths = 0; tenths < seconds * 10; ++tenths) {
        if (stop && stop->stopped()) return false;
        QThread::msleep(100);
    }
    return !(stop && stop->stopped());
}

}  // namespace

SignInDialog::SignInDialog(QWidget* parent) : QDialog(parent, kTitledDialogFlags) {
    nameDialog(this, "signInDialog", QStringLiteral("Sign-in"));
    setFixedWidth(kWidth);

    auto [body, bodyLayout] = look::stripAndBody(this);
    auto* fields = new QWidget(body);
    auto* grid = new QGridLayout(fields);
    grid->setContentsMargins(10, 8, 10, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(1, 1);
    bodyLayout->addWidget(fields, 1);

    serverList_ = fixedList(fields, "serverList", QStringLiteral("Server"),
                            {QStringLiteral("SMTP server"), QStringLiteral("POP3 server")});
    // signInKindNames() has to list the kinds in the order of SignInKind's values, since the list
    // index is cast straight to the enum and back.
    kindList_ =
        fixedList(fields, "signInKindList", QStringLiteral("Log in with"), signInKindNames());
    issuerField_ = textField(fields, "issuerField", QStringLiteral("Issuer"));
    issuerField_->setPlaceholderText(QStringLiteral("https://login.example.com"));
    clientIdField_ = textField(fields, "clientIdField", QStringLiteral("Client id"));
    clientSecretField_ = textField(fields, "clientSecretField", QStringLiteral("Client secret"));
    clientSecretField_->setEchoMode(QLineEdit::Password);
    scopesField_ = textField(fields, "scopesField", QStringLiteral("Scopes"));
    tokenCommandField_ = textField(fields, "tokenCommandField", QStringLiteral("Token command"));
    tokenCommandField_->setPlaceholderText(QStringLiteral("program and arguments"));
    signInButton_ = new look::FlatButton(QStringLiteral("&Sign in"), fields, true);
    signInButton_->setObjectName(QStringLiteral("signInButton"));
    signInButton_->setAutoDefault(false);
    addressField_ = textField(fields, "signInAddressField", QStringLiteral("Sign-in address"));
    addressField_->setReadOnly(true);
    statusLabel_ = look::label(QString(), fields);
    statusLabel_->setObjectName(QStringLiteral("signInStatus"));
    statusLabel_->setWordWrap(true);
    statusLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    int row = 0;
    // The counter moves on after the field, so a caption and its field share a row. Server takes
    // row 0 and Token command row 6, which puts the button in row 7, Address in 8 and the status
    // text in 9.
    const auto addRow = [&](const QString& caption, QWidget* field) {
        grid->addWidget(look::label(caption, fields, field), row, 0);
        grid->addWidget(field, row++, 1);
    };
    addRow(QStringLiteral("Server"), serverList_);
    addRow(QStringLiteral("Log in with"), kindList_);
    addRow(QStringLiteral("Issuer"), issuerField_);
    addRow(QStringLiteral("Client id"), clientIdField_);
    addRow(QStringLiteral("Client secret"), clientSecretField_);
    addRow(QStringLiteral("Scopes"), scopesField_);
    addRow(QStringLiteral("Token command"), tokenCommandField_);
    grid->addWidget(signInButton_, row++, 1, Qt::AlignLeft);
    addRow(QStringLiteral("Address"), addressField_);
    grid->addWidget(statusLabel_, row++, 0, 1, 2);

    titleStrip_ = new look::TitleStrip(body);
    titleStrip_->setFixedHeight(kBottomStripHeight);
    auto* stripLayout = new QHBoxLayout(titleStrip_);
    stripLayout->setContentsMargins(0, 0, 4, 0);
    stripLayout->addStretch(1);
    cancelButton_ = new look::FlatButton(QStringLiteral("&Cancel"), titleStrip_);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    okButton_ = new look::FlatButton(QStringLiteral("&OK"), titleStrip_, true);
    okButton_->setObjectName(QStringLiteral("okButton"));
    for (look::FlatButton* button : {cancelButton_, okButton_}) {
        button->setAutoDefault(false);
        stripLayout->addWidget(button);
    }
    okButton_->setDefault(true);
    bodyLayout->addWidget(titleStrip_);
    centreOnScreen(this);

    // Connected after the lists are filled, so filling them calls no slot while widgets are still
    // being made. That is why chooseKind is called by hand at the end.
    connect(serverList_, &QComboBox::currentIndexChanged, this, &SignInDialog::chooseServer);
    connect(kindList_, &QComboBox::currentIndexChanged, this, &SignInDialog::chooseKind);
    connect(signInButton_, &QPushButton::clicked, this, &SignInDialog::signIn);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    // OK has to store the fields first: the getters read signIns_, which the shown server's latest
    // edits have not reached yet.
    connect(okButton_, &QPushButton::clicked, this, [this] {
        keepFields();
        accept();
    });
    chooseKind();
}

void SignInDialog::setAccounts(const SignInSettings& smtp, const QString& smtpUser,
                               const SignInSettings& pop3, const QString& pop3User) {
    signIns_[0] = smtp;
    signIns_[1] = pop3;
    users_[0] = smtpUser;
    users_[1] = pop3User;
    addressField_->clear();
    statusLabel_->clear();
    shown_ = -1;  // nothing of the fields to keep
    // setCurrentIndex sends no signal when the index does not change, so a list already on SMTP
    // needs the direct call; otherwise the change of index brings chooseServer(0) by signal.
    if (serverList_->currentIndex() == 0)
        chooseServer(0);
    else
        serverList_->setCurrentIndex(0);
}

SignInSettings SignInDialog::smtpSignIn() const {
    return signIns_[0];
}

SignInSettings SignInDialog::pop3SignIn() const {
    return signIns_[1];
}

void SignInDialog::setStripCaption(const QString& caption) {
    titleStrip_->setText(caption);
}

// Esc, the window's close button and Cancel all come through here. While a sign-in runs the call
// does nothing, so the dialog stays up for the result.
void SignInDialog::reject() {
    if (!busy_) QDialog::reject();
}

// Writes to the server that shown_ names, so it must run before shown_ changes; -1 means the
// fields belong to no server and are dropped. Issuer and client id lose outer blanks, while the
// secret, the scopes and the command are kept as typed.
void SignInDialog::keepFields() {
    if (shown_ < 0) return;
    SignInSettings& signIn = signIns_[shown_];
    signIn.kind = SignInKind(std::max(0, kindList_->currentIndex()));
    signIn.issuer = issuerField_->text().trimmed();
    signIn.clientId = clientIdField_->text().trimmed();
    signIn.clientSecret = clientSecretField_->text();
    signIn.scopes = scopesField_->text();
    signIn.tokenCommand = tokenCommandField_->text();
}

// Going from SMTP to POP3, keepFields still sees shown_ as 0 and saves the fields into
// signIns_[0]; only then does shown_ become 1 and entry 1 fill the fields. The clamp turns an
// index of -1 into 0, which keeps the array access in range.
void SignInDialog::chooseServer(int index) {
    keepFields();
    shown_ = std::clamp(index, 0, 1);
    const SignInSettings& signIn = signIns_[shown_];
    kindList_->setCurrentIndex(int(signIn.kind));
    issuerField_->setText(signIn.issuer);
    clientIdField_->setText(signIn.clientId);
    clientSecretField_->setText(signIn.clientSecret);
    scopesField_->setText(signIn.scopes);
    tokenCommandField_->setText(signIn.tokenCommand);
    // The kind list signals only a change, so between two servers of the same kind nothing else
    // would make this call.
    chooseKind();
}

// Only the fields of the chosen kind take input.
void SignInDialog::chooseKind() {
    const SignInKind kind = SignInKind(std::max(0, kindList_->currentIndex()));
    // Fields that are switched off keep their text, and keepFields still stores it, so changing
    // the kind back and forth loses nothing.
    for (QWidget* field :
         {static_cast<QWidget*>(issuerField_), static_cast<QWidget*>(clientIdField_),
          static_cast<QWidget*>(clientSecretField_), static_cast<QWidget*>(scopesField_)})
        field->setEnabled(kind == SignInKind::OAuthBrowser);
    tokenCommandField_->setEnabled(kind == SignInKind::OAuthCommand);
    signInButton_->setEnabled(kind == SignInKind::OAuthBrowser && !busy_);
}

// busy_ is set before chooseKind, which reads it to decide on the sign-in button; enabling the
// button along with the others would switch it on for kinds that have no browser sign-in.
void SignInDialog::setBusy(bool busy) {
    busy_ = busy;
    for (QWidget* control :
         {static_cast<QWidget*>(serverList_), static_cast<QWidget*>(kindList_),
          static_cast<QWidget*>(okButton_), static_cast<QWidget*>(cancelButton_)})
        control->setEnabled(!busy);
    chooseKind();
}

void SignInDialog::showAddress(const QUrl& address) {
    // Fully encoded, so that the text can be copied into a browser as it stands; the cursor at 0
    // shows its start when it is longer than the field.
    addressField_->setText(address.toString(QUrl::FullyEncoded));
    addressField_->setCursorPosition(0);
    statusLabel_->setText(
        platform().openUrl(address)
            ? QStringLiteral("The browser shows the sign-in; Velkin waits for it to come back "
                             "(five minutes at most).")
            : QStringLiteral("No browser could be opened: copy the address above into a "
                             "browser. Velkin waits for the sign-in (five minutes at most)."));
}

// The sign-in of the chosen server's user, off the UI thread: the windows stay usable while the
// browser has it, the dialog's own choices locked meanwhile.
void SignInDialog::signIn() {
    keepFields();
    // Copies, so typing in the fields during the sign-in does not alter what the work off the UI
    // thread uses.
    const SignInSettings settings = signIns_[shown_];
    const QString user = users_[shown_];
    addressField_->clear();
    if (user.isEmpty()) {
        statusLabel_->setText(QStringLiteral(
            "The settings name no user for this server: type the user name there first."));
        return;
    }
    if (const QString missing = settings.missing(); !missing.isEmpty()) {
        statusLabel_->setText(QStringLiteral("The sign-in cannot start: %1.").arg(missing));
        return;
    }
    if (!tokens_) return;
    SignInSide side;
    // Widgets may be touched on the UI thread alone, so the address is captured by value and
    // posted there; the call returns at once, without waiting for the browser to open.
    side.presentAddress = [this](const QUrl& address) {
        QMetaObject::invokeMethod(
            this, [this, address] { showAddress(address); }, Qt::QueuedConnection);
    };
    side.presentDeviceCode = [this](const DeviceAuthorization& device) {
        const QString text = QStringLiteral(
                                 "On a device with a browser, open the address above "
                                 "and enter the code %1.")
                                 .arg(device.userCode);
        const QString address = device.verificationUri.toString();
        QMetaObject::invokeMethod(
            this,
            [this, text, address] {
                addressField_->setText(address);
                statusLabel_->setText(text);
            },
            Qt::QueuedConnection);
    };
    side.now = &QDateTime::currentDateTimeUtc;
    side.wait = waitUnlessStopped;
    statusLabel_->setText(QStringLiteral("Asking %1...").arg(settings.issuer));
    setBusy(true);
    AccessTokens::SignedIn done{};
    try {
        runOffUiThread([&] { done = tokens_->signIn(settings, user, side); });
    } catch (const WorkAbandoned&) {
        return;  // the program is ending
    } catch (const std::exception& failure) {
        // Each way out that leaves the dialog in use has to unlock it, or OK, Cancel and closing
        // stay dead.
        setBusy(false);
        statusLabel_->setText(QStringLiteral("The sign-in failed: ") + mailErrorOf(failure).text());
        return;
    }
    setBusy(false);
    statusLabel_->setText(
        done.kept == RefreshTokenKeeper::Kept::InKeyring
            ? QStringLiteral("Signed in as %1. The desktop's keyring keeps the sign-in.").arg(user)
            : QStringLiteral("Signed in as %1 for this run only: no keyring keeps the sign-in, "
                             "so it must be made again after Velkin ends.")
                  .arg(user));
}
