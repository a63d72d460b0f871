/*
 * Builds a mailbox in memory and answers POP3 commands for it from a thread of its own. The
 * constructor prepares the headers and the UIDL listing, opens the listener and only then starts
 * the thread, so the thread can read them without a lock. From there serve() accepts a client,
 * talk() cuts its bytes into command lines and answer() adds each reply to one buffer. The count
 * of headers served is atomic because the owner resets it while the thread runs.
 */
#include "bench/LoopbackMailbox.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "tests/support/MailServers.h"

namespace {

// Send every byte or give up: the client went away.
bool sendAll(int fd, const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a vanished client an error return; without it SIGPIPE could end the
        // whole process.
        const ssize_t n = ::send(fd, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += n;
    }
    return true;
}

// The number after a command word ("TOP 12 0" gives 12), 0 when there is none.
int numberAfter(const QByteArray& line, qsizetype from) {
    // A line with nothing after the command gives an empty string and so 0, which TOP refuses as
    // below its first message.
    return line.mid(from).split(' ').value(0).toInt();
}

}  // namespace

LoopbackMailbox::LoopbackMailbox(int count) {
    for (int n = 1; n <= count; ++n) {
        const QByteArray message = MailServers::generatedMessage(n, isVelkin(n));
        // The 4 keeps the blank line's CRLF CRLF in the header, so the "." of a TOP answer starts
        // on its own line.
        headers_.append(message.left(message.indexOf("\r\n\r\n") + 4));
        listing_ += QByteArray::number(n) + ' ' + idOf(n) + "\r\n";
        // Counts whole messages, bodies included, though only headers are kept.
        octets_ += message.size();
    }
    listing_ += ".\r\n";

    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof where;
    // The port in `where` is still 0, so the system picks a free one and getsockname() reads it
    // back. The calls stop at the first failure, whose errno gives the text.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&where), size) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &size) != 0)
        throw std::runtime_error(std::string("loopback mailbox: ") + std::strerror(errno));
    port_ = ntohs(where.sin_port);
    thread_ = std::thread([this] { serve(); });
}

LoopbackMailbox::~LoopbackMailbox() {
    // Wakes the accept() the thread waits in.
    ::shutdown(listener_, SHUT_RDWR);
    // The listener is closed only after the thread has ended. A client still connected holds this
    // up, as talk() returns only when its client quits or goes away.
    thread_.join();
    ::close(listener_);
}

QByteArray LoopbackMailbox::idOf(int n) {
    return "uid-" + QByteArray::number(n);
}

// Of messages 1 to 12 these are 1, 6, 7 and 12.
bool LoopbackMailbox::isVelkin(int n) {
    // A third, half of them with an encoded subject (see generatedMessage).
    return n % 6 == 0 || n % 6 == 1;
}

void LoopbackMailbox::serve() {
    for (;;) {
        const int connection = ::accept(listener_, nullptr, nullptr);
        // This is how the thread ends once the destructor has shut the listener down.
        if (connection < 0) return;
        const int noDelay = 1;
        ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        talk(connection);
        ::close(connection);
    }
}

void LoopbackMailbox::talk(int connection) {
    if (!sendAll(connection, "+OK ready\r\n")) return;
    QByteArray in;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        in.append(buffer, got);
        QByteArray out;
        qsizetype start = 0;
        bool open = true;
        // Answers the complete lines and leaves a partial one in `in`: after "STAT\r\nTOP 1" the
        // first is answered and "TOP 1" waits for its rest. Commands that follow a QUIT are
        // dropped.
        for (qsizetype end; open && (end = in.indexOf('\n', start)) >= 0; start = end + 1) {
            QByteArray line = in.mid(start, end - start);
            if (line.endsWith('\r')) line.chop(1);
            open = answer(line, out);
        }
        in.remove(0, start);
        // Sending comes before the test of `open`, so the goodbye to QUIT still goes out.
        if (!sendAll(connection, out) || !open) return;
    }
}

bool LoopbackMailbox::answer(const QByteArray& line, QByteArray& out) {
    const QByteArray command = line.split(' ').constFirst().toUpper();
    if (command == "TOP") {
        const int n = numberAfter(line, 4);
        if (n < 1 || n > headers_.size()) {
            out += "-ERR no such message\r\n";
            return true;
        }
        ++headersServed_;
        out += "+OK\r\n" + headers_[n - 1] + ".\r\n";
    } else if (command == "UIDL") {
        out += "+OK\r\n" + listing_;
    } else if (command == "STAT") {
        out += "+OK " + QByteArray::number(headers_.size()) + ' ' + QByteArray::number(octets_) +
               "\r\n";
    } else if (command == "CAPA") {
        out += "+OK\r\nTOP\r\nUSER\r\nUIDL\r\nPIPELINING\r\n.\r\n";
    } else if (command == "USER" || command == "PASS" || command == "DELE" || command == "NOOP") {
        out += "+OK\r\n";
    } else if (command == "QUIT") {
        out += "+OK bye\r\n";
        return false;
    } else {
        out += "-ERR unknown command\r\n";
    }
    return true;
}
