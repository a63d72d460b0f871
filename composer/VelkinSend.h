#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "composer/VelkinMessage.h"
#include "mail/LineTransport.h"
#include "mail/MailError.h"
#include "mail/TlsMemory.h"

// What a send needs from the windows. Every call comes on the user-interface thread.
class SendingUi {
public:
    virtual ~SendingUi() = default;

    // The settings check of the composer's activation; may show the settings dialog.
    virtual void checkSettings() = 0;
    // The composer's fields and the settings as they stand after the check.
    virtual SendValues readValues() = 0;
    virtual bool confirm(const QString& question) = 0;
    virtual void setComposerEnabled(bool enabled) = 0;
    virtual void setStepText(const QString& text) = 0;
    virtual void showProgress() = 0;
    virtual void hideProgress() = 0;
    // Lets the windows repaint the step text before the next blocking call.
    virtual void pumpMessages() = 0;
    virtual void setSendEnabled(bool enabled) = 0;        // "> &Send"
    virtual void setSendToListEnabled(bool enabled) = 0;  // "> Send to lis&t"
    // "> &Send" after a list send: follows the enabling rule of the composer.
    virtual void reapplySendRule() = 0;
    virtual bool pop3LoginDone() const = 0;
    virtual void setPop3LoginDone() = 0;
    virtual void showMessage(const QString& text) = 0;
    virtual void showError(const QString& text) = 0;
    // A failed send; callers that act on the failure's kind look at the whole error.
    virtual void reportFailure(const MailError& error) { showError(error.text()); }
};

// A send with no composer window (a script, a benchmark): the values are given, nothing is asked,
// enabled or shown on screen. What remains to say is the steps' and the outcome's texts.
class WindowlessSendingUi : public SendingUi {
public:
    explicit WindowlessSendingUi(const SendValues& values) : values_(values) {}

    void checkSettings() override {}
    SendValues readValues() override { return values_; }
    bool confirm(const QString&) override { return true; }
    void setComposerEnabled(bool) override {}
    void showProgress() override {}
    void hideProgress() override {}
    void pumpMessages() override {}
    void setSendEnabled(bool) override {}
    void setSendToListEnabled(bool) override {}
    void reapplySendRule() override {}
    bool pop3LoginDone() const override { return false; }
    void setPop3LoginDone() override {}

private:
    SendValues values_;
};

using TransportFactory = std::function<std::unique_ptr<LineTransport>()>;

// Everything about the moment and place of a send that the program takes from outside.
struct SendEnvironment {
    TransportFactory transport = [] { return makeSocketTransport(); };
    std::function<SendingTime()> now = sendingTimeNow;  // asked on the worker thread
    HeaderLanguage language = HeaderLanguage::Other;
    TlsMemory tls;
};

// "> &Send" and "> Send to lis&t": one message over one SMTP connection, with the POP3 log-in
// first when due. The mail calls run on a worker thread while this thread keeps dispatching
// events; the windows are only touched here, between those calls. Servers reached over TLS are
// remembered; when a certificate is refused and the user chooses to trust it, it is stored and
// the transmission runs once more.
void sendVelkin(SendKind kind, SendingUi& ui, const SendEnvironment& environment);
