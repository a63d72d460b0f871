#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "core/OffThread.h"
#include "mail/LineTransport.h"
#include "mail/MailError.h"
#include "mail/MailLimits.h"
#include "mail/MailTexts.h"
#include "mail/NameLookup.h"
#include "mail/TlsChannel.h"

namespace {

using Clock = std::chrono::steady_clock;

MailFailure failureOf(int errorNumber) {
    switch (errorNumber) {
        case ETIMEDOUT:
            return MailFailure::TimedOut;
        case ECONNREFUSED:
        case ENETUNREACH:
        case ENETDOWN:
        case EHOSTUNREACH:
        case EHOSTDOWN:
        case EADDRNOTAVAIL:
            return MailFailure::Unreachable;
        default:
            return MailFailure::Other;
    }
}

[[noreturn]] void failWithSocketError(int errorNumber) {
    throw MailError(socketErrorText(errorNumber), {}, failureOf(errorNumber));
}

[[noreturn]] void failWithHostNotFound(const QString& host) {
    throw MailError(hostNotFoundText(host), {}, MailFailure::HostNotFound);
}

// The addresses to try, in the resolver's order. "LOCALHOST" and literal addresses never go
// through the resolver; a name's lookup ends at once when the work is stopped.
struct AddressList {
    addrinfo* head = nullptr;
    ~AddressList() {
        if (head) freeaddrinfo(head);
    }
};

void resolve(const HostPort& where, const NameLookup& lookup, AddressList& list) {
    const QString host = where.host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
                             ? QStringLiteral("127.0.0.1")
                             : where.host;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    const QByteArray service = QByteArray::number(where.port);
    const QByteArray name = host.toUtf8();
    if (name.isEmpty() || name.contains('\0')) failWithHostNotFound(where.host);
    addrinfo literal = hints;
    literal.ai_flags = AI_NUMERICHOST;
    if (getaddrinfo(name.constData(), service.constData(), &literal, &list.head) == 0 && list.head)
        return;
    const int status =
        lookUpStoppably(lookup, name.constData(), service.constData(), hints, &list.head);
    if (status == kLookupStopped) failWithSocketError(ECANCELED);
    if (status != 0 || !list.head) failWithHostNotFound(where.host);
}

bool isLoopbackAddress(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
    }
    if (address.ss_family != AF_INET6) return false;
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

class SocketTransport final : public LineTransport {
public:
    SocketTransport(int timeoutMs, NameLookup lookup)
        : timeoutMs_(timeoutMs), lookup_(std::move(lookup)) {}
    ~SocketTransport() override { close(); }

    void open(const HostPort& where) override {
        close();
        AddressList addresses;
        resolve(where, lookup_, addresses);
        int lastError = ECONNREFUSED;
        for (addrinfo* entry = addresses.head; entry; entry = entry->ai_next) {
            lastError = connectTo(*entry);
            if (lastError == 0) {
                peer_ = where;
                return;
            }
        }
        failWithSocketError(lastError);
    }

    void writeLine(const QByteArray& line) override { writeAll(line + "\r\n"); }

    void writeLines(const QList<QByteArray>& lines) override {
        QByteArray bytes;
        for (const QByteArray& line : lines) bytes += line + "\r\n";
        writeAll(bytes);
    }

    void writeBytes(const QByteArray& bytes) override { writeAll(bytes); }

    QByteArray readLine() override {
        for (;;) {
            // Bytes already searched hold no line end; a line dripped in byte by byte is not
            // searched again from its start at every byte.
            const qsizetype end = buffer_.indexOf('\n', std::max(start_, searched_));
            if (end >= 0) {
                qsizetype length = end - start_;
                if (length > 0 && buffer_[end - 1] == '\r') --length;
                QByteArray line(buffer_.constData() + start_, length);
                start_ = end + 1;
                return line;
            }
            searched_ = buffer_.size();
            if (buffer_.size() - start_ > kMaxLineBytes) {
                // The stream cannot be followed past a line we refused to keep.
                close();
                throw MailError(lineTooLongText());
            }
            fill();
        }
    }

