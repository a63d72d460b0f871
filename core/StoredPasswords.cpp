/*
 * Moves the SMTP and POP3 passwords between the settings and the keyring through a PasswordKeeper.
 * startFetch copies both accounts into members and lets a thread of its own fill them; finishFetch
 * or the thread's end then has tell announce them. store and fetchPasswordsNow work on accounts
 * built afresh from the settings they are given.
 */
#include "core/StoredPasswords.h"

#include "core/OffThread.h"

namespace {

AccountPassword smtpAccount(const MailSettings& settings) {
    return {QStringLiteral("smtp"), settings.smtpServer, settings.smtpUser, settings.smtpPassword};
}

AccountPassword pop3Account(const MailSettings& settings) {
    return {QStringLiteral("pop3"), settings.pop3Server, settings.pop3User, settings.pop3Password};
}

}  // namespace

StoredPasswords::StoredPasswords(Keyring& keyring, QObject* parent)
    : QObject(parent), keeper_(keyring) {}

// The thread uses keeper_ and both accounts, so it must have ended before the members go.
StoredPasswords::~StoredPasswords() {
    if (!fetch_) return;
    fetchStop_->stop();
    fetch_->wait();
}

void StoredPasswords::startFetch(const MailSettings& fromFile) {
    smtp_ = smtpAccount(fromFile);
    pop3_ = pop3Account(fromFile);
    fetchStop_ = std::make_shared<WorkStop>();
    fetch_.reset(QThread::create([this] {
        runStoppably(fetchStop_, [this] {
            keeper_.fetch(smtp_);
            keeper_.fetch(pop3_);
        });
    }));
    // The signal comes from the ending thread, so the connection queues tell onto this object's
    // thread.
    connect(fetch_.get(), &QThread::finished, this, &StoredPasswords::tell);
    fetch_->start();
}

void StoredPasswords::finishFetch(QDeadlineTimer deadline) {
    if (!fetch_) return;
    try {
        if (!fetch_->isFinished()) runOffUiThread([this, deadline] { fetch_->wait(deadline); });
    } catch (const WorkAbandoned&) {
        // The program is ending: the reading is given up below all the same.
    }
    // This second wait has no deadline: tell may read the accounts only once the thread no longer
    // writes them.
    fetchStop_->stop();
    fetch_->wait();
    tell();
}

// Reached both from finishFetch and from the queued finished signal; told_ lets the first one
// through.
void StoredPasswords::tell() {
    if (told_) return;
    told_ = true;
    emit fetched(smtp_.password, pop3_.password);
}

void StoredPasswords::store(MailSettings& toFile, QDeadlineTimer deadline) {
    bool smtpTaken = false;
    bool pop3Taken = false;
    try {
        runOffUiThread(
            [&] {
                // Each result is kept apart, so an SMTP password already taken is still cleared
                // when the POP3 one is given up.
                smtpTaken = keeper_.store(smtpAccount(toFile));
                pop3Taken = keeper_.store(pop3Account(toFile));
            },
            deadline);
    } catch (const WorkAbandoned&) {
        // The keyring did not answer in time: what it did not take stays in the file.
    }
    if (smtpTaken) toFile.smtpPassword.clear();
    if (pop3Taken) toFile.pop3Password.clear();
}

UnknownPasswords fetchPasswordsNow(Keyring& keyring, MailSettings& settings) {
    PasswordKeeper keeper(keyring);
    AccountPassword smtp = smtpAccount(settings);
    AccountPassword pop3 = pop3Account(settings);
    UnknownPasswords unknown;
    unknown.smtp = !keeper.fetch(smtp);
    unknown.pop3 = !keeper.fetch(pop3);
    settings.smtpPassword = smtp.password;
    settings.pop3Password = pop3.password;
    return unknown;
}
