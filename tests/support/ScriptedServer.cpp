/*
 * Plays a fixed dialogue with a client over a loopback socket, in a thread of its own, so that the
 * test can run the client meanwhile. The constructor is already listening when it returns; the
 * thread then accepts, walks the script and sets the finished flag last. Sockets, TLS objects and
 * unsplit bytes belong to that thread until it is joined, while the received lines, the first
 * failure and the flag are shared under a mutex. The thread waits in short slices and looks at a
 * stop flag between them, which lets the destructor end a script early. One pair of send and
 * receive helpers hides from the steps whether TLS is on.
 */
#include "tests/support/ScriptedServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// How long the server waits for the client to connect, or for one expected line, before it
// gives the test up; long enough for a loaded machine, short enough not to stall a test run.
constexpr int kClientWaitMs = 15'000;
// After the script, client lines arriving within this pause are still recorded.
constexpr int kTrailingLinesMs = 150;
// The server checks for shutdown this often while it waits.
constexpr int kPollSliceMs = 20;

}  // namespace

struct ScriptedServer::Impl {
    QStringList script;
    TestCertificates::Identity identity;
    // Made by the first "TLS" step and kept across "NEXT", so a later handshake uses it again.
    SSL_CTX* tlsContext = nullptr;
    SSL* tls = nullptr;  // set once the "TLS" step's handshake is done
    int listenFd = -1;
    int clientFd = -1;
    quint16 port = 0;
    // Set by the destructor and polled by the server thread without the mutex, hence atomic.
    std::atomic<bool> stopping{false};
    std::thread thread;

    // Guards finished, received and failure, which the test's thread reads while the server thread
    // may be writing them.
    mutable std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false;
    QStringList received;
    QString failure;
    QByteArray pending;  // bytes from the client not yet split into lines

    void run();
    bool acceptClient();
    bool acceptNext();
    // Waits up to timeoutMs for fd to become readable; false on time-out or shutdown.
    bool waitReadable(int fd, int timeoutMs);
    // The client's next line without its line end; nullopt when it went away or stayed silent.
    std::optional<QByteArray> readClientLine(int timeoutMs);
    void sendBytes(const QByteArray& bytes);
    void stayQuiet(int ms);
    bool startTls();
    void renegotiate();
    void reset();
    // Like recv() on the (non-blocking once TLS runs) socket: bytes, 0 at the end, -1 to wait.
    ssize_t receiveSome(char* into, size_t size);
    ssize_t sendSome(const char* from, size_t size);
    void fail(const QString& why);
    void record(const QByteArray& line);
};

ScriptedServer::ScriptedServer(const QStringList& script,
                               const TestCertificates::Identity& identity)
    : d(std::make_unique<Impl>()) {
    d->script = script;
    d->identity = identity;
    d->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 has the system pick a free one, which getsockname() reads back below, so servers
    // running side by side don't collide.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (d->listenFd < 0 ||
        ::bind(d->listenFd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(d->listenFd, 1) != 0 ||
        ::getsockname(d->listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        d->fail(QStringLiteral("could not listen on 127.0.0.1"));
        // No thread was started that could set this, and without it waitFinished() would sit out
        // its whole time-out.
        std::lock_guard lock(d->mutex);
        d->finished = true;
        return;
    }
    d->port = ntohs(address.sin_port);
    d->thread = std::thread([impl = d.get()] { impl->run(); });
}

// The join has to come first, because the thread still uses the sockets and TLS objects released
// after it. OpenSSL's free functions accept null, so a script without TLS needs no check; the
// descriptors do, as -1 marks one that isn't open.
ScriptedServer::~ScriptedServer() {
    d->stopping = true;
    if (d->thread.joinable()) d->thread.join();
    SSL_free(d->tls);
    SSL_CTX_free(d->tlsContext);
    if (d->clientFd >= 0) ::close(d->clientFd);
    if (d->listenFd >= 0) ::close(d->listenFd);
}

quint16 ScriptedServer::port() const {
    return d->port;
}

QString ScriptedServer::address() const {
    return QStringLiteral("127.0.0.1:%1").arg(d->port);
}

// The condition is checked before waiting as well as after each wake-up, so a script that ended
// earlier returns true at once. False means the time ran out.
bool ScriptedServer::waitFinished(int timeoutMs) {
    std::unique_lock lock(d->mutex);
    return d->finishedChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                       [this] { return d->finished; });
}

