#include "core/SecretServiceKeyring.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QThread>
#include <functional>
#include <future>
#include <memory>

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
    keyringThread->wait();
    delete keyringThread;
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

// Makes the job on the keyring's thread, starts it there and waits for its outcome, at most
// `patience`; `fallback` when it did not come in time. Such a job cannot be cancelled: it is left
// to end and delete itself on that thread.
template <class Outcome>
Outcome ask(std::chrono::milliseconds patience, Outcome fallback,
            std::function<QKeychain::Job*()> makeJob, Outcome (*outcome)(const QKeychain::Job&)) {
    auto promise = std::make_shared<std::promise<Outcome>>();
    std::future<Outcome> answer = promise->get_future();
    QMetaObject::invokeMethod(onKeyringThread(), [promise, makeJob, outcome] {
        QKeychain::Job* job = makeJob();
        QObject::connect(
            job, &QKeychain::Job::finished, job,
            [promise, outcome](QKeychain::Job* done) { promise->set_value(outcome(*done)); });
        job->start();
    });
    if (answer.wait_for(patience) != std::future_status::ready) return fallback;
    return answer.get();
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
