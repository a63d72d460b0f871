#pragma once

#include <QString>
#include <QStringList>

#include "core/SignInSettings.h"

// How the SMTP server is reached, as the settings dialog's access list orders them.
enum class SmtpAccess { Free = 0, Login = 1, Pop3First = 2 };

// The mail settings of the settings dialog, as typed.
struct MailSettings {
    QString senderName;
    QString senderAddress;
    QString smtpServer;
    int smtpAccess = -1;  // a SmtpAccess, or -1 when the stored value named none
    QString smtpUser;
    QString smtpPassword;
    QString pop3Server;
    QString pop3User;
    QString pop3Password;
    SignInSettings smtpSignIn;  // used in the access mode of SMTP authentication
    SignInSettings pop3SignIn;  // the retrieval's and the POP3 log-in before sending
    bool confirmBeforeSending = true;
    int charsetIndex = 0;          // into characterSetNames(), or -1
    bool announceArrivals = true;  // a desktop notice when velkins arrive unwatched

    // Both the sender address and the SMTP server are filled.
    bool complete() const { return !senderAddress.isEmpty() && !smtpServer.isEmpty(); }
    // The chosen character set's name; empty when none is chosen.
    QString charsetName() const;
};

// The character sets a velkin can be written in: "US-ASCII", then "ISO-8859-1" to "ISO-8859-10".
QStringList characterSetNames();
// The names of the SMTP access modes, in SmtpAccess order.
QStringList smtpAccessNames();
// The SMTP access mode once the SMTP server signs in as `smtpSignIn` says: an OAuth sign-in is the
// SMTP log-in, so a send without one would not use it, while the POP3 log-in before it stays.
int smtpAccessWith(const SignInSettings& smtpSignIn, int access);