QStringList ScriptedServer::received() const {
    std::lock_guard lock(d->mutex);
    return d->received;
}

QString ScriptedServer::failure() const {
    std::lock_guard lock(d->mutex);
    return d->failure;
}

void ScriptedServer::Impl::run() {
    // TLS writes go through write(), whose SIGPIPE would end the test program when a client
    // leaves; held back in this thread, the signal stays pending and harmless.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    if (acceptClient()) {
        for (const QString& step : script) {
            // Being stopped by the destructor is not a failure, so nothing is noted.
            if (stopping) break;
            if (step.startsWith(QLatin1String("S: "))) {
                sendBytes(step.mid(3).toUtf8() + "\r\n");
            } else if (step.startsWith(QLatin1String("P: "))) {
                sendBytes(step.mid(3).toUtf8());
            } else if (step.startsWith(QLatin1String("C: "))) {
                const QString expected = step.mid(3);
                // The line is taken and recorded before it is compared, so "C: *" also uses up
                // exactly one line.
                const std::optional<QByteArray> line = readClientLine(kClientWaitMs);
                if (!line) {
                    fail(QStringLiteral("client sent nothing where the script expects \"%1\"")
                             .arg(expected));
                    break;
                }
                const QString got = QString::fromUtf8(*line);
                // A wrong line is noted but the script plays on, so the client still gets its
                // replies and doesn't hang. Silence, above, does end the script, since the later
                // steps would have no one to answer.
                if (expected != QLatin1String("*") && got != expected)
                    fail(QStringLiteral("expected \"%1\", client sent \"%2\"").arg(expected, got));
            } else if (step.startsWith(QLatin1String("WAIT "))) {
                stayQuiet(step.mid(5).toInt());
            } else if (step == QLatin1String("CLOSE")) {
                // Leaves the loop over the steps only; the trailing lines are still read and the
                // connection is shut down below.
                break;
            } else if (step == QLatin1String("RESET")) {
                // This closes the socket and sets clientFd to -1, so the trailing read and the
                // shutdown after the loop are skipped.
                reset();
                break;
            } else if (step == QLatin1String("RENEGOTIATE")) {
                renegotiate();
            } else if (step == QLatin1String("TLS")) {
                // The reason has already been noted by startTls(), and the steps that follow would
                // make no sense in the clear.
                if (!startTls()) break;
            } else if (step == QLatin1String("NEXT")) {
                if (!acceptNext()) break;
            } else {
                fail(QStringLiteral("unknown script line \"%1\"").arg(step));
                break;
            }
        }
        // Whatever the client still says right away is recorded, then the connection ends.
        while (clientFd >= 0 && !stopping && readClientLine(kTrailingLinesMs)) {
        }
        // The client sees the end of the stream now, while the descriptor stays open until the
        // destructor closes it.
        if (clientFd >= 0) ::shutdown(clientFd, SHUT_RDWR);
    }
    // Comes after the last line has been recorded, so a test that has waited for the end reads the
    // complete list.
    std::lock_guard lock(mutex);
    finished = true;
    finishedChanged.notify_all();
}

// Shared by the first connection and by "NEXT". A wait cut short by the destructor gives false
// without noting a failure.
bool ScriptedServer::Impl::acceptClient() {
    if (!waitReadable(listenFd, kClientWaitMs)) {
        if (!stopping) fail(QStringLiteral("no client connected"));
        return false;
    }
    clientFd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (clientFd < 0) {
        fail(QStringLiteral("accept failed"));
        return false;
    }
    return true;
}

