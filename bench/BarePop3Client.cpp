/*
 * Fetches headers with as little work as possible: each entry function opens one BareClient, logs
 * in, sends its TOP commands, drains the answers in order and quits. Plain and TLS traffic share
 * send() and readLine(), which choose the route by whether tls_ is set. Bytes read past one line
 * wait in buffer_ for the next call, so several pipelined answers may arrive in one read.
 */
#include "bench/BarePop3Client.h"

#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <cstring>
#include <stdexcept>

#include "bench/Benchmarks.h"
#include "tests/support/MailServers.h"

namespace {

// The baseline: a plain socket, one TOP per round trip, each answer read to its "." line.
class BareClient {
public:
    explicit BareClient(quint16 port) : fd_(loopbackSocket(port)) { expectOk(); }
    ~BareClient() {
        // Both frees accept null, so a connection that never upgraded needs no test. SSL_set_fd()
        // leaves the descriptor to its caller, hence the separate close.
        SSL_free(tls_);
        SSL_CTX_free(context_);
        ::close(fd_);
    }

    void startTls(const QString& authorities) {
        command("STLS");
        context_ = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(context_, authorities.toLocal8Bit().constData(), nullptr);
        SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_read_ahead(context_, 1);
        tls_ = SSL_new(context_);
        SSL_set_fd(tls_, fd_);
        if (SSL_connect(tls_) != 1) throw std::runtime_error("bare client: TLS handshake failed");
    }
    void command(const QByteArray& line) {
        send(line + "\r\n");
        expectOk();
    }
    void send(const QByteArray& bytes) {
        const qsizetype sent = tls_ ? SSL_write(tls_, bytes.constData(), int(bytes.size()))
                                    : ::send(fd_, bytes.constData(), bytes.size(), 0);
        if (sent != bytes.size()) throw std::runtime_error("bare client: send failed");
    }
    void readTopAnswer() {
        expectOk();
        // POP3 doubles a leading dot inside an answer, so a line holding just one dot can only be
        // the end.
        while (readLine() != ".") {
        }
    }

private:
    void expectOk() {
        const QByteArray line = readLine();
        if (!line.startsWith("+OK")) throw std::runtime_error("bare client: " + line.toStdString());
    }
    // One line without its CR LF.
    QByteArray readLine() {
        for (;;) {
            if (const char* end = static_cast<const char*>(
                    std::memchr(buffer_ + start_, '\n', filled_ - start_))) {
                // For "+OK\r\n" the length up to the line feed is 4, the line returned has 3
                // bytes, and start_ moves on by 5.
                const qsizetype length = end - (buffer_ + start_);
                QByteArray line(buffer_ + start_,
                                length > 0 && end[-1] == '\r' ? length - 1 : length);
                start_ += length + 1;
                return line;
            }
            // Bytes before start_ were already returned; moving the unfinished line to the front
            // frees their room for the next read.
            if (start_ > 0) {
                std::memmove(buffer_, buffer_ + start_, filled_ - start_);
                filled_ -= start_;
                start_ = 0;
            }
            // After the move, a full buffer is one unfinished line. Without this test the read
            // would have no room and its 0 would pass for a closed connection.
            if (filled_ == sizeof buffer_) throw std::runtime_error("bare client: line too long");
            const int room = int(sizeof buffer_ - filled_);
            const ssize_t got = tls_ ? SSL_read(tls_, buffer_ + filled_, room)
                                     : ::recv(fd_, buffer_ + filled_, room, 0);
            if (got <= 0) throw std::runtime_error("bare client: connection closed");
            filled_ += got;
        }
    }

    int fd_;
    SSL_CTX* context_ = nullptr;
    SSL* tls_ = nullptr;
    char buffer_[64 * 1024];
    qsizetype start_ = 0;
    qsizetype filled_ = 0;
};

QByteArray topLine(int n) {
    return "TOP " + QByteArray::number(n) + " 0\r\n";
}

void logIn(BareClient& client, const QString& address, const QString& tlsAuthorities) {
    if (!tlsAuthorities.isEmpty()) client.startTls(tlsAuthorities);
    client.command("USER " + address.toUtf8());
    client.command("PASS " + MailServers::password(address).toUtf8());
    client.command("STAT");
}

}  // namespace

void readWithBareClient(quint16 port, const QString& address, int count,
                        const QString& tlsAuthorities) {
    BareClient client(port);
    logIn(client, address, tlsAuthorities);
    for (int n = 1; n <= count; ++n) {
        client.send(topLine(n));
        client.readTopAnswer();
    }
    client.command("QUIT");
}

void readWithBarePipelinedClient(quint16 port, const QString& address, int count, int window,
                                 const QString& tlsAuthorities) {
    BareClient client(port);
    logIn(client, address, tlsAuthorities);
    int sent = 0;
    for (int answered = 0; answered < count; ++answered) {
        // With a window of 8, the first pass sends TOP 1 to 8; after four answers 4 are in flight,
        // and one write sends 9 to 12. The window must be at least 1, or the loop waits for an
        // answer to a command never sent.
        if (sent - answered <= window / 2) {
            QByteArray batch;
            while (sent < count && sent - answered < window) batch += topLine(++sent);
            if (!batch.isEmpty()) client.send(batch);
        }
        client.readTopAnswer();
    }
    client.command("QUIT");
}
