#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "mail/ServerDiscovery.h"

class QThread;
class WorkStop;

// One search for the servers of an address at a time, on a thread of its own, so the settings
// dialog stays usable while it runs; what it found comes back on this thread. stop() ends it at
// once, as the program's close does.
class ServerSearch : public QObject {
    Q_OBJECT
public:
    ServerSearch();
    ~ServerSearch() override;

    // Where the next searches look, and how long they may take (tests).
    void setNetwork(const DiscoveryNetwork& network, const DiscoveryTimes& times);

    // A start while a search runs is ignored.
    void start(const QString& address);
    // Ends the search under way, which then reports nothing.
    void stop();
    bool running() const { return thread_ != nullptr; }

signals:
    void finished(const QString& address, const DiscoveredSetup& setup);
    void failed(const QString& address, const QString& text);

private:
    struct Outcome;
    void report(const QString& address, const Outcome& outcome);

    DiscoveryNetwork network_;
    DiscoveryTimes times_;
    QThread* thread_ = nullptr;
    std::shared_ptr<WorkStop> stop_;
    // Counts the searches started and stopped, so that the end of one stopped is not taken for
    // the end of the next.
    quint64 generation_ = 0;
};
