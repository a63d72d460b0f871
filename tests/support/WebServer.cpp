/*
 * Answers scripted HTTP or HTTPS requests from one background thread. The constructor sets up the
 * answers, the TLS context and the listening socket before it starts the thread; run() then
 * accepts clients one after another, and serve() reads a request, records it and sends the answer
 * that matches its path. Only the request list changes while both threads are alive, so it alone
 * sits behind the mutex, and the atomic stopping flag ends the loops.
 */
#include "tests/support/WebServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// A client that says nothing for this long is dropped; the tests' clients speak at once.
constexpr int kClientSilenceSeconds = 5;
// The server checks for shutdown this often while it waits.
constexpr int kPollSliceMs = 20;
constexpr int kMaxRequestBytes = 16 * 1024;

QByteArray reasonOf(int status) {
    return status == 200 ? "OK" : status == 404 ? "Not Found" : "Status";
}

}  // namespace

struct WebServer::Impl {
    QMap<QByteArray, Answer> answers;
    SSL_CTX* tlsContext = nullptr;
    int listenFd = -1;
    quint16 port = 0;
    std::atomic<bool> stopping{false};
    std::thread thread;
    mutable std::mutex mutex;
    QList<QByteArray> requests;

    void run() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        // SSL_write has no counterpart to MSG_NOSIGNAL, so a client that hangs up early would
        // raise SIGPIPE and end the whole test program. Blocked for this thread only, it leaves a
        // failed write as an error code.
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        while (!stopping) {
            pollfd entry{listenFd, POLLIN, 0};
            // Waiting in short slices lets the loop see the stopping flag even when no client ever
            // connects.
            if (::poll(&entry, 1, kPollSliceMs) <= 0) continue;
            const int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            timeval silence{kClientSilenceSeconds, 0};
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &silence, sizeof silence);
            ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &silence, sizeof silence);
            serve(client);
            ::close(client);
        }
    }

    void serve(int client) {
        SSL* tls = nullptr;
        if (tlsContext) {
            tls = SSL_new(tlsContext);
            SSL_set_fd(tls, client);
            // A client that refuses the certificate ends here, so requests() shows nothing of it.
            if (SSL_accept(tls) != 1) {
                SSL_free(tls);
                return;
            }
        }
        const auto receive = [&](char* into, int size) {
            return tls ? SSL_read(tls, into, size) : int(::recv(client, into, size_t(size), 0));
        };
        const auto send = [&](const QByteArray& bytes) {
            // One call may take only part of the bytes, so the rest is offered again until all are
            // out or the connection fails.
            for (qsizetype sent = 0; sent < bytes.size();) {
                const int count =
                    tls ? SSL_write(tls, bytes.constData() + sent, int(bytes.size() - sent))
                        : int(::send(client, bytes.constData() + sent, size_t(bytes.size() - sent),
                                     MSG_NOSIGNAL));
                if (count <= 0) return false;
                sent += count;
            }
            return true;
        };
        QByteArray request;
        char buffer[4096];
        // Reads up to the blank line that ends the headers; a request body is not waited for. The
        // size is checked before each read, so the last one may go past the limit by up to 4095
        // bytes.
        while (!request.contains("\r\n\r\n") && request.size() < kMaxRequestBytes) {
            const int count = receive(buffer, sizeof buffer);
            // A closed or silent connection ends the reading, not the exchange: what came so far
            // is still recorded and answered.
            if (count <= 0) break;
            request.append(buffer, count);
        }
        const QList<QByteArray> lines = request.split('\n');
        const QByteArray first = lines.value(0).trimmed();
        QByteArray host;
        for (const QByteArray& line : lines)
            if (line.toLower().startsWith("host:")) host = line.trimmed();
        {
            const std::lock_guard lock(mutex);
            // Both entries go in under one lock, so they stay paired: request n is at 2n and 2n +
            // 1, with an empty entry when no Host header came.
            requests << first << host;
        }
        // "GET /a.xml?x=1 HTTP/1.1" gives "/a.xml". A malformed line gives an empty path instead
        // of failing, since value() tolerates a missing index.
        const QByteArray path = first.split(' ').value(1).split('?').value(0);
        const Answer answer = answers.value(path, Answer{404, "not here"});
        // The delay is slept in slices so that shutdown can cut it short; it rounds up to whole
        // slices, so 50 ms becomes three of 20.
        for (int waited = 0; waited < answer.delayMs && !stopping; waited += kPollSliceMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollSliceMs));
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' +
                          reasonOf(answer.status) + "\r\nContent-Type: text/xml\r\n";
        if (answer.sayLength)
            head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        if (send(head)) {
            // In pieces, so that a client that stops reading ends the answer early.
            for (qsizetype at = 0; at < answer.body.size() && !stopping; at += 16 * 1024)
                if (!send(answer.body.mid(at, 16 * 1024))) break;
        }
        if (tls) {
            // Sends the TLS closing notice, by which a client can tell the end of a body without a
            // length from a broken connection.
            SSL_shutdown(tls);
            SSL_free(tls);
        }
    }
};

WebServer::WebServer(const QMap<QByteArray, Answer>& answers,
                     const TestCertificates::Identity& identity)
    : d(std::make_unique<Impl>()) {
    d->answers = answers;
    if (!identity.certificateFile.isEmpty()) {
        d->tlsContext = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(d->tlsContext,
                                           identity.certificateFile.toLocal8Bit().constData());
        SSL_CTX_use_PrivateKey_file(d->tlsContext, identity.keyFile.toLocal8Bit().constData(),
                                    SSL_FILETYPE_PEM);
    }
    d->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is left at 0, so the system picks a free one and getsockname() reads it back. If
    // any step fails, no thread starts and port() stays 0.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (d->listenFd < 0 ||
        ::bind(d->listenFd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(d->listenFd, 8) != 0 ||
        ::getsockname(d->listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    d->port = ntohs(address.sin_port);
    d->thread = std::thread([impl = d.get()] { impl->run(); });
}

WebServer::~WebServer() {
    // The order matters: the thread uses the socket and the TLS context until it is joined, so
    // both are released only afterwards.
    d->stopping = true;
    if (d->thread.joinable()) d->thread.join();
    if (d->listenFd >= 0) ::close(d->listenFd);
    SSL_CTX_free(d->tlsContext);
}

quint16 WebServer::port() const {
    return d->port;
}

QList<QByteArray> WebServer::requests() const {
    const std::lock_guard lock(d->mutex);
    return d->requests;
}
