/*
 * Plays a scripted TCP peer on a loopback port and measures the processor time its thread used.
 * The constructor binds a port chosen by the system and starts the thread, which waits for one
 * client, hands itself to the behaviour as a HostilePeer, shuts the connection down and records
 * the time. `stopping` is the test's signal to that thread, and the waits look at it every
 * kPollSliceMs. stop() joins the thread before it reads the result, and the descriptors are closed
 * only after that.
 */
#include "tests/support/HostileServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// How long the server waits for its client to connect before it gives up.
constexpr int kClientWaitMs = 15'000;
// The server checks for the end of the test this often while it waits.
constexpr int kPollSliceMs = 10;

// The clock counts the calling thread alone, so run() has to call this itself, on the server's
// thread.
std::chrono::nanoseconds threadProcessorTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

struct HostileServer::Impl final : HostilePeer {
    HostileBehaviour behaviour;
    int listenFd = -1;
    int clientFd = -1;
    quint16 port = 0;
    std::atomic<bool> stopping{false};
    // Needs no lock: the thread writes it as its last step and stop() reads it after the join. It
    // stays 0 when no thread was started.
    std::chrono::nanoseconds processorTime{0};
    std::thread thread;
    QByteArray pending;  // client bytes not yet returned as lines

    void run() {
        if (waitFor(listenFd, POLLIN, kClientWaitMs)) {
            // Non-blocking, so a client that stops reading makes send() return EAGAIN instead of
            // holding the thread where it cannot see `stopping`.
            clientFd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (clientFd >= 0) {
                behaviour(*this);
                // The behaviour's end is the connection's end.
                ::shutdown(clientFd, SHUT_RDWR);
            }
        }
        processorTime = threadProcessorTime();
    }

    // Waits until fd is ready for `events`; false on time-out or at the end of the test.
    bool waitFor(int fd, short events, int timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!stopping) {
            pollfd entry{fd, events, 0};
            const int ready = ::poll(&entry, 1, kPollSliceMs);
            if (ready > 0) return true;
            if (ready < 0 && errno != EINTR) return false;
            // Checked after the poll, so even a time-out of 0 looks at the descriptor once.
            if (Clock::now() >= deadline) return false;
        }
        return false;
    }

    bool send(const QByteArray& bytes) override {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            if (stopping) return false;
            const ssize_t count = ::send(clientFd, bytes.constData() + sent,
                                         size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (count > 0) {
                sent += count;
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // The result does not matter here: the loop tries again either way and checks
                // `stopping` first.
                waitFor(clientFd, POLLOUT, kPollSliceMs);
            } else if (errno != EINTR) {
                return false;  // the client has gone
            }
        }
        return !stopping;
    }

    std::optional<QByteArray> readLine(int timeoutMs) override {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const qsizetype end = pending.indexOf('\n');
            if (end >= 0) {
                QByteArray line = pending.left(end);
                // Bytes after the line end stay for the next call: "A\r\nB" returns "A" and keeps
                // "B".
                pending.remove(0, end + 1);
                if (line.endsWith('\r')) line.chop(1);
                return line;
            }
            // One deadline covers the whole line, so a client sending single bytes cannot stretch
            // the wait.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || !waitFor(clientFd, POLLIN, int(left.count())))
                return std::nullopt;
            char chunk[4096];
            const ssize_t count = ::recv(clientFd, chunk, sizeof chunk, 0);
            if (count == 0) return std::nullopt;
            if (count > 0) pending.append(chunk, count);
        }
    }

    bool pause(int ms) override {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (!stopping && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollSliceMs));
        return !stopping;
    }
};

HostileServer::HostileServer(HostileBehaviour behaviour) : d(std::make_unique<Impl>()) {
    d->behaviour = std::move(behaviour);
    d->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // sin_port is still 0 here, so bind() lets the system pick a free port and getsockname() reads
    // back which one.
    if (d->listenFd < 0 ||
        ::bind(d->listenFd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(d->listenFd, 1) != 0 ||
        ::getsockname(d->listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;  // port stays 0: the client's connection fails and the test shows it
    d->port = ntohs(address.sin_port);
    // Started last, when listenFd is ready. The plain pointer stays valid because the destructor
    // joins the thread before `d` is freed.
    d->thread = std::thread([impl = d.get()] { impl->run(); });
}

HostileServer::~HostileServer() {
    stop();
    if (d->clientFd >= 0) ::close(d->clientFd);
    if (d->listenFd >= 0) ::close(d->listenFd);
}

QString HostileServer::address() const {
    return QStringLiteral("127.0.0.1:%1").arg(d->port);
}

std::chrono::nanoseconds HostileServer::stop() {
    d->stopping = true;
    // A second call finds nothing to join and returns the same time, so a test may call stop()
    // before the destructor does.
    if (d->thread.joinable()) d->thread.join();
    return d->processorTime;
}
