#include "core/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// One blocked flock() and its outcome, shared by the waiting constructor and the thread making
// the call.
struct BlockedCall {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    int error = 0;
};

}  // namespace

QString FileLock::lockPathOf(const QString& path) {
    const QFileInfo info(path);
    const QFileInfo target(info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath());
    return target.absolutePath() + QLatin1String("/.") + target.fileName() + QLatin1String(".lock");
}

FileLock::FileLock(const QString& path, int waitMs) {
    const QString lockPath = lockPathOf(path);
    fd_ = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC,
                 S_IRUSR | S_IWUSR);
    if (fd_ < 0) {
        failure_ = qt_error_string(errno);
        return;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    if (errno != EWOULDBLOCK) {
        failure_ = qt_error_string(errno);
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // A blocked flock() is woken when the holder lets go, where retries would lose every race
    // to a holder that locks again at once. It runs on a thread of its own, through a second
    // descriptor of the same open file (whose lock is this object's), so the wait stays
    // bounded; given up, that thread's close lets the lock go as soon as it gets it.
    const int waiterFd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (waiterFd < 0) {
        failure_ = qt_error_string(errno);
        ::close(fd_);
        fd_ = -1;
        return;
    }
    auto call = std::make_shared<BlockedCall>();
    std::thread([call, waiterFd] {
        int result;
        do {
            result = ::flock(waiterFd, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        const std::lock_guard lock(call->mutex);
        call->error = result == 0 ? 0 : errno;
        call->done = true;
        ::close(waiterFd);
        call->finished.notify_all();
    }).detach();
    std::unique_lock lock(call->mutex);
    if (call->finished.wait_for(lock, std::chrono::milliseconds(waitMs),
                                [&] { return call->done; })) {
        if (call->error == 0) return;
        failure_ = qt_error_string(call->error);
    } else {
        busy_ = true;
        failure_ = QStringLiteral("Another Velkin process kept %1 locked for more than %2 ms.")
                       .arg(lockPath)
                       .arg(waitMs);
    }
    ::close(fd_);
    fd_ = -1;
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // the last descriptor of the open file: the lock goes with it
}
