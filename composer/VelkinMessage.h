#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "mail/MessageText.h"
#include "mail/Pop3Session.h"
#include "mail/SmtpSession.h"

// Everything a send reads from the composer and the settings dialog, as typed.
struct SendValues {
    // composer
    QString text;                 // LibVelkin
    QString address;              // AdrVelkin
    QStringList recipients;       // lbDestin, in the list's order
    bool urgent = false;          // Urgent
    bool hideRecipients = false;  // cache, "Hide Recipients (BCC)"
    bool hideSig = false;         // VireSignature, "Hide sig"
    // settings dialog
    QString senderAddress;  // AdrExpediteur
    QString senderName;     // NomExpediteur
    QString charset;        // selected item of cCharset; empty when none is selected
    QString smtpServer;     // AdrSMTP
    int accessMode = 0;     // AccessSMTP: 0 free, 1 SMTP authentication, 2 POP3 log-in first
    QString smtpUser;
    QString smtpPassword;
    QString pop3Server;
    QString pop3User;
    QString pop3Password;
    bool confirm = false;  // confirmer
};

enum class SendKind { OneAddress, List };

// Removes every leading and trailing character whose code is 0 to 32.
QString trimControls(const QString& text);

// The first line of every velkin's body; the second names the product page.
extern const QString kBodyFirstLine;

OutgoingMessage velkinMessage(const SendValues& values, SendKind kind);
SmtpSettings velkinSmtpSettings(const SendValues& values);
// The POP3 log-in made before sending when the access mode asks for it, once per run;
// empty when none is due.
std::optional<Pop3Settings> pop3LoginBeforeSending(const SendValues& values, bool alreadyDone);
