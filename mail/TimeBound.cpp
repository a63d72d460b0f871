#include "mail/TimeBound.h"

namespace {

// Sockets are kept in a work stop under their descriptor and a name lookup under -1; these
// waits under keys neither can have.
constexpr int kWaitKey = -2;
constexpr int kCallsKey = -3;

}  // namespace

namespace timebound {

bool waitUnlessStopped(std::mutex& mutex, std::condition_variable& changed,
                       const std::function<bool()>& ended) {
    const std::shared_ptr<WorkStop> stop = currentWorkStop();
    bool stopped = false;
    if (stop && !stop->watch(kWaitKey, [&] {
            const std::lock_guard lock(mutex);
            stopped = true;
            changed.notify_all();
        }))
        return false;
    bool done = false;
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stopped || ended(); });
        done = ended();
    }
    if (stop) stop->forget(kWaitKey);
    return done;
}

}  // namespace timebound

bool runAllWithin(std::chrono::milliseconds budget,
                  const std::vector<std::function<void()>>& calls) {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t ended = 0;
    std::vector<std::shared_ptr<WorkStop>> stops;
    for (std::size_t i = 0; i < calls.size(); ++i) stops.push_back(std::make_shared<WorkStop>());
    const auto stopAll = [&stops] {
        for (const std::shared_ptr<WorkStop>& stop : stops) stop->stop();
    };
    // The program ending, or the work above being stopped, stops these calls too.
    const std::shared_ptr<WorkStop> outer = currentWorkStop();
    if (outer && !outer->watch(kCallsKey, stopAll)) stopAll();

    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        threads.emplace_back([&, i] {
            try {
                runStoppably(stops[i], calls[i]);
            } catch (...) {
                // The call reports what it found through what it captured; a failure found none.
            }
            const std::lock_guard lock(mutex);
            ++ended;
            changed.notify_all();
        });
    }
    bool allEnded = false;
    {
        std::unique_lock lock(mutex);
        allEnded = changed.wait_for(lock, budget, [&] { return ended == calls.size(); });
    }
    stopAll();
    for (std::thread& thread : threads) thread.join();
    if (outer) outer->forget(kCallsKey);
    return allEnded && !(outer && outer->stopped());
}
