#pragma once

#include <QString>
#include <QStringList>

#include "mail/MessageText.h"
#include "sending/VelkinMessage.h"

// Scripts for the scripted server that play the server side of a velkin's send.
namespace sendscripts {

// How many lines the message data of this send has (headers, empty line, body).
inline int dataLineCount(const SendValues& values, SendKind kind) {
    return int(
        messageText(velkinMessage(values, kind), sendingTimeNow(), HeaderLanguage::Other).size());
}

// Greeting, extension greeting and envelope up to the sender, accepted.
inline QStringList smtpUpToSender(const QString& sender) {
    return {"S: 220 scripted ESMTP",
            "C: *",
            "S: 250 scripted",
            "C: Rset",
            "S: 250 ok",
            "C: Mail from:<" + sender + ">",
            "S: 250 sender ok"};
}

// A whole accepted send: every recipient, the data and the farewell.
inline QStringList acceptingSmtp(const QString& sender, const QStringList& recipients,
                                 int dataLines) {
    QStringList script = smtpUpToSender(sender);
    for (const QString& recipient : recipients)
        script << "C: RCPT to:<" + recipient + ">"
               << "S: 250 recipient ok";
    script << "C: Data"
           << "S: 354 go ahead";
    for (int i = 0; i < dataLines; ++i) script << "C: *";
    script << "C: ."
           << "S: 250 queued"
           << "C: Quit";
    return script;
}

// The server gives each recipient its reply, refusing one at least; the client must say
// goodbye and send no data.
inline QStringList refusingRecipients(const QString& sender, const QStringList& recipients,
                                      const QStringList& replies) {
    QStringList script = smtpUpToSender(sender);
    for (qsizetype i = 0; i < recipients.size(); ++i)
        script << "C: RCPT to:<" + recipients[i] + ">"
               << "S: " + replies[i];
    return script << "C: Quit";
}

inline QStringList pop3LogIn(const QString& user, const QString& password, bool accepted) {
    QStringList script{"S: +OK scripted POP3", "C: CAPA", "S: -ERR",
                       "C: USER " + user,      "S: +OK",  "C: PASS " + password};
    script << (accepted ? QStringLiteral("S: +OK logged in") : QStringLiteral("S: -ERR refused"))
           << "C: Quit";
    return script;
}

}  // namespace sendscripts
