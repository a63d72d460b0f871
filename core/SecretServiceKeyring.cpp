#include "core/SecretServiceKeyring.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QThread>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/OffThread.h"

namespace {

// The service every entry is filed under: the keyring shows it beside each entry.
const QString kService = QStringLiteral("Velkin");

Keyring::Reading readingOf(const QKeychain::Job& job) {
    const auto& reading = static_cast<const QKeychain::ReadPasswordJob&>(job);
    switch (job.error()) {
        case QKeychain::NoError:
            return {Keyring::Answer::Found, reading.textData()};
        case QKeychain::EntryNotFound:
            return {Keyring::Answer::NotFound, QString()};
        default:
            return {Keyring::Answer::Unavailable, QString()};
    }
}

bool written(const QKeychain::Job& job) {
    return job.error() == QKeychain::NoError;
}

bool removed(const QKeychain::Job& job) {
    return job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
}

QThread* keyringThread = nullptr;

void endKeyringThread() {
    keyringThread->quit();
    // A request stuck in the keyring library must not hold the program's end: the thread is
    // then left to the process's exit.
    if (keyringThread->wait(QDeadlineTimer(std::chrono::milliseconds(500)))) delete keyringThread;
    keyringThread = nullptr;
}

// An object living on the keyring's thread, where every request starts. The thread ends with
// the application object.
QObject* onKeyringThread() {
    static QObject* context = [] {
        keyringThread = new QThread;
        keyringThread->setObjectName(QStringLiteral("keyring"));
        auto* object = new QObject;
        object->moveToThread(keyringThread);
        QObject::connect(keyringThread, &QThread::finished, object, &QObject::deleteLater);
        keyringThread->start();
        qAddPostRoutine(endKeyringThread);
        return object;
    }();
    return context;
}

// The outcome of one request, given by the job on the keyring's thread, or given up on.
template <class Outcome>
struct PendingAnswer {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<Outcome> outcome;
    bool abandoned = false;
};

// A key of the work's stop of its own, beside the connections'.
constexpr int kKeyringWaitKey = -2;

// Makes the job on the keyring's thread, starts it there and waits for its outcome, at most
// `patience` and never past a stop of the work it runs for; `fallback` when it did not come in
// time. Such a job cannot be cancelled: it is left to end and delete itself on that thread.
template <class Outcome>
Outcome ask(std::chrono::milliseconds patience, Outcome fallback,
            std::function<QKeychain::Job*()> makeJob, Outcome (*outcome)(const QKeychain::Job&)) {
    const auto pending = std::make_shared<PendingAnswer<Outcome>>();
    const std::shared_ptr<WorkStop> stop = currentWorkStop();
    if (stop && !stop->watch(kKeyringWaitKey, [pending] {
            const std::lock_guard lock(pending->mutex);
            pending->abandoned = true;
            pending->changed.notify_all();
        }))
        return fallback;
    QMetaObject::invokeMethod(onKeyringThread(), [pending, makeJob, outcome] {
        QKeychain::Job* job = makeJob();
        QObject::connect(job, &QKeychain::Job::finished, job,
                         [pending, outcome](QKeychain::Job* done) {
                             const std::lock_guard lock(pending->mutex);
                             pending->outcome = outcome(*done);
                             pending->changed.notify_all();
                         });
        job->start();
    });
    std::unique_lock lock(pending->mutex);
    pending->changed.wait_for(lock, patience,
                              [&] { return pending->outcome.has_value() || pending->abandoned; });
    const Outcome answer = pending->outcome.value_or(fallback);
    lock.unlock();
    if (stop) stop->forget(kKeyringWaitKey);
    return answer;
}

}  // namespace

Keyring::Reading SecretServiceKeyring::read(const QString& key) {
    return ask<Reading>(
        patience_, Reading{},
        [key] {
            auto* job = new QKeychain::ReadPasswordJob(kService);
            job->setKey(key);
            return job;
        },
        &readingOf);
}

bool SecretServiceKeyring::write(const QString& key, const QString& secret) {
    return ask<bool>(
        patience_, false,
        [key, secret] {
            auto* job = new QKeychain::WritePasswordJob(kService);
            job->setKey(key);
            job->setTextData(secret);
            return job;
        },
        &written);
}

bool SecretServiceKeyring::remove(const QString& key) {
    return ask<bool>(
        patience_, false,
        [key] {
            auto* job = new QKeychain::DeletePasswordJob(kService);
            job->setKey(key);
            return job;
        },
        &removed);
}
