/*
 * Wraps the real socket transport and forwards each call to it, noting on the way what the session
 * writes and whether pipelining was offered. The notes go into a TransportWatch shared with the
 * test, which can still read them once the session has dropped its transport. The watch has no
 * lock, so it should be read when no other thread is using the transport.
 */
#include "tests/support/WatchedTransport.h"

#include <algorithm>

namespace {

class WatchedTransport final : public LineTransport {
public:
    WatchedTransport(std::shared_ptr<TransportWatch> watch, bool hidePipelining)
        : inner_(makeSocketTransport()), watch_(std::move(watch)), hide_(hidePipelining) {}

    void open(const HostPort& where) override { inner_->open(where); }
    void writeLine(const QByteArray& line) override {
        // A single line counts as a write of its own, which is what lets mostInOneWrite() tell
        // pipelined commands from separate ones.
        watch_->writes.append({line});
        inner_->writeLine(line);
    }
    void writeLines(const QList<QByteArray>& lines) override {
        watch_->writes.append(lines);
        inner_->writeLines(lines);
    }
    QByteArray readLine() override {
        QByteArray line = inner_->readLine();
        // "PIPELINING" alone in a CAPA answer, after "250-" or "250 " in a greeting.
        const qsizetype at = line.toUpper().indexOf("PIPELINING");
        if (at == 0 || at == 4) {
            watch_->pipeliningOffered = true;
            // Only the session's copy changes: "250-PIPELINING" becomes "250-X-HIDDEN", an
            // extension it has no use for, and the reply code stays intact.
            if (hide_) line.replace(at, 10, "X-HIDDEN");
        }
        return line;
    }
    void writeBytes(const QByteArray& bytes) override { inner_->writeBytes(bytes); }
    QByteArray readSome(qsizetype most) override { return inner_->readSome(most); }
    void startTls(const TlsTrust& trust) override { inner_->startTls(trust); }
    bool peerOnLoopback() const override { return inner_->peerOnLoopback(); }
    bool isSecure() const override { return inner_->isSecure(); }
    std::optional<TlsDetails> tlsDetails() const override { return inner_->tlsDetails(); }
    bool isOpen() const override { return inner_->isOpen(); }
    void close() override { inner_->close(); }

private:
    std::unique_ptr<LineTransport> inner_;
    std::shared_ptr<TransportWatch> watch_;
    bool hide_;
};

}  // namespace

qsizetype TransportWatch::mostInOneWrite(const QByteArray& command) const {
    qsizetype most = 0;
    for (const QList<QByteArray>& lines : writes) {
        // Counts per write, not overall: writes of {DELE 1, DELE 2} and {DELE 3} give 2 for
        // "DELE".
        const auto count = std::count_if(lines.cbegin(), lines.cend(), [&](const QByteArray& line) {
            return line.startsWith(command);
        });
        most = std::max(most, qsizetype(count));
    }
    return most;
}

std::unique_ptr<LineTransport> makeWatchedTransport(std::shared_ptr<TransportWatch> watch,
                                                    bool hidePipelining) {
    return std::make_unique<WatchedTransport>(std::move(watch), hidePipelining);
}
