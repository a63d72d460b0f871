#include "mail/NameLookup.h"

#include <QByteArray>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "core/OffThread.h"

namespace {

// Sockets are kept in a work stop under their descriptor; a lookup under a key none can have.
constexpr int kLookupKey = -1;

// What the waiting worker and the lookup's own thread share; it lives as long as either.
struct PendingLookup {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool abandoned = false;
    int status = 0;
    addrinfo* found = nullptr;
};

}  // namespace

NameLookup systemNameLookup() {
    return [](const char* host, const char* service, const addrinfo& hints, addrinfo** found) {
        return ::getaddrinfo(host, service, &hints, found);
    };
}

int lookUpStoppably(const NameLookup& lookup, const char* host, const char* service,
                    const addrinfo& hints, addrinfo** found) {
    const std::shared_ptr<WorkStop> stop = currentWorkStop();
    if (!stop) return lookup(host, service, hints, found);
    const auto pending = std::make_shared<PendingLookup>();
    const bool watched = stop->watch(kLookupKey, [pending] {
        const std::lock_guard lock(pending->mutex);
        pending->abandoned = true;
        pending->changed.notify_all();
    });
    if (!watched) return kLookupStopped;
    std::thread([pending, lookup, host = QByteArray(host), service = QByteArray(service), hints] {
        addrinfo* result = nullptr;
        const int status = lookup(host.constData(), service.constData(), hints, &result);
        const std::lock_guard lock(pending->mutex);
        if (pending->abandoned) {
            if (status == 0 && result) ::freeaddrinfo(result);
            return;
        }
        pending->done = true;
        pending->status = status;
        pending->found = result;
        pending->changed.notify_all();
    }).detach();
    {
        std::unique_lock lock(pending->mutex);
        pending->changed.wait(lock, [&] { return pending->done || pending->abandoned; });
        if (pending->done) {
            // Found before any stop: the result is the worker's, whatever comes after.
            *found = pending->found;
            lock.unlock();
            stop->forget(kLookupKey);
            return pending->status;
        }
    }
    stop->forget(kLookupKey);
    return kLookupStopped;
}
