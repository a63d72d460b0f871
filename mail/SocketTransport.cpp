#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "mail/LineTransport.h"
#include "mail/MailError.h"
#include "mail/MailLimits.h"
#include "mail/MailTexts.h"
#include "mail/TlsChannel.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void failWithSocketError(int errorNumber) {
    throw MailError(socketErrorText(errorNumber));
}

// The addresses to try, in the resolver's order. "LOCALHOST" and literal addresses never go
// through the resolver.
struct AddressList {
    addrinfo* head = nullptr;
    ~AddressList() {
        if (head) freeaddrinfo(head);
    }
};

void resolve(const HostPort& where, AddressList& list) {
    const QString host = where.host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
                             ? QStringLiteral("127.0.0.1")
                             : where.host;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    const QByteArray service = QByteArray::number(where.port);
    const QByteArray name = host.toUtf8();
    if (name.isEmpty() || name.contains('\0') ||
        getaddrinfo(name.constData(), service.constData(), &hints, &list.head) != 0 || !list.head)
        failWithSocketError(hostNotFoundError());
}

class SocketTransport final : public LineTransport {
public:
    explicit SocketTransport(int timeoutMs) : timeoutMs_(timeoutMs) {}
    ~SocketTransport() override { close(); }

    void open(const HostPort& where) override {
        close();
        AddressList addresses;
        resolve(where, addresses);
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

    QByteArray readLine() override {
        for (;;) {
            const qsizetype end = buffer_.indexOf('\n', start_);
            if (end >= 0) {
                qsizetype length = end - start_;
                if (length > 0 && buffer_[end - 1] == '\r') --length;
                QByteArray line(buffer_.constData() + start_, length);
                start_ = end + 1;
                return line;
            }
            if (buffer_.size() - start_ > kMaxLineBytes) {
                // The stream cannot be followed past a line we refused to keep.
                close();
                throw MailError(lineTooLongText());
            }
            fill();
        }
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

    bool isOpen() const override { return fd_ >= 0; }

    void close() override {
        tls_.reset();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        buffer_.clear();
        start_ = 0;
    }

private:
    // 0 when connected, else the errno value of the failure.
    int connectTo(const addrinfo& address) {
        const int fd = ::socket(address.ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK,
                                address.ai_protocol);
        if (fd < 0) return errno;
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
        if (result == 0) result = makeBlockingWithTimeOuts(fd);
        if (result != 0) {
            ::close(fd);
            return result;
        }
        fd_ = fd;
        return 0;
    }

    // Once connected, each read or write is a single blocking call that the kernel ends after
    // the time-out, instead of a wait for readiness before every call.
    int makeBlockingWithTimeOuts(int fd) const {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return errno;
        // Zero would mean no time-out at all; a time-out of zero still has to end the wait.
        const int waitMs = std::max(timeoutMs_, 1);
        const timeval wait{waitMs / 1000, (waitMs % 1000) * 1000};
        if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0 ||
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait) != 0)
            return errno;
        return 0;
    }

    static bool timedOut(int errorNumber) {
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

    void fill() {
        requireOpen();
        // Lines already returned are dropped here, once per receive rather than once per line.
        buffer_.remove(0, start_);
        start_ = 0;
        char chunk[16 * 1024];
        for (;;) {
            const ssize_t count = receive(chunk, sizeof chunk);
            if (count > 0) {
                buffer_.append(chunk, count);
                return;
            }
            if (count == 0) {
                close();
                throw MailError(connectionClosedText());
            }
            if (errno == EINTR) continue;
            breakOff(timedOut(errno) ? ETIMEDOUT : errno);
        }
    }

    void writeAll(const QByteArray& bytes) {
        requireOpen();
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t count = sendSome(bytes.constData() + sent, size_t(bytes.size() - sent));
            if (count >= 0) {
                sent += count;
                continue;
            }
            if (errno == EINTR) continue;
            breakOff(timedOut(errno) ? ETIMEDOUT : errno);
        }
    }

    int timeoutMs_;
    int fd_ = -1;
    HostPort peer_;
    std::unique_ptr<TlsChannel> tls_;
    QByteArray buffer_;  // received bytes; those from start_ on are not yet returned as lines
    qsizetype start_ = 0;
};

}  // namespace

std::unique_ptr<LineTransport> makeSocketTransport(int timeoutMs) {
    return std::make_unique<SocketTransport>(timeoutMs);
}
