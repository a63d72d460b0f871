#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "core/MailSettings.h"
#include "mail/MessageText.h"
#include "mail/Pop3Session.h"
#include "mail/SmtpSession.h"

// Everything a send reads from the composer and the settings dialog, as typed.
struct SendValues {
    // composer
    QString text;
    QString address;
    QStringList recipients;  // in the list's order
    bool urgent = false;
    bool hideRecipients = false;  // "Hide Recipients (BCC)"
    bool hideSig = false;         // "Hide sig"
    // settings dialog
    QString senderAddress;
    QString senderName;
    QString charset;  // empty when none is chosen
    QString smtpServer;
    int accessMode = 0;  // 0 free, 1 SMTP authentication, 2 POP3 log-in first
    QString smtpUser;
    QString smtpPassword;
    QString pop3Server;
    QString pop3User;
    QString pop3Password;
    SignInSettings smtpSignIn;
    SignInSettings pop3SignIn;
    bool confirm = false;  // "Confirm before sending"
};

// Copies the sender, character set and both servers' log-ins of the settings into `values`;
// whether to confirm is the caller's choice.
void takeMailSettings(const MailSettings& mail, SendValues& values);

enum class SendKind { OneAddress, List };

// Removes every leading and trailing character whose code is 0 to 32.
QString trimControls(const QString& text);

// The first line of every velkin's body; the second names the product page.
extern const QString kBodyFirstLine;

// The SMTP log-in a send makes: only in the access mode of SMTP authentication and when both
// the user and the password are filled, each taken exactly as typed.
struct SmtpLogin {
    QString user;
    QString password;
};
std::optional<SmtpLogin> smtpLoginOf(int accessMode, const QString& user, const QString& password);

OutgoingMessage velkinMessage(const SendValues& values, SendKind kind);
// The address a recipient entry, as typed, is sent to.
AddressItem recipientOf(const QString& typed);
// With an OAuth sign-in the log-in needs the user name only; the access token is the log-in's.
SmtpSettings velkinSmtpSettings(const SendValues& values);
// The POP3 log-in made before sending when the access mode asks for it, once per run;
// empty when none is due. With an OAuth sign-in the user name is enough.
std::optional<Pop3Settings> pop3LoginBeforeSending(const SendValues& values, bool alreadyDone);