    QByteArray readSome(qsizetype most) override {
        if (start_ >= buffer_.size() && !fill(CloseIs::End)) return {};
        const qsizetype count = std::min(most, buffer_.size() - start_);
        QByteArray bytes(buffer_.constData() + start_, count);
        start_ += count;
        return bytes;
    }

    void startTls(const TlsTrust& trust) override {
        requireOpen();
        dropUnreadClearText();
        try {
            tls_ = std::make_unique<TlsChannel>(fd_, peer_, trust, timeoutMs_);
        } catch (...) {
            close();
            throw;
        }
    }

    bool isSecure() const override { return tls_ != nullptr; }

    bool peerOnLoopback() const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return false;
        return isLoopbackAddress(address);
    }

    std::optional<TlsDetails> tlsDetails() const override {
        if (!tls_) return std::nullopt;
        return tls_->details();
    }

    bool isOpen() const override { return fd_ >= 0; }

    void close() override {
        tls_.reset();
        if (fd_ >= 0) {
            if (stop_) stop_->forget(fd_);
            ::close(fd_);
        }
        fd_ = -1;
        buffer_.clear();
        start_ = 0;
        searched_ = 0;
        drained_ = false;
    }

private:
    // 0 when connected, else the errno value of the failure.
    int connectTo(const addrinfo& address) {
        const int fd = ::socket(address.ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK,
                                address.ai_protocol);
        if (fd < 0) return errno;
        // A stop of the work shuts the socket down, which ends any wait on it at once.
        stop_ = currentWorkStop();
        if (stop_ && !stop_->watch(fd, [fd] { ::shutdown(fd, SHUT_RDWR); })) {
            ::close(fd);
            return ECANCELED;
        }
        int result = ::connect(fd, address.ai_addr, address.ai_addrlen);
        if (result != 0 && errno == EINPROGRESS) {
            pollfd entry{fd, POLLOUT, 0};
            const int ready = pollRetrying(entry, timeoutMs_);
            if (ready == 0) {
                result = ETIMEDOUT;
            } else {
                socklen_t length = sizeof result;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length) != 0) result = errno;
            }
        } else if (result != 0) {
            result = errno;
        }
        if (result != 0) {
            if (stop_) stop_->forget(fd);
            ::close(fd);
            return result;
        }
        // Every write is a whole command or batch. Left to Nagle's rule, a write that follows
        // one not yet acknowledged would wait for the server's delayed acknowledgement, up to
        // 40 ms on Linux, while the server waits for it.
        const int noDelay = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        fd_ = fd;
        answerDeadline_ = deadlineFromNow();
        return 0;
    }

    Clock::time_point deadlineFromNow() const {
        return Clock::now() + std::chrono::milliseconds(timeoutMs_);
    }

    // Waits until the socket is ready for `events`; false once the deadline has passed, so a
    // peer that drips bytes cannot stretch a wait beyond it.
    bool waitReady(short events, Clock::time_point deadline) const {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd entry{fd_, events, 0};
        const int ready = pollRetrying(entry, int(left));
        if (ready < 0) return true;  // the next call reports the socket's own error
        return ready > 0;
    }

    // Before waiting for the server: what it sent is acknowledged now, not with our next
    // command, as a server may hold its next write until then (Nagle's rule on its side): a
    // server sending TLS session tickets, then its reply, would wait 40 ms for a delayed one.
    void acknowledgeNow() const {
        const int quick = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &quick, sizeof quick);
    }

    static bool wouldBlock(int errorNumber) {
        return errorNumber == EAGAIN || errorNumber == EWOULDBLOCK;
    }

    // poll() that resumes after signals with what is left of the wait; returns 0 on time-out.
    static int pollRetrying(pollfd& entry, int timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            const int ready = ::poll(&entry, 1, int(std::max<long long>(left, 0)));
            if (ready >= 0 || errno != EINTR) return ready;
        }
    }

    // Bytes already received in the clear, read or not, never count after the handshake. A
    // server sends nothing between its go-ahead and the handshake; more than a line's worth
    // is not waited out here, it breaks the handshake instead.
    void dropUnreadClearText() {
        buffer_.clear();
        start_ = 0;
        char scrap[4096];
        for (qsizetype dropped = 0; dropped < kMaxLineBytes;) {
            const ssize_t count = ::recv(fd_, scrap, sizeof scrap, MSG_DONTWAIT);
            if (count <= 0) break;
            dropped += count;
        }
    }

    ssize_t receive(char* into, size_t size) {
        if (!tls_) return ::recv(fd_, into, size, 0);
        return throughTls([&] { return tls_->read(into, size); });
    }

    ssize_t sendSome(const char* from, size_t size) {
        if (!tls_) return ::send(fd_, from, size, MSG_NOSIGNAL);
        return throughTls([&] { return tls_->write(from, size); });
    }

    // A TLS failure leaves a stream that cannot be followed: closed before the error goes on.
    template <typename Call>
    ssize_t throughTls(Call call) {
        try {
            return call();
        } catch (...) {
            close();
            throw;
        }
    }

    void requireOpen() const {
        if (fd_ < 0) throw MailError(notConnectedText());
    }

    // Closes and throws: after a broken read or write the stream cannot be trusted.
    [[noreturn]] void breakOff(int errorNumber) {
        close();
        failWithSocketError(errorNumber);
    }

    enum class CloseIs { Failure, End };

    // Receives more bytes; false when the peer closed and that is an end (`closeIs`).
    bool fill(CloseIs closeIs = CloseIs::Failure) {
        requireOpen();
        // Lines already returned are dropped here, once per receive rather than once per line.
        buffer_.remove(0, start_);
        searched_ = std::max<qsizetype>(searched_ - start_, 0);
        start_ = 0;
        char chunk[16 * 1024];
        // After a receive that emptied the socket, and with nothing held by TLS, a receive
        // tried at once would mostly find nothing: waiting first saves that call.
        bool waitFirst = drained_ && !(tls_ && tls_->hasBuffered());
        for (;;) {
            // Checked even while bytes keep coming: a trickle or a flood ends here alike.
            if (Clock::now() >= answerDeadline_) breakOff(ETIMEDOUT);
            if (waitFirst) {
                acknowledgeNow();
                if (!waitReady(POLLIN, answerDeadline_)) breakOff(ETIMEDOUT);
            }
            const ssize_t count = receive(chunk, sizeof chunk);
            if (count > 0) {
                buffer_.append(chunk, count);
                drained_ = size_t(count) < sizeof chunk;
                return true;
            }
            if (count == 0) {
                close();
                if (closeIs == CloseIs::End) return false;
                throw MailError(connectionClosedText());
            }
            waitFirst = errno != EINTR;
            if (waitFirst && !wouldBlock(errno)) breakOff(errno);
        }
    }

    void writeAll(const QByteArray& bytes) {
        requireOpen();
        const auto deadline = deadlineFromNow();
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t count = sendSome(bytes.constData() + sent, size_t(bytes.size() - sent));
            if (count >= 0) {
                sent += count;
                continue;
            }
            if (errno == EINTR) continue;
            if (!wouldBlock(errno)) breakOff(errno);
            if (!waitReady(POLLOUT, deadline)) breakOff(ETIMEDOUT);
        }
        // The answer to what was just sent has the whole time-out to arrive, however it comes.
        answerDeadline_ = deadlineFromNow();
    }

    int timeoutMs_;
    NameLookup lookup_;
    int fd_ = -1;
    std::shared_ptr<WorkStop> stop_;  // of the off-thread call that opened fd_, if any
    HostPort peer_;
    std::unique_ptr<TlsChannel> tls_;
    QByteArray buffer_;  // received bytes; those from start_ on are not yet returned as lines
    qsizetype start_ = 0;
    qsizetype searched_ = 0;  // buffer_ holds no line end before this offset
    bool drained_ = false;    // the last receive took all the socket held
    // When the answer to the last thing sent (or the greeting) must be complete.
    Clock::time_point answerDeadline_;
};

}  // namespace

std::unique_ptr<LineTransport> makeSocketTransport(int timeoutMs) {
    return makeSocketTransport(timeoutMs, systemNameLookup());
}

std::unique_ptr<LineTransport> makeSocketTransport(int timeoutMs, NameLookup lookup) {
    return std::make_unique<SocketTransport>(timeoutMs, std::move(lookup));
}