// The TLS state and the unsplit bytes belong to the old connection. With tls null again the
// helpers speak in the clear, until another "TLS" step. A client that reconnects before this point
// waits in the listening socket's queue.
bool ScriptedServer::Impl::acceptNext() {
    SSL_free(tls);
    tls = nullptr;
    pending.clear();
    ::close(clientFd);
    clientFd = -1;
    return acceptClient();
}

bool ScriptedServer::Impl::waitReadable(int fd, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!stopping) {
        pollfd entry{fd, POLLIN, 0};
        // A hang-up or an error also counts as readable here; the read that follows then reports
        // the end. The deadline is looked at after the poll, so even a time-out of 0 polls once.
        if (::poll(&entry, 1, kPollSliceMs) > 0) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
    return false;
}

// Serves lines from pending first, as one read may bring several: after "EHLO a\r\nQUIT\r\n" the
// first call returns "EHLO a", and the next returns "QUIT" without touching the socket. A last
// piece without a line feed is not recorded when the client leaves.
std::optional<QByteArray> ScriptedServer::Impl::readClientLine(int timeoutMs) {
    for (;;) {
        const int end = pending.indexOf('\n');
        if (end >= 0) {
            QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.endsWith('\r')) line.chop(1);
            record(line);
            return line;
        }
        char buffer[4096];
        // Reading comes before waiting because OpenSSL may already hold decrypted bytes, which
        // poll() on the socket cannot see.
        ssize_t count = receiveSome(buffer, sizeof buffer);
        if (count < 0) {
            // Each wait starts with the full time-out, so it limits the client's silence between
            // pieces, not the time for the whole line.
            if (!waitReadable(clientFd, timeoutMs)) return std::nullopt;
            count = receiveSome(buffer, sizeof buffer);
        }
        if (count == 0) return std::nullopt;
        if (count > 0) pending.append(buffer, count);
    }
}

// A write may take only part of the bytes; the rest goes out in the next round. When TLS asks for
// a retry, sent has not moved, so the same pointer and length are passed again, as OpenSSL
// requires.
void ScriptedServer::Impl::sendBytes(const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size() && !stopping) {
        pollfd entry{clientFd, POLLOUT, 0};
        if (::poll(&entry, 1, kPollSliceMs) <= 0) continue;
        const ssize_t count = sendSome(bytes.constData() + sent, size_t(bytes.size() - sent));
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return;  // the client went away; the next "C:" line reports it
        }
        sent += count;
    }
}

// Sleeps whole slices, so the pause can run past its end: 50 ms takes about 60, three slices of
// 20.
void ScriptedServer::Impl::stayQuiet(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopping && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollSliceMs));
}

