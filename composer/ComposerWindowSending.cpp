/*
 * Binds a composer window to the send sequence. The send method wraps the window in a short-lived
 * adapter, gathers transport, clock, header language, TLS memory and access tokens, and hands them
 * to sendFromComposer, which reaches the window only through that adapter. After a list send with
 * refused recipients, the report dialog signals back here, and the refused entries leave or rejoin
 * the recipients list.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>

#include "composer/ComposerWindow.h"
#include "composer/RecipientsReportDialog.h"
#include "composer/SendChoreography.h"
#include "core/Platform.h"
#include "sending/RecipientsReport.h"
#include "ui/Look.h"
#include "ui/ProgressBox.h"

// The composer, its mail settings and the progress box as one send sees them.
class ComposerSendingControls : public ComposerSendControls {
public:
    explicit ComposerSendingControls(ComposerWindow& composer) : composer_(composer) {}

    // sendFromComposer calls readValues right after this, so the slot has to finish inside the
    // emit; over a queued connection the send would read the settings as they were before the
    // check.
    void checkSettings() override { emit composer_.settingsCheckDue(); }

    SendValues readValues() override {
        SendValues values;
        values.text = composer_.velkinText_->text();
        values.address = composer_.addressField_->text();
        values.recipients = composer_.recipientEntries();
        values.urgent = composer_.urgentBox_->isChecked();
        values.hideRecipients = composer_.hideRecipientsBox_->isChecked();
        values.hideSig = composer_.hideSignatureBox_->isChecked();
        // One snapshot serves both the mail fields and the confirm flag, so the two can't come
        // from different states of the settings.
        const MailSettings mail = composer_.mailSettings_();
        takeMailSettings(mail, values);
        values.confirm = mail.confirmBeforeSending;
        return values;
    }

    bool confirm(const QString& question) override {
        return platform().confirm(&composer_, question);
    }
    void setComposerEnabled(bool enabled) override { composer_.setEnabled(enabled); }
    void setStepText(const QString& text) override {
        if (composer_.progressBox_) composer_.progressBox_->setStepText(text);
    }
    void showProgress() override {
        if (composer_.progressBox_) composer_.progressBox_->showBox();
    }
    void hideProgress() override {
        if (composer_.progressBox_) composer_.progressBox_->hideBox();
    }
    void pumpMessages() override { ::pumpMessages(); }
    void setSendEnabled(bool enabled) override { composer_.sendButton_->setEnabled(enabled); }
    void setSendToListEnabled(bool enabled) override {
        composer_.sendToListButton_->setEnabled(enabled);
    }
    void reapplySendRule() override { composer_.applyEnablingRule(); }
    bool pop3LoginDone() const override { return composer_.pop3LoginDone_; }
    void setPop3LoginDone() override { composer_.pop3LoginDone_ = true; }
    void showMessage(const QString& text) override { platform().message(&composer_, text); }
    void showError(const QString& text) override { platform().showError(&composer_, text); }

    void showRecipientsReport(const QString& heading,
                              const QList<RecipientReply>& recipients) override {
        RecipientsReportDialog report(heading, recipients, &composer_);
        // Worked out once, before the dialog opens, and captured by value: after a take-off the
        // list no longer holds these entries, so a later put-back could not find them there.
        const QStringList refused = refusedListEntries(composer_.recipientEntries(), recipients);
        report.setRemovable(!refused.isEmpty());
        QObject::connect(&report, &RecipientsReportDialog::refusedOffTheList, &composer_,
                         [this, refused](bool off) {
                             if (off)
                                 composer_.takeOffRecipients(refused);
                             else
                                 composer_.putBackRecipients(refused);
                         });
        platform().execModal(&report);
    }

private:
    ComposerWindow& composer_;
};

void ComposerWindow::send(SendKind kind) {
    ComposerSendingControls controls(*this);
    SendEnvironment environment;
    environment.transport = transportFactory_;
    // Date and offset come from one clock reading, so they agree even across a daylight-saving
    // change. The offset is in seconds: two hours ahead of UTC gives 7200.
    environment.now = [] {
        const QDateTime now = platform().now();
        return SendingTime{now, now.offsetFromUtc()};
    };
    environment.language = headerLanguageOf(QLocale::system().name());
    environment.tls = settingsFileTlsMemory(settingsFile_());
    environment.tokens = accessTokens_;
    sendFromComposer(kind, controls, environment);
}

void ComposerWindow::sendToAddress() {
    send(SendKind::OneAddress);
}

void ComposerWindow::sendToList() {
    send(SendKind::List);
}

QStringList ComposerWindow::recipientEntries() const {
    QStringList entries;
    for (int i = 0; i < recipientsList_->count(); ++i) entries << recipientsList_->item(i)->text();
    return entries;
}

// Removes one row per entry, the first whose text matches exactly. With rows a, b, a, the entries
// {a} leave b, a, and {a, a} leave just b; an entry without a row is skipped.
void ComposerWindow::takeOffRecipients(const QStringList& entries) {
    for (const QString& entry : entries) {
        for (int i = 0; i < recipientsList_->count(); ++i) {
            if (recipientsList_->item(i)->text() == entry) {
                // takeItem gives up ownership of the row, so it must be deleted here.
                delete recipientsList_->takeItem(i);
                break;
            }
        }
    }
    updateResetButton();
}

// Entries go to the end, not to their old places: a, b, c with b taken off and put back reads a,
// c, b.
void ComposerWindow::putBackRecipients(const QStringList& entries) {
    recipientsList_->addItems(entries);
    updateResetButton();
}
