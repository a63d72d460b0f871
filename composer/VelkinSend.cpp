#include "composer/VelkinSend.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <exception>
#include <optional>

#include "composer/ComposerRules.h"
#include "core/AppInfo.h"
#include "core/OffThread.h"
#include "core/ProfileFile.h"
#include "mail/MailError.h"
#include "mail/ServerAddress.h"

namespace {

MailError asMailError(const std::exception& failure) {
    if (const auto* mail = dynamic_cast<const MailError*>(&failure)) return *mail;
    if (const auto* write = dynamic_cast<const ProfileWriteError*>(&failure))
        return MailError(write->text());
    return MailError(QString::fromLocal8Bit(failure.what()));
}

// The mail part of a send, run as a whole on one worker thread so that every session lives
// and dies on the thread that uses it. What it has to tell the windows is posted to `uiSide`,
// an object of the user-interface thread, and never waited for: the worker must stay free to
// end whatever that thread does.
class Transmission {
public:
    // Adds to `reached` the servers it completes a TLS handshake with.
    Transmission(SendKind kind, SendingUi& ui, QObject& uiSide, const SendEnvironment& environment,
                 const SendValues& values, QStringList& reached)
        : kind_(kind),
          ui_(ui),
          uiSide_(uiSide),
          environment_(environment),
          message_(velkinMessage(values, kind)),
          smtp_(velkinSmtpSettings(values)),
          pop3_(pop3LoginBeforeSending(values, ui.pop3LoginDone())),
          smtpEndpoint_(serverEndpoint(smtp_.server, MailProtocol::Smtp)),
          smtpTrust_(environment.tls.trustFor(smtpEndpoint_)),
          reached_(reached) {
        if (pop3_) {
            pop3Endpoint_ = serverEndpoint(pop3_->server, MailProtocol::Pop3);
            pop3Trust_ = environment.tls.trustFor(pop3Endpoint_);
        }
    }

    void run() {
        SmtpSession session(environment_.transport());
        const auto noteTls = qScopeGuard([&] { noteTlsReached(session, smtpEndpoint_); });
        std::exception_ptr failure;
        const bool oneAddress = kind_ == SendKind::OneAddress;
        try {
            if (pop3_) logInToPop3(*pop3_);
            step(QStringLiteral("SMTP Connection"));
            session.connect(smtp_, smtpTrust_);
            step(QStringLiteral("Sending"));
            try {
                session.send(message_, sendingTime(), environment_.language);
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
    }

private:
    inline static const QString kEndOfTransmission = QStringLiteral("End of transmission");

    void onUiThread(std::function<void()> call) {
        QMetaObject::invokeMethod(&uiSide_, std::move(call), Qt::QueuedConnection);
    }

    void step(const QString& text) {
        onUiThread([this, text] { ui_.setStepText(text); });
    }

    SendingTime sendingTime() { return environment_.now(); }

    void logInToPop3(const Pop3Settings& settings) {
        step(QStringLiteral("POP3 Authentification..."));
        Pop3Session session(environment_.transport());
        const auto noteTls = qScopeGuard([&] { noteTlsReached(session, pop3Endpoint_); });
        session.connect(settings, pop3Trust_);
        session.disconnect();
        onUiThread([this] { ui_.setPop3LoginDone(); });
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
    SendingUi& ui_;
    QObject& uiSide_;
    const SendEnvironment& environment_;
    OutgoingMessage message_;
    SmtpSettings smtp_;
    std::optional<Pop3Settings> pop3_;
    QString smtpEndpoint_;
    TlsTrust smtpTrust_;
    QString pop3Endpoint_;
    TlsTrust pop3Trust_;
    QStringList& reached_;
};

// The transmission off this thread, under the program's memory of servers' TLS. Returns the
// text of a failure to remember a server.
QString transmit(SendKind kind, SendingUi& ui, const SendEnvironment& environment,
                 const SendValues& values) {
    return runRememberingTls(
        environment.tls, [&ui](const QString& question) { return ui.confirm(question); },
        [&](QStringList& reached) {
            QObject uiSide;
            Transmission transmission(kind, ui, uiSide, environment, values, reached);
            std::exception_ptr failure;
            try {
                runOffUiThread([&] { transmission.run(); });
            } catch (...) {
                failure = std::current_exception();
            }
            // Steps the worker posted just before it ended are shown before the end.
            QCoreApplication::sendPostedEvents(&uiSide, QEvent::MetaCall);
            if (failure) std::rethrow_exception(failure);
        });
}

}  // namespace

void sendVelkin(SendKind kind, SendingUi& ui, const SendEnvironment& environment) {
    const bool oneAddress = kind == SendKind::OneAddress;
    ui.checkSettings();
    const SendValues values = ui.readValues();
    if (!oneAddress &&
        (values.recipients.isEmpty() || !settingsComplete(values.senderAddress, values.smtpServer)))
        return;
    if (values.confirm &&
        !ui.confirm(oneAddress ? QStringLiteral("Do you really want to send this velkin ?")
                               : QStringLiteral("Do you really want to send these velkins ?")))
        return;

    ui.setComposerEnabled(false);
    ui.setStepText(appinfo::kTitle);
    ui.showProgress();
    ui.pumpMessages();
    if (!oneAddress) ui.setSendToListEnabled(false);
    ui.setSendEnabled(false);

    std::optional<MailError> failure;
    QString notRemembered;  // shown after the velkin's own outcome
    try {
        ui.setStepText(oneAddress ? QStringLiteral("Message Preparation")
                                  : QStringLiteral("Message Preparation "));
        ui.pumpMessages();
        notRemembered = transmit(kind, ui, environment, values);
    } catch (const WorkAbandoned&) {
        ui.hideProgress();  // the program is ending: nothing more to tell
        return;
    } catch (const std::exception& error) {
        failure = asMailError(error);
    }

    if (oneAddress) {
        ui.hideProgress();
        ui.setComposerEnabled(true);
    } else {
        ui.setComposerEnabled(true);
        ui.hideProgress();
    }
    if (!failure)
        ui.showMessage(oneAddress ? QStringLiteral("Velkin sent!")
                                  : QStringLiteral("Message(s) sent!"));
    if (oneAddress) {
        ui.setSendEnabled(true);
    } else {
        ui.setSendToListEnabled(true);
        ui.reapplySendRule();
    }
    if (failure)
        ui.reportFailure(*failure);
    else if (!notRemembered.isEmpty())
        ui.showError(notRemembered);
}
