#pragma once

#include <QByteArray>
#include <QList>
#include <atomic>
#include <thread>

// A POP3 server on 127.0.0.1 serving one mailbox from memory, for the benchmarks that need a
// mailbox larger than the private servers fill quickly, and no cost but the loopback's. It takes
// one connection at a time, accepts any user and password, and answers CAPA (TOP, USER, UIDL,
// PIPELINING), USER, PASS, STAT, UIDL, TOP n 0, DELE (kept nothing), NOOP and QUIT. Each batch of
// commands that arrives together is answered in one write, as servers that pipeline do.
// Message n's id is "uid-<n>"; its header is the private servers' generated message n, a third
// of them velkins.
class LoopbackMailbox {
public:
    explicit LoopbackMailbox(int count);
    ~LoopbackMailbox();
    LoopbackMailbox(const LoopbackMailbox&) = delete;
    LoopbackMailbox& operator=(const LoopbackMailbox&) = delete;

    quint16 port() const { return port_; }
    int count() const { return int(headers_.size()); }
    static QByteArray idOf(int n);
    // Whether message n is a velkin.
    static bool isVelkin(int n);
    // The TOP commands answered since the last call.
    int takeHeadersServed() { return headersServed_.exchange(0); }

private:
    void serve();
    void talk(int connection);
    // Appends the answer to one command line; false after QUIT.
    bool answer(const QByteArray& line, QByteArray& out);

    QList<QByteArray> headers_;  // message n at n - 1, each ending with its empty line
    QByteArray listing_;         // the UIDL answer's lines, "." included
    qint64 octets_ = 0;
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<int> headersServed_ = 0;
    std::thread thread_;
};
