/*
 * Runs a blocking call on a worker thread while the calling thread spins a local event loop, then
 * passes on the call's exception. Each call has a WorkStop, shared by both threads and found by
 * the worker through a thread-local pointer. Whatever blocks registers a cut there; a deadline, an
 * application quit or the final shutdown runs these cuts, and the caller then gets WorkAbandoned.
 */
#include "core/OffThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QList>
#include <QThread>
#include <QTimer>

namespace {

thread_local std::shared_ptr<WorkStop> runningStop;

struct RunningCall {
    QThread* worker;
    std::shared_ptr<WorkStop> stop;
};

// The calls under way, innermost last; touched by the user-interface thread only.
QList<RunningCall*> runningCalls;

}  // namespace

bool WorkStop::watch(int key, Cut cut) {
    std::lock_guard lock(mutex_);
    if (stopped_) return false;
    cuts_[key] = std::move(cut);
    return true;
}

void WorkStop::forget(int key) {
    std::lock_guard lock(mutex_);
    cuts_.erase(key);
}

void WorkStop::stop() {
    // The cuts run under the mutex, so forget() on another thread waits until they are done and
    // what they act on can live that long. A cut must not call back into this object: the mutex is
    // not recursive.
    std::lock_guard lock(mutex_);
    stopped_ = true;
    for (const auto& [key, cut] : cuts_) cut();
    cuts_.clear();
}

bool WorkStop::stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

std::shared_ptr<WorkStop> currentWorkStop() {
    return runningStop;
}

void runStoppably(const std::shared_ptr<WorkStop>& stop, const std::function<void()>& call) {
    // A destructor clears the pointer, so it is reset also when the call throws.
    struct Forget {
        ~Forget() { runningStop.reset(); }
    } forget;
    runningStop = stop;
    call();
}

void runOffUiThread(const std::function<void()>& call, QDeadlineTimer deadline) {
    const auto stop = std::make_shared<WorkStop>();
    std::exception_ptr failure;
    // `call` and `failure` can be captured by reference because this function waits for the worker
    // before it returns.
    QThread* worker = QThread::create([&call, &failure, stop] {
        try {
            runStoppably(stop, call);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    RunningCall running{worker, stop};
    runningCalls.append(&running);
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer late;
    if (!deadline.isForever()) {
        late.setSingleShot(true);
        QObject::connect(&late, &QTimer::timeout, &loop, [stop] { stop->stop(); });
        late.start(std::chrono::milliseconds(deadline.remainingTime()));
    }
    worker->start();
    if (!worker->isFinished()) loop.exec();
    // The loop also ends when the application quits; the worker must not outlive it.
    if (!worker->isFinished()) stop->stop();
    worker->wait();
    runningCalls.removeOne(&running);
    delete worker;
    // Tested before `failure`, because a cut connection usually makes the call throw, and that
    // error is a mere result of the stop.
    if (stop->stopped()) throw WorkAbandoned();
    if (failure) std::rethrow_exception(failure);
}

void abandonOffThreadWork() {
    // All are stopped before the first wait, so the workers wind down together. The list entries
    // and threads are left to their own runOffUiThread calls, which still hold them.
    for (RunningCall* running : runningCalls) running->stop->stop();
    for (RunningCall* running : runningCalls) running->worker->wait();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}
