#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "mail/AccessTokens.h"
#include "mail/LineTransport.h"
#include "mail/MailError.h"
#include "mail/RecipientReplies.h"
#include "mail/TlsMemory.h"
#include "sending/VelkinMessage.h"

using TransportFactory = std::function<std::unique_ptr<LineTransport>()>;

// Everything about the moment and place of a send that the program takes from outside.
struct SendEnvironment {
    TransportFactory transport = [] { return makeSocketTransport(); };
    std::function<SendingTime()> now = sendingTimeNow;  // asked on the worker thread
    HeaderLanguage language = HeaderLanguage::Other;
    TlsMemory tls;
    // The run's OAuth access tokens, for servers that sign in with OAuth; none: those fail.
    AccessTokens* tokens = nullptr;
};

// What a transmission tells whoever drives it, each on the thread that started it, in order.
struct TransmissionReports {
    std::function<void(const QString& text)> step = [](const QString&) {};
    // The question whether to trust a refused certificate, or to log in in the clear to a server
    // without TLS (each only asked when the TLS memory can store the answer); true says yes.
    std::function<bool(const QString& question)> trust = [](const QString&) { return false; };
    // The POP3 log-in before sending succeeded: it is not due again in this run.
    std::function<void()> pop3LoginDone = [] {};
    // The server refused some recipients and accepted the others, and nothing was sent: whether
    // to send the velkin to the accepted ones (true). Asked once the SMTP session has ended, so
    // no server waits on the answer; on yes a new session sends to those alone. Left empty, it
    // is not asked and the send stops.
    std::function<bool(const QList<RecipientReply>& replies)> sendToOthers;
};

struct TransmissionOutcome {
    std::optional<MailError> failure;  // none: the velkin was sent
    QString notRemembered;  // a failure to remember a server's TLS, told after the outcome
    // The server's reply to each recipient, in the envelope's order, once it answered them all;
    // after a send repeated for the accepted ones, the later reply of each of those. With
    // refusals and no failure the accepted ones got the velkin; with a failure of the kind
    // MailFailure::RecipientsRefused none did.
    QList<RecipientReply> recipients;
};

// A list send with no recipient, or without a sender address or SMTP server, does not start.
bool listSendCanStart(const SendValues& values);

// The step shown while the message is prepared, before the transmission starts.
QString preparationStepText(SendKind kind);

// One message over one SMTP connection, with the POP3 log-in first when due: the mail calls
// run on a worker thread while this thread keeps dispatching events, and the reports reach
// this thread between them. A server that signs in with OAuth gets the access token, and after
// refusing it a fresh one, once. Servers reached over TLS are remembered; when a certificate is
// refused and the trust question is answered yes, it is stored and the transmission runs once
// more. `refused` says what refused recipients do to the send; with StopTheSend the question
// sendToOthers may still send it to the accepted ones. Throws WorkAbandoned when the program
// ends meanwhile.
TransmissionOutcome transmitVelkin(SendKind kind, const SendValues& values, bool pop3LoginDone,
                                   const TransmissionReports& reports,
                                   const SendEnvironment& environment,
                                   RefusedRecipients refused = RefusedRecipients::StopTheSend);
