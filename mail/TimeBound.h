#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/OffThread.h"

// Steps of a network search that must end in time, whatever the network does.

// Runs every call at once, each on a thread of its own, and returns when all have ended or
// `budget` has passed (or the surrounding off-thread work was stopped): the calls still running
// are then stopped (their connections cut, their lookups abandoned) and waited for, which is
// quick. A call reports through what it captures; one that throws counts as ended. True when
// every call ended by itself.
bool runAllWithin(std::chrono::milliseconds budget,
                  const std::vector<std::function<void()>>& calls);

// Runs `call`, which nothing can interrupt (a resolver's query), on a thread of its own and waits
// for its result; none when the surrounding work was stopped first. The call left behind then
// ends unseen. Without a surrounding stop it runs on this thread.
template <class T>
std::optional<T> waitAbandonably(std::function<T()> call);

// ---------------------------------------------------------------------------------------------

namespace timebound {

// Waits on `ended` until it holds, or the current work is stopped; true when it holds.
bool waitUnlessStopped(std::mutex& mutex, std::condition_variable& changed,
                       const std::function<bool()>& ended);

}  // namespace timebound

template <class T>
std::optional<T> waitAbandonably(std::function<T()> call) {
    if (!currentWorkStop()) return call();
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<T> result;
        bool ended = false;
    };
    const auto shared = std::make_shared<Shared>();
    std::thread([shared, call = std::move(call)] {
        std::optional<T> result;
        try {
            result = call();
        } catch (...) {
            // A failed call gives nothing, as one that was abandoned.
        }
        const std::lock_guard lock(shared->mutex);
        shared->result = std::move(result);
        shared->ended = true;
        shared->changed.notify_all();
    }).detach();
    if (!timebound::waitUnlessStopped(shared->mutex, shared->changed,
                                      [&] { return shared->ended; }))
        return std::nullopt;
    const std::lock_guard lock(shared->mutex);
    return std::move(shared->result);
}
