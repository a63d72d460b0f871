#include "sending/VelkinTransmission.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <exception>
#include <optional>

#include "core/OffThread.h"
#include "mail/ServerAddress.h"
#include "sending/SendingRules.h"

namespace {

// The mail part of a send, run as a whole on one worker thread so that every session lives
// and dies on the thread that uses it. What it has to report is posted to `uiSide`, an
// object of the user-interface thread, and never waited for: the worker must stay free to
// end whatever that thread does.
class Transmission {
public:
    // Adds to `reached` the servers it completes a TLS handshake with.
    Transmission(SendKind kind, const SendValues& values, bool pop3LoginDone,
                 const Delivery& delivery, const TransmissionReports& reports, QObject& uiSide,
                 const SendEnvironment& environment, QStringList& reached)
        : kind_(kind),
          delivery_(delivery),
          reports_(reports),
          uiSide_(uiSide),
          environment_(environment),
          message_(velkinMessage(values, kind)),
          smtp_(velkinSmtpSettings(values)),
          pop3_(pop3LoginBeforeSending(values, pop3LoginDone)),
          smtpSignIn_(values.smtpSignIn),
          pop3SignIn_(values.pop3SignIn),
          smtpEndpoint_(serverEndpoint(smtp_.server, MailProtocol::Smtp)),
          smtpTrust_(environment.tls.trustFor(smtpEndpoint_)),
          reached_(reached) {
        if (pop3_) {
            pop3Endpoint_ = serverEndpoint(pop3_->server, MailProtocol::Pop3);
            pop3Trust_ = environment.tls.trustFor(pop3Endpoint_);
        }
    }

    // Gives the server's reply to each recipient.
    QList<RecipientReply> run() {
        SmtpSession session(environment_.transport());
        const auto noteTls = qScopeGuard([&] { noteTlsReached(session, smtpEndpoint_); });
        std::exception_ptr failure;
        QList<RecipientReply> replies;
        const bool oneAddress = kind_ == SendKind::OneAddress;
        try {
            if (pop3_) logInToPop3(*pop3_);
            step(QStringLiteral("SMTP Connection"));
            connectToSmtp(session);
            step(QStringLiteral("Sending"));
            try {
                replies = session.send(message_, sendingTime(), environment_.language, delivery_);
            } catch (...) {
                failure = std::current_exception();
            }
            // The two sends close in a different order; both always say goodbye.
            if (oneAddress) {
                disconnect(session, failure);
                step(kEndOfTransmission);
            } else {
                step(kEndOfTransmission);
                disconnect(session, failure);
            }
        } catch (...) {
            failure = std::current_exception();
            if (oneAddress) step(kEndOfTransmission);
        }
        if (failure) std::rethrow_exception(failure);
        return replies;
    }

private:
    inline static const QString kEndOfTransmission = QStringLiteral("End of transmission");

    void onUiThread(std::function<void()> call) {
        QMetaObject::invokeMethod(&uiSide_, std::move(call), Qt::QueuedConnection);
    }

    void step(const QString& text) {
        onUiThread([this, text] { reports_.step(text); });
    }

    SendingTime sendingTime() { return environment_.now(); }

    void logInToPop3(const Pop3Settings& settings) {
        step(QStringLiteral("POP3 Authentification..."));
        Pop3Session session(environment_.transport());
        const auto noteTls = qScopeGuard([&] { noteTlsReached(session, pop3Endpoint_); });
        // A refused log-in closes the session; the next try opens a new one.
        logInSignedIn(environment_.tokens, pop3SignIn_, settings.user,
                      [&](const QString& accessToken) {
                          Pop3Settings signedIn = settings;
                          signedIn.accessToken = accessToken;
                          session.connect(signedIn, pop3Trust_);
                      });
        session.disconnect();
        onUiThread([this] { reports_.pop3LoginDone(); });
    }

    // With OAuth the log-in comes first, so that a refused token is tried again on a new
    // connection before anything of the message goes out. A password log-in is the send's own.
    void connectToSmtp(SmtpSession& session) {
        if (!smtp_.useLogin || !smtpSignIn_.usesOAuth()) {
            session.connect(smtp_, smtpTrust_);
            return;
        }
        logInSignedIn(environment_.tokens, smtpSignIn_, smtp_.user,
                      [&](const QString& accessToken) {
                          SmtpSettings signedIn = smtp_;
                          signedIn.accessToken = accessToken;
                          session.connect(signedIn, smtpTrust_);
                          try {
                              session.authenticate();
                          } catch (const MailError&) {
                              std::exception_ptr refusal = std::current_exception();
                              disconnect(session, refusal);
                              throw;
                          }
                      });
    }

