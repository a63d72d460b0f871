#pragma once

#include <QString>

#include "mail/MailError.h"
#include "sending/VelkinTransmission.h"

// The composer's controls as a send drives them. Every call comes on the user-interface thread.
class ComposerSendControls {
public:
    virtual ~ComposerSendControls() = default;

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
    // After a list send with refused recipients, in place of its message or error: `heading`
    // says what became of the velkin; one row per recipient. The refused ones may be taken off
    // the recipients list there.
    virtual void showRecipientsReport(const QString& heading,
                                      const QList<RecipientReply>& recipients) = 0;
};

// "> &Send" and "> Send to lis&t" as the composer shows them: the check, the confirmation, the
// composer disabled under the progress box, the transmission, then the outcome and the
// composer given back. When the server refuses some recipients of a list and accepts others,
// the user is asked whether to send to those; the question comes once the SMTP session has
// ended, so it may wait as long as the user likes.
void sendFromComposer(SendKind kind, ComposerSendControls& controls,
                      const SendEnvironment& environment);
