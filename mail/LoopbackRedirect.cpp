/*
 * Receives the browser's redirect at the end of a sign-in on a small HTTP listener bound to
 * 127.0.0.1. The constructor binds and learns the port, redirectUri builds the address from it,
 * and awaitCode then serves connections one at a time until one settles the sign-in. A
 * connection's request head is read, its first line parsed, the state compared and a short page
 * sent back. Requests that do not match leave the wait running under the same deadline.
 */
#include "mail/LoopbackRedirect.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QUrl>
#include <QUrlQuery>
#include <cerrno>
#include <chrono>

#include "core/OffThread.h"
#include "mail/MailTexts.h"
#include "mail/OAuthClient.h"
#include "mail/ServerReply.h"

namespace {

using Clock = std::chrono::steady_clock;

// The root: the providers match a registered loopback redirect ("http://127.0.0.1/") by its path,
// whatever the port.
constexpr char kPath[] = "/";
// A browser sends its request at once; a connection that dawdles is dropped.
constexpr int kRequestTimeoutMs = 5'000;
// Checked before each read, so a head can pass it by up to one chunk: at 16383 bytes a full read
// still gives 20479.
constexpr qsizetype kMaxRequestBytes = 16 * 1024;

// Not below zero: poll takes a negative time-out as none and would wait for ever.
int millisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::max<long long>(left, 0));
}

// A signal restarts the wait with only the time that is left. True also comes for a hang-up or
// socket error, which the recv or accept4 that follows then reports.
bool waitReadable(int fd, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, millisecondsLeft(deadline));
        if (ready >= 0 || errno != EINTR) return ready > 0;
    }
}

// The request line and headers, up to the empty line; empty when they do not come in time.
QByteArray readRequestHead(int fd) {
    // One deadline covers the whole head, so data arriving in small pieces does not extend it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
    QByteArray head;
    while (!head.contains("\r\n\r\n") && head.size() < kMaxRequestBytes) {
        if (!waitReadable(fd, deadline)) return {};
        char chunk[4096];
        const ssize_t count = ::recv(fd, chunk, sizeof chunk, 0);
        // A peer that closes early still counts once its first line is whole, since redirectQuery
        // reads nothing further.
        if (count <= 0) return head.contains("\r\n") ? head : QByteArray();
        head.append(chunk, count);
    }
    return head;
}

// The length is taken from the encoded page, as Content-Length counts bytes and not characters.
// With MSG_NOSIGNAL a browser that has gone makes the send fail instead of raising SIGPIPE; the
// outcome of the sign-in stands either way.
void answer(int fd, const char* status, const QString& message) {
    const QByteArray page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Velkin"
        "</title></head><body><p>" +
        message.toHtmlEscaped().toUtf8() + "</p></body></html>";
    const QByteArray response = QByteArray("HTTP/1.1 ") + status +
                                "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                QByteArray::number(page.size()) +
                                "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" + page;
    ::send(fd, response.constData(), size_t(response.size()), MSG_NOSIGNAL);
}

// The query of "GET <path>?<query> HTTP/1.1" when the path is ours; none otherwise.
std::optional<QUrlQuery> redirectQuery(const QByteArray& head) {
    // An empty head splits into one empty word and fails the count of three below.
    const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
    if (words.size() != 3 || words[0] != "GET") return std::nullopt;
    const QUrl target(QString::fromLatin1(words[1]), QUrl::StrictMode);
    if (!target.isValid() || target.path() != QLatin1String(kPath)) return std::nullopt;
    // The query is form-encoded (RFC 6749 4.1.2): a "+" stands for a blank.
    return QUrlQuery(target.query(QUrl::FullyEncoded).replace(QLatin1Char('+'), "%20"));
}

// An absent item and an empty one both come back as an empty string.
QString item(const QUrlQuery& query, const char* name) {
    return query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
}

// With done false the wait goes on; with done true, error decides between a throw and returning
// code.
struct Outcome {
    bool done = false;
    QString code;
    QString error;  // the server's refusal, when done without a code
};

// Serves one connection of the browser.
Outcome serve(int fd, const QByteArray& state) {
    const auto query = redirectQuery(readRequestHead(fd));
    // The state is compared before error or code is looked at, so a request without the right one
    // cannot end the wait.
    if (!query || item(*query, "state").toLatin1() != state) {
        answer(fd, "404 Not Found", QStringLiteral("Not found."));
        return {};
    }
    const QString error = item(*query, "error");
    if (!error.isEmpty()) {
        QString reason = error;
        const QString description = item(*query, "error_description");
        if (!description.isEmpty()) reason += QStringLiteral(": ") + description;
        reason = textFromServer(reason.toUtf8());
        answer(fd, "200 OK", QStringLiteral("Velkin: the sign-in failed (%1).").arg(reason));
        return {true, {}, reason};
    }
    const QString code = item(*query, "code");
    // A matching state with neither error nor code settles nothing: awaitCode keeps waiting.
    if (code.isEmpty()) {
        answer(fd, "400 Bad Request", QStringLiteral("No authorization code."));
        return {};
    }
    answer(fd, "200 OK",
           QStringLiteral("Velkin: the sign-in is complete. You may close this page."));
    return {true, code, {}};
}

[[noreturn]] void failToListen() {
    throw MailError(QStringLiteral("Cannot listen on 127.0.0.1 for the sign-in: %1")
                        .arg(socketErrorText(errno)));
}

}  // namespace

LoopbackRedirect::LoopbackRedirect() {
    // Non-blocking, so accept4 returns at once when the connection poll announced is gone again.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener_ < 0) failToListen();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in address is still 0, which makes bind choose a free one; getsockname then writes
    // that port back into address.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // close may change errno, which failToListen reads for its text.
        const int error = errno;
        ::close(listener_);
        errno = error;
        failToListen();
    }
    port_ = ntohs(address.sin_port);
}

LoopbackRedirect::~LoopbackRedirect() {
    ::close(listener_);
}

QString LoopbackRedirect::redirectUri() const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QLatin1String(kPath));
}

// The deadline limits the wait for connections, not the one being served: one accepted in the last
// millisecond may take kRequestTimeoutMs more to send its head, and its code still counts.
QString LoopbackRedirect::awaitCode(const QByteArray& state, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Stopping the work shuts the listener down, which ends the wait at once.
    const std::shared_ptr<WorkStop> stop = currentWorkStop();
    const int fd = listener_;
    // A false answer from watch skips the loop, and the call ends as on a time-out.
    const bool watched = !stop || stop->watch(fd, [fd] { ::shutdown(fd, SHUT_RDWR); });
    // Withdraws the watch on every way out, throws included, so a later stop does not shut down a
    // descriptor number that has been reused.
    struct Forget {
        std::shared_ptr<WorkStop> stop;
        int fd;
        ~Forget() {
            if (stop) stop->forget(fd);
        }
    } forget{stop, fd};
    // The stop is tested after the wait, because the shutdown itself makes the listener look
    // ready.
    while (watched && waitReadable(listener_, deadline) && !(stop && stop->stopped())) {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        const Outcome outcome = serve(connection, state);
        ::close(connection);
        if (!outcome.done) continue;
        if (!outcome.error.isEmpty())
            throw OAuthError(OAuthError::Kind::Refused,
                             QStringLiteral("The sign-in was refused: %1").arg(outcome.error));
        return outcome.code;
    }
    // Reached by the time-out, by a stop and by a failed poll alike.
    throw OAuthError(OAuthError::Kind::SignInAgain,
                     QStringLiteral("No sign-in came back from the browser in time: sign in "
                                    "again."));
}
