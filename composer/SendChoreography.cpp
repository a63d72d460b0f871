#include "composer/SendChoreography.h"

#include "core/AppInfo.h"
#include "core/OffThread.h"
#include "sending/RecipientsReport.h"

namespace {

// A list send whose refused recipients the report tells of: sent to the others, or to none
// because of them (not one stopped for another reason).
bool reportsRecipients(SendKind kind, const TransmissionOutcome& outcome) {
    return kind == SendKind::List && anyRefused(outcome.recipients) &&
           (!outcome.failure || outcome.failure->failure() == MailFailure::RecipientsRefused);
}

}  // namespace

void sendFromComposer(SendKind kind, ComposerSendControls& controls,
                      const SendEnvironment& environment) {
    const bool oneAddress = kind == SendKind::OneAddress;
    controls.checkSettings();
    const SendValues values = controls.readValues();
    if (!oneAddress && !listSendCanStart(values)) return;
    if (values.confirm &&
        !controls.confirm(oneAddress
                              ? QStringLiteral("Do you really want to send this velkin ?")
                              : QStringLiteral("Do you really want to send these velkins ?")))
        return;

    controls.setComposerEnabled(false);
    controls.setStepText(appinfo::kTitle);
    controls.showProgress();
    controls.pumpMessages();
    if (!oneAddress) controls.setSendToListEnabled(false);
    controls.setSendEnabled(false);

    TransmissionOutcome outcome;
    try {
        controls.setStepText(preparationStepText(kind));
        controls.pumpMessages();
        TransmissionReports reports;
        reports.step = [&controls](const QString& text) { controls.setStepText(text); };
        reports.trust = [&controls](const QString& question) { return controls.confirm(question); };
        reports.pop3LoginDone = [&controls] { controls.setPop3LoginDone(); };
        if (!oneAddress)
            reports.sendToOthers = [&controls](const QList<RecipientReply>& replies) {
                return controls.confirm(sendToOthersQuestion(replies));
            };
        outcome = transmitVelkin(kind, values, controls.pop3LoginDone(), reports, environment);
    } catch (const WorkAbandoned&) {
        controls.hideProgress();  // the program is ending: nothing more to tell
        return;
    }

    // The two sends give the composer back in opposite orders, each as it always has: the
    // one-address send hides the box first, the list send enables the composer first.
    if (oneAddress) {
        controls.hideProgress();
        controls.setComposerEnabled(true);
    } else {
        controls.setComposerEnabled(true);
        controls.hideProgress();
    }
    const bool reported = reportsRecipients(kind, outcome);
    if (!outcome.failure && !reported)
        controls.showMessage(oneAddress ? QStringLiteral("Velkin sent!")
                                        : QStringLiteral("Message(s) sent!"));
    if (oneAddress) {
        controls.setSendEnabled(true);
    } else {
        controls.setSendToListEnabled(true);
        controls.reapplySendRule();
    }
    if (reported)
        controls.showRecipientsReport((outcome.failure ? nothingSentHeading(outcome.recipients)
                                                       : sentToSomeHeading(outcome.recipients)) +
                                          QLatin1Char('.'),
                                      outcome.recipients);
    else if (outcome.failure)
        controls.showError(outcome.failure->text());
    if (!outcome.failure && !outcome.notRemembered.isEmpty())
        controls.showError(outcome.notRemembered);
}
