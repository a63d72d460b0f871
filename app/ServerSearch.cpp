/*
 * Runs discoverServers() on a thread of its own and brings the outcome back to this one. The
 * worker fills an Outcome it shares with the handler of the thread's end; that handler clears the
 * thread through stop(), then report() emits one of the two signals.
 */
#include "app/ServerSearch.h"

#include <QThread>
#include <optional>

#include "core/OffThread.h"

struct ServerSearch::Outcome {
    std::optional<DiscoveredSetup> setup;
    QString failure;
};

ServerSearch::ServerSearch() = default;

ServerSearch::~ServerSearch() {
    stop();
}

void ServerSearch::setNetwork(const DiscoveryNetwork& network, const DiscoveryTimes& times) {
    network_ = network;
    times_ = times;
}

void ServerSearch::start(const QString& address) {
    if (thread_) return;
    ++generation_;
    stop_ = std::make_shared<WorkStop>();
    const auto outcome = std::make_shared<Outcome>();
    // The captures are copies, so setNetwork() during a search affects only later ones.
    thread_ = QThread::create([stop = stop_, outcome, address, network = network_, times = times_] {
        try {
            runStoppably(stop, [&] { outcome->setup = discoverServers(address, network, times); });
        } catch (const MailError& error) {
            outcome->failure = error.text();
        }
    });
    // Delivered here, on this thread; a search stopped meanwhile has already gone.
    connect(thread_, &QThread::finished, this, [this, generation = generation_, outcome, address] {
        if (generation != generation_) return;
        // Clears thread_ before reporting, so a slot may call start() at once without being
        // ignored.
        stop();
        report(address, *outcome);
    });
    thread_->start();
}

void ServerSearch::report(const QString& address, const Outcome& outcome) {
    if (outcome.setup)
        emit finished(address, *outcome.setup);
    else
        emit failed(address, outcome.failure);
}

void ServerSearch::stop() {
    if (!thread_) return;
    ++generation_;
    stop_->stop();
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
}
