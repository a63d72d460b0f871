#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QSpinBox>
#include <QTimer>

#include "core/AppInfo.h"
#include "core/OffThread.h"
#include "core/Paths.h"
#include "core/Platform.h"
#include "mail/MailError.h"
#include "mail/ServerAddress.h"
#include "mail/TlsMemory.h"
#include "receiving/AccountSeenIds.h"
#include "receiving/ArrivalEntries.h"
#include "receiving/ReceivedListModel.h"
#include "receiving/VelkinRetrieval.h"
#include "reception/ReceivedListView.h"
#include "reception/ReceptionDesk.h"
#include "ui/ProgressBox.h"

namespace {

constexpr int kMillisecondsPerMinute = 60 * 1000;

// The reception desk as the retrieval sees it.
class DeskSteps : public RetrievalDesk {
public:
    DeskSteps(QLabel* status, ReceivedListModel* list, ProgressBox* progress, QStringList* arrivals)
        : status_(status), list_(list), progress_(progress), arrivals_(arrivals) {}
    void setStatus(const QString& text) override { status_->setText(text); }
    void setStepText(const QString& text) override {
        if (progress_) progress_->setStepText(text);
    }
    void addEntries(const QStringList& entries) override {
        const QStringList added = leaveOutListed_ ? notListed(entries) : entries;
        list_->addAll(added);
        *arrivals_ += newEntries(added);
    }
    void leaveOutListedEntries() override { leaveOutListed_ = true; }
    void hideProgress() override {
        if (progress_) progress_->hideBox();
    }
    void pump() override { pumpMessages(); }

private:
    // Compared without the first character, which only tells whether the entry was seen.
    QStringList notListed(const QStringList& entries) const {
        QSet<QStringView> listed;
        for (const ReceivedRow& row : list_->rows()) listed.insert(QStringView(row.text).mid(1));
        QStringList fresh;
        for (const QString& entry : entries)
            if (!listed.contains(QStringView(entry).mid(1))) fresh << entry;
        return fresh;
    }

    bool leaveOutListed_ = false;
    QLabel* status_;
    ReceivedListModel* list_;
    ProgressBox* progress_;
    QStringList* arrivals_;
};

}  // namespace

void ReceptionDesk::retrieve() {
    // A retrieval started while another one waits on the network would close the other's
    // connection under it: the second request is dropped.
    if (retrieving_) return;
    retrieving_ = true;
    retrievalTimer_->stop();
    markAllSeen();
    arrivals_.clear();

    QString failure;
    if (testModeBox_->isChecked()) {
        runTestMode();
    } else {
        try {
            failure = retrieveFromServer();
        } catch (const WorkAbandoned&) {
            retrieving_ = false;
            arrivals_.clear();
            return;  // the program is ending
        } catch (const std::exception& error) {
            failure = mailErrorOf(error).text();
        }
    }
    retrieving_ = false;
    if (!failure.isNull()) {
        platform().showError(this, failure);
        return;  // the timer stays off until the period changes or the window is shown
    }
    if (periodSpin_->value() > 0) retrievalTimer_->start();
}

// A refused certificate is put to the user here, on this thread. Returns the text of a failure
// to remember the server (null when none).
QString ReceptionDesk::retrieveFromServer() {
    RetrievalRequest request;
    const MailSettings mail = mailSettings_();
    request.settings = {mail.pop3Server, mail.pop3User, mail.pop3Password};
    request.signIn = mail.pop3SignIn;
    request.tokens = accessTokens_;
    request.deleteKept = [this] { return deleteOnServer_.load(); };
    request.localUtcOffsetSeconds = platform().now().offsetFromUtc();
    // Written by the worker, read once it has ended.
    QString idsNotKept;
    const QString idsFile = settingsFile_().isEmpty()
                                ? QString()
                                : paths::dataFilePath(settingsFile_(), appinfo::kSeenIdsFileName);
    if (!idsFile.isEmpty()) {
        const AccountSeenIds seen = seenIdsOfAccount(
            idsFile, {serverEndpoint(mail.pop3Server, MailProtocol::Pop3), mail.pop3User},
            platform().now().toString(QStringLiteral("yyyyMMdd-hhmmss")),
            [&idsNotKept](const QString& failure) { idsNotKept = failure; });
        if (!seen.notice.isNull()) platform().message(this, seen.notice);
        request.knownIds = seen.known;
    }
    DeskSteps steps(statusLabel_, receivedList_->list(), progressBox_, &arrivals_);
    const RetrievalOutcome outcome = retrieveRememberingTls(
        *pop3_, request, steps, settingsFileTlsMemory(settingsFile_()),
        [this](const QString& question) { return platform().confirm(this, question); });
    statusLabel_->setText(outcome.status);
    return outcome.notRemembered.isNull() ? idsNotKept : outcome.notRemembered;
}

void ReceptionDesk::runTestMode() {
    const QStringList entries = testModeEntries(platform().now().date());
    for (const QString& entry : entries) receivedList_->list()->add(entry);
    arrivals_ += newEntries(entries);
    statusLabel_->setText(retrievalStatus(0, QString()));
}

void ReceptionDesk::applyPeriod() {
    const int period = periodSpin_->value();
    retrievalTimer_->setInterval(period * kMillisecondsPerMinute);
    if (period > 0)
        retrievalTimer_->start();
    else
        retrievalTimer_->stop();
}