    // A server is remembered once the handshake was made, even when the log-in failed after it.
    template <class Session>
    void noteTlsReached(const Session& session, const QString& endpoint) {
        if (session.reachedOverTls()) reached_ << endpoint;
    }

    // A failing farewell is reported only when nothing failed before it: the user needs the
    // first cause, not its echo.
    static void disconnect(SmtpSession& session, std::exception_ptr& failure) {
        try {
            session.disconnect();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }

    SendKind kind_;
    Delivery delivery_;
    const TransmissionReports& reports_;
    QObject& uiSide_;
    const SendEnvironment& environment_;
    OutgoingMessage message_;
    SmtpSettings smtp_;
    std::optional<Pop3Settings> pop3_;
    SignInSettings smtpSignIn_;
    SignInSettings pop3SignIn_;
    QString smtpEndpoint_;
    TlsTrust smtpTrust_;
    QString pop3Endpoint_;
    TlsTrust pop3Trust_;
    QStringList& reached_;
};

}  // namespace

bool listSendCanStart(const SendValues& values) {
    return !values.recipients.isEmpty() &&
           settingsComplete(values.senderAddress, values.smtpServer);
}

// The list send's text ends with a blank, the one-address send's does not: both are shown as
// they always were, so neither is a slip to tidy.
QString preparationStepText(SendKind kind) {
    return kind == SendKind::OneAddress ? QStringLiteral("Message Preparation")
                                        : QStringLiteral("Message Preparation ");
}

namespace {

QStringList acceptedAddresses(const QList<RecipientReply>& replies) {
    QStringList addresses;
    for (const RecipientReply& reply : replies)
        if (reply.accepted) addresses << reply.address;
    return addresses;
}

// The replies of a send repeated for the accepted ones (`again`, in their order) in place of
// theirs in `first`.
QList<RecipientReply> withRepliesAgain(QList<RecipientReply> first,
                                       const QList<RecipientReply>& again) {
    qsizetype next = 0;
    for (RecipientReply& reply : first)
        if (reply.accepted) reply = again.value(next++, reply);
    return first;
}

}  // namespace

TransmissionOutcome transmitVelkin(SendKind kind, const SendValues& values, bool pop3LoginDone,
                                   const TransmissionReports& reports,
                                   const SendEnvironment& environment, RefusedRecipients refused) {
    TransmissionOutcome outcome;
    // A second attempt (after a certificate was trusted, or to send to the accepted recipients)
    // skips a log-in the first one made.
    bool pop3Done = pop3LoginDone;
    TransmissionReports relayed = reports;
    relayed.pop3LoginDone = [&pop3Done, &reports] {
        pop3Done = true;
        reports.pop3LoginDone();
    };
    const auto transmit = [&](const Delivery& delivery) {
        QList<RecipientReply> replies;
        const QString notRemembered =
            runRememberingTls(environment.tls, reports.trust, [&](QStringList& reached) {
                QObject uiSide;
                Transmission transmission(kind, values, pop3Done, delivery, relayed, uiSide,
                                          environment, reached);
                std::exception_ptr failure;
                try {
                    runOffUiThread([&] { replies = transmission.run(); });
                } catch (...) {
                    failure = std::current_exception();
                }
                // Steps the worker posted just before it ended are reported before the end.
                QCoreApplication::sendPostedEvents(&uiSide, QEvent::MetaCall);
                if (failure) std::rethrow_exception(failure);
            });
        if (!notRemembered.isNull()) outcome.notRemembered = notRemembered;
        return replies;
    };
    try {
        try {
            outcome.recipients = transmit({refused, std::nullopt});
        } catch (const RecipientsRefused& refusal) {
            outcome.recipients = refusal.replies();
            if (!reports.sendToOthers || acceptedCount(refusal.replies()) == 0 ||
                !reports.sendToOthers(refusal.replies()))
                throw;
            // The session that learnt the replies has ended: a new one sends to the accepted.
            const Delivery toOthers{RefusedRecipients::SendToTheOthers,
                                    acceptedAddresses(refusal.replies())};
            try {
                outcome.recipients = withRepliesAgain(refusal.replies(), transmit(toOthers));
            } catch (const RecipientsRefused& again) {
                outcome.recipients = withRepliesAgain(refusal.replies(), again.replies());
                throw RecipientsRefused(outcome.recipients);
            }
        }
    } catch (const WorkAbandoned&) {
        throw;
    } catch (const std::exception& error) {
        outcome.failure = mailErrorOf(error);
    }
    return outcome;
}
