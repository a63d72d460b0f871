#pragma once

#include <QDeadlineTimer>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// What lets the user-interface thread end an off-thread call at once: whatever the worker
// blocks on (a connection) leaves here how to cut it short, and takes it back when done.
class WorkStop {
public:
    using Cut = std::function<void()>;
    // Keeps `cut` under `key` until forget(key); false, keeping nothing, once stopped.
    bool watch(int key, Cut cut);
    void forget(int key);
    // Runs every kept cut; later watches are refused.
    void stop();
    bool stopped() const;

private:
    mutable std::mutex mutex_;
    bool stopped_ = false;
    std::map<int, Cut> cuts_;
};

// The stop of the off-thread call running on this thread; null on any other thread.
std::shared_ptr<WorkStop> currentWorkStop();

// Runs `call` on this thread (one of its own) with `stop` as its stop, so that stop->stop() cuts
// short what it blocks on.
void runStoppably(const std::shared_ptr<WorkStop>& stop, const std::function<void()>& call);

// Thrown by runOffUiThread when the call was stopped because the program is ending (or its
// deadline passed): there is nothing left to report to the user.
struct WorkAbandoned : std::exception {
    const char* what() const noexcept override { return "work abandoned"; }
};

// Runs one blocking call (a mail session step) on a worker thread while this thread keeps
// dispatching events, so every window repaints and stays usable while the network waits.
// An exception thrown by the call is rethrown here, on the calling thread. When the
// application quits meanwhile, or `deadline` passes, the call is stopped and WorkAbandoned thrown.
void runOffUiThread(const std::function<void()>& call,
                    QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

// Stops every off-thread call still running, waits for their workers to end, then delivers
// what the workers posted to this thread, so the windows hold all they read before they are
// saved. Called on the user-interface thread.
void abandonOffThreadWork();

template <class F>
auto callOffUiThread(F&& call) -> decltype(call()) {
    using Result = decltype(call());
    if constexpr (std::is_void_v<Result>) {
        runOffUiThread(std::forward<F>(call));
    } else {
        std::optional<Result> result;
        runOffUiThread([&] { result.emplace(call()); });
        return std::move(*result);
    }
}