bool ScriptedServer::Impl::startTls() {
    if (!tlsContext) tlsContext = SSL_CTX_new(TLS_server_method());
    if (!tlsContext ||
        SSL_CTX_use_certificate_chain_file(
            tlsContext, identity.certificateFile.toLocal8Bit().constData()) != 1 ||
        SSL_CTX_use_PrivateKey_file(tlsContext, identity.keyFile.toLocal8Bit().constData(),
                                    SSL_FILETYPE_PEM) != 1) {
        fail(QStringLiteral("cannot load the TLS identity \"%1\"").arg(identity.certificateFile));
        return false;
    }
    // Renegotiation exists up to TLS 1.2 only.
    if (script.contains(QStringLiteral("RENEGOTIATE")))
        SSL_CTX_set_max_proto_version(tlsContext, TLS1_2_VERSION);
    ::fcntl(clientFd, F_SETFL, ::fcntl(clientFd, F_GETFL) | O_NONBLOCK);
    tls = SSL_new(tlsContext);
    SSL_set_fd(tls, clientFd);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kClientWaitMs);
    // The socket no longer blocks, so SSL_accept() is called again until the handshake is done.
    // Its error tells which direction to wait for, and other errors end the attempt.
    while (!stopping && std::chrono::steady_clock::now() < deadline) {
        const int result = SSL_accept(tls);
        if (result == 1) return true;
        const int error = SSL_get_error(tls, result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) break;
        pollfd entry{clientFd, short(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
        ::poll(&entry, 1, kPollSliceMs);
    }
    // This text stands unless OpenSSL has queued an error of its own, which then replaces it.
    char reason[256] = "time-out";
    if (const unsigned long code = ERR_get_error()) ERR_error_string_n(code, reason, sizeof reason);
    fail(QStringLiteral("TLS handshake failed: %1").arg(QString::fromUtf8(reason)));
    return false;
}

// The new certificate is set on this connection and not on the context, so a client taken by
// "NEXT" is again shown the identity given to the constructor.
void ScriptedServer::Impl::renegotiate() {
    const TestCertificates::Identity other = TestCertificates::shared().selfSigned();
    if (!tls ||
        SSL_use_certificate_chain_file(tls, other.certificateFile.toLocal8Bit().constData()) != 1 ||
        SSL_use_PrivateKey_file(tls, other.keyFile.toLocal8Bit().constData(), SSL_FILETYPE_PEM) !=
            1) {
        fail(QStringLiteral("cannot renegotiate: no TLS connection or no certificate"));
        return;
    }
    // A whole new handshake, so the client does get the new certificate.
    SSL_set_options(tls, SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION);
    // This only marks the handshake as wanted; nothing is sent until SSL_do_handshake() below.
    if (SSL_renegotiate(tls) != 1) {
        fail(QStringLiteral("cannot ask for a renegotiation"));
        return;
    }
    SSL_do_handshake(tls);  // sends the request; the reads below take the client's answer
    // No record of that answer holds data meant for the script.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kClientWaitMs);
    while (!stopping && SSL_renegotiate_pending(tls) &&
           std::chrono::steady_clock::now() < deadline) {
        char byte = 0;
        // Peeking makes OpenSSL process the client's handshake records without taking script data:
        // a byte that does show up stays there for the next readClientLine().
        const int result = SSL_peek(tls, &byte, 1);
        if (result > 0) return;
        const int error = SSL_get_error(tls, result);
        // The client declined or left. That isn't noted here; a following "C:" step will find out.
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return;
        pollfd entry{clientFd, short(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
        ::poll(&entry, 1, kPollSliceMs);
    }
}

void ScriptedServer::Impl::reset() {
    // Closing with a zero linger time sends a reset instead of the usual end of stream.
    const linger now{1, 0};
    ::setsockopt(clientFd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    ::close(clientFd);
    // Keeps run() and the destructor from using the closed number, which the system may have given
    // to another file by then.
    clientFd = -1;
}

// An error such as a reset by the client is reported as 0, like an ordinary end, so
// readClientLine() has just one way of seeing the client gone.
ssize_t ScriptedServer::Impl::receiveSome(char* into, size_t size) {
    if (!tls) {
        const ssize_t count = ::recv(clientFd, into, size, MSG_DONTWAIT);
        return count < 0 && (errno == EAGAIN || errno == EINTR) ? -1 : std::max<ssize_t>(count, 0);
    }
    const int count = SSL_read(tls, into, int(size));
    if (count > 0) return count;
    const int error = SSL_get_error(tls, count);
    return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? -1 : 0;
}

// Gives TLS writes the manners of send(): -1 with errno set. sendBytes() can then tell with one
// check whether to retry (EAGAIN) or to give up (EPIPE).
ssize_t ScriptedServer::Impl::sendSome(const char* from, size_t size) {
    if (!tls) return ::send(clientFd, from, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    const int count = SSL_write(tls, from, int(size));
    if (count > 0) return count;
    const int error = SSL_get_error(tls, count);
    errno = error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? EAGAIN : EPIPE;
    return -1;
}

// The first failure stays, since later ones often merely follow from it.
void ScriptedServer::Impl::fail(const QString& why) {
    std::lock_guard lock(mutex);
    if (failure.isEmpty()) failure = why;
}

// Takes the lock for one line at a time, so received() can be called while the script is still
// playing.
void ScriptedServer::Impl::record(const QByteArray& line) {
    std::lock_guard lock(mutex);
    received.append(QString::fromUtf8(line));
}
