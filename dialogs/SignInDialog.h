#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

#include "core/SignInSettings.h"

class AccessTokens;
class QComboBox;
class QLabel;
class QLineEdit;

namespace look {
class FlatButton;
class TitleStrip;
}  // namespace look

// How the SMTP and the POP3 server are logged in to beyond the user name: a password, the
// built-in OAuth sign-in (issuer, client id, client secret, scopes) or a token command, each
// server on its own. "Sign in" runs the browser's sign-in off the UI thread; where no browser
// opens, the address stays in a field to copy while the sign-in waits for it.
class SignInDialog : public QDialog {
    Q_OBJECT
public:
    explicit SignInDialog(QWidget* parent = nullptr);

    // The tokens the sign-in keeps its result in (the run's, which the sessions use).
    void setAccessTokens(AccessTokens* tokens) { tokens_ = tokens; }
    // Before each show: the settings to change and the users the sign-in is for.
    void setAccounts(const SignInSettings& smtp, const QString& smtpUser,
                     const SignInSettings& pop3, const QString& pop3User);
    SignInSettings smtpSignIn() const;
    SignInSettings pop3SignIn() const;
    void setStripCaption(const QString& caption);

private:
    void chooseServer(int index);
    void chooseKind();
    void keepFields();  // the fields into the chosen server's settings
    void signIn();
    void showAddress(const QUrl& address);
    void setBusy(bool busy);

    QComboBox* serverList_ = nullptr;
    QComboBox* kindList_ = nullptr;
    QLineEdit* issuerField_ = nullptr;
    QLineEdit* clientIdField_ = nullptr;
    QLineEdit* clientSecretField_ = nullptr;
    QLineEdit* scopesField_ = nullptr;
    QLineEdit* tokenCommandField_ = nullptr;
    look::FlatButton* signInButton_ = nullptr;
    QLineEdit* addressField_ = nullptr;  // the browser's address, to copy
    QLabel* statusLabel_ = nullptr;
    look::TitleStrip* titleStrip_ = nullptr;
    look::FlatButton* cancelButton_ = nullptr;
    look::FlatButton* okButton_ = nullptr;

    AccessTokens* tokens_ = nullptr;
    SignInSettings signIns_[2];  // SMTP, POP3, as the list orders them
    QString users_[2];
    int shown_ = 0;  // the server whose settings the fields show
    bool busy_ = false;
};
