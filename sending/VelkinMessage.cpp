/*
 * Turns the values typed in the composer and the settings into what a send needs: the message, the
 * SMTP settings and, when due, a POP3 log-in. Nothing here talks to a server. The functions depend
 * only on their arguments, and most texts are trimmed on the way, the SMTP user and password being
 * the exception.
 */
#include "sending/VelkinMessage.h"

#include "core/AppInfo.h"

namespace {

bool isControlOrBlank(QChar c) {
    // Code 32, the space, is included; a no-break space (160) is not and stays in the text.
    return c.unicode() <= 32;
}

}  // namespace

AddressItem recipientOf(const QString& typed) {
    return addressItemFromText(trimControls(typed));
}

const QString kBodyFirstLine =
    QStringLiteral("The subject of this \"Velkin\" says everything there is to say !");

// Leaves the composer's fields in `values` untouched, so it can run before or after they are
// filled.
void takeMailSettings(const MailSettings& mail, SendValues& values) {
    values.senderAddress = mail.senderAddress;
    values.senderName = mail.senderName;
    values.charset = mail.charsetName();
    values.smtpServer = mail.smtpServer;
    values.accessMode = mail.smtpAccess;
    values.smtpUser = mail.smtpUser;
    values.smtpPassword = mail.smtpPassword;
    values.pop3Server = mail.pop3Server;
    values.pop3User = mail.pop3User;
    values.pop3Password = mail.pop3Password;
    values.smtpSignIn = mail.smtpSignIn;
    values.pop3SignIn = mail.pop3SignIn;
}

QString trimControls(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isControlOrBlank(text[first])) ++first;
    while (last > first && isControlOrBlank(text[last - 1])) --last;
    // For a text of blanks only, `first` reaches `last` and the result is empty.
    return text.mid(first, last - first);
}

OutgoingMessage velkinMessage(const SendValues& values, SendKind kind) {
    OutgoingMessage message;
    message.sender = {trimControls(values.senderName), trimControls(values.senderAddress)};
    message.charsetName = trimControls(values.charset);
    message.priority = values.urgent ? Priority::Urgent : Priority::Normal;

    const QStringList recipients =
        kind == SendKind::OneAddress ? QStringList{values.address} : values.recipients;
    if (values.hideRecipients) {
        // The sender stands alone in To, so no header names a hidden recipient.
        message.to << recipientOf(values.senderAddress);
        // Order and duplicates are kept: an address typed twice is added twice.
        for (const QString& typed : recipients) message.bcc << recipientOf(typed);
    } else {
        for (const QString& typed : recipients) message.to << recipientOf(typed);
    }

    const QString text = trimControls(values.text);
    // "Hi" becomes "[T] Hi". The reception desk recognizes a velkin by "[T]" in its subject, so
    // one sent with the signature hidden is not kept there unless the user typed the tag.
    message.subject = values.hideSig ? text : QStringLiteral("[T] ") + text;
    // With the signature hidden the body stays empty and the subject carries the whole message.
    if (!values.hideSig) {
        message.body = {kBodyFirstLine,
                        QStringLiteral("--> Message sent with Velkin: ") + appinfo::kProductPage};
    }
    // The list send always names the program; the one-address send not when the sig is hidden.
    if (kind == SendKind::List || !values.hideSig) message.mailAgent = appinfo::kTitle;
    return message;
}

std::optional<SmtpLogin> smtpLoginOf(int accessMode, const QString& user, const QString& password) {
    if (SmtpAccess(accessMode) != SmtpAccess::Login || user.isEmpty() || password.isEmpty())
        return std::nullopt;
    return SmtpLogin{user, password};
}

SmtpSettings velkinSmtpSettings(const SendValues& values) {
    SmtpSettings settings;
    settings.server = trimControls(values.smtpServer);
    // With OAuth the password is neither required nor copied; the access token is added when the
    // connection is made. Without a user name, useLogin is not set here.
    if (values.smtpSignIn.usesOAuth()) {
        settings.useLogin =
            SmtpAccess(values.accessMode) == SmtpAccess::Login && !values.smtpUser.isEmpty();
        if (settings.useLogin) settings.user = values.smtpUser;
    } else if (const std::optional<SmtpLogin> login =
                   smtpLoginOf(values.accessMode, values.smtpUser, values.smtpPassword)) {
        settings.useLogin = true;
        settings.user = login->user;
        settings.password = login->password;
    }
    return settings;
}

std::optional<Pop3Settings> pop3LoginBeforeSending(const SendValues& values, bool alreadyDone) {
    const bool oauth = values.pop3SignIn.usesOAuth();
    // Only mode 2 asks for this log-in. `alreadyDone` is what keeps it from being repeated, so the
    // caller must remember a successful one.
    if (alreadyDone || values.accessMode != 2 || values.pop3User.isEmpty() ||
        (!oauth && values.pop3Password.isEmpty()))
        return std::nullopt;
    // Unlike the SMTP log-in, user and password are trimmed here.
    return Pop3Settings{trimControls(values.pop3Server), trimControls(values.pop3User),
                        oauth ? QString() : trimControls(values.pop3Password)};
}
