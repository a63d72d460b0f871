#pragma once

#include <QDialog>
#include <QString>

#include "core/MailSettings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class ServerFinder;

namespace look {
class FlatButton;
class TitleStrip;
}  // namespace look

// The settings dialog: its fields are the program's only store of the mail settings.
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(QWidget* parent = nullptr);

    MailSettings values() const;
    // A stored list index outside its list leaves that list with no selected item.
    void restore(const MailSettings& settings);
    // Passwords that arrive after the restore (from the keyring): each fills its field only while
    // the field is still empty, so nothing the user typed meanwhile is overwritten.
    void fillEmptyPasswords(const QString& smtpPassword, const QString& pop3Password);
    // The sign-ins as the sign-in dialog left them. An SMTP server that signs in with OAuth gets
    // the access mode of SMTP authentication, without which no SMTP log-in is made.
    void setSignIns(const SignInSettings& smtp, const SignInSettings& pop3);
    void setStripCaption(const QString& caption);
    // "Find the servers for this address", which the application answers.
    ServerFinder* serverFinder() const { return serverFinder_; }

signals:
    // The sign-in button: the sign-in dialog is due.
    void signInRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void cancel();
    void validate();
    void showHelp();

    QLineEdit* senderNameField_ = nullptr;
    QLineEdit* senderAddressField_ = nullptr;
    QLineEdit* smtpServerField_ = nullptr;
    QComboBox* smtpAccessList_ = nullptr;
    QLineEdit* smtpUserField_ = nullptr;
    QLineEdit* smtpPasswordField_ = nullptr;
    QLineEdit* pop3ServerField_ = nullptr;
    QLineEdit* pop3UserField_ = nullptr;
    QLineEdit* pop3PasswordField_ = nullptr;
    QCheckBox* confirmBox_ = nullptr;
    QComboBox* charsetList_ = nullptr;
    QCheckBox* announceBox_ = nullptr;  // a desktop notice for velkins that arrive unwatched
    ServerFinder* serverFinder_ = nullptr;
    look::FlatButton* signInButton_ = nullptr;  // opens the sign-in dialog
    look::TitleStrip* titleStrip_ = nullptr;
    look::FlatButton* helpButton_ = nullptr;
    look::FlatButton* cancelButton_ = nullptr;
    look::FlatButton* validateButton_ = nullptr;
    // The sender address and the SMTP server as the dialog found them, for "Cancel".
    QString rememberedSender_;
    QString rememberedSmtpServer_;
    // How each server is logged in to beyond its user name; changed in the sign-in dialog.
    SignInSettings smtpSignIn_;
    SignInSettings pop3SignIn_;
};
