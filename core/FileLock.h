#pragma once

#include <QString>

// Serialises the read-change-write of one file between the Velkin processes (and threads) that
// share it: an exclusive flock() on a lock file beside it, ".<name>.lock", which is left in place.
// The system drops the lock when its holder ends, however it ends, so no lock outlives a crash,
// and wakes a waiter as soon as the holder lets go. The wait is bounded (a second by default), so
// a write, the one at the close included, never hangs on a holder that does not let go. A thread
// must not take a second lock on the same file while it holds one.
class FileLock {
public:
    static constexpr int kDefaultWaitMs = 1'000;

    explicit FileLock(const QString& path, int waitMs = kDefaultWaitMs);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Empty while the lock is held, else why it could not be had, for the user's eyes.
    const QString& failure() const { return failure_; }
    // The lock could not be had because another holder kept it past the wait.
    bool busy() const { return busy_; }

    // The lock file of `path` (beside the file a link leads to).
    static QString lockPathOf(const QString& path);

private:
    int fd_ = -1;
    QString failure_;
    bool busy_ = false;
};
