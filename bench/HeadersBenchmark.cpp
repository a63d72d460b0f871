#include <sys/socket.h>
#include <unistd.h>

#include <QDateTime>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "bench/Benchmarks.h"
#include "mail/HeaderReading.h"
#include "mail/Pop3Session.h"
#include "tests/support/MailServers.h"

// headers N: reads every header of an N-message mailbox through the library, next to a bare
// client doing the same round trips with no parsing; the library should stay within 1.2 times
// the bare client's time.
namespace {

constexpr double kVelkinShare = 0.1;
constexpr int kDefaultRepetitions = 5;

// The baseline: a plain socket, one TOP per round trip, each answer read to its "." line.
class BareClient {
public:
    explicit BareClient(quint16 port) : fd_(loopbackSocket(port)) { expectOk(); }
    ~BareClient() { ::close(fd_); }

    void command(const QByteArray& line) {
        send(line);
        expectOk();
    }
    void top(int n) {
        command("TOP " + QByteArray::number(n) + " 0");
        while (readLine() != ".") {
        }
    }

private:
    void send(const QByteArray& line) {
        const QByteArray bytes = line + "\r\n";
        if (::send(fd_, bytes.constData(), bytes.size(), 0) != bytes.size())
            throw std::runtime_error("bare client: send failed");
    }
    void expectOk() {
        const QByteArray line = readLine();
        if (!line.startsWith("+OK")) throw std::runtime_error("bare client: " + line.toStdString());
    }
    // One line without its CR LF.
    QByteArray readLine() {
        for (;;) {
            if (const char* end = static_cast<const char*>(
                    std::memchr(buffer_ + start_, '\n', filled_ - start_))) {
                const qsizetype length = end - (buffer_ + start_);
                QByteArray line(buffer_ + start_,
                                length > 0 && end[-1] == '\r' ? length - 1 : length);
                start_ += length + 1;
                return line;
            }
            if (start_ > 0) {
                std::memmove(buffer_, buffer_ + start_, filled_ - start_);
                filled_ -= start_;
                start_ = 0;
            }
            if (filled_ == sizeof buffer_) throw std::runtime_error("bare client: line too long");
            const ssize_t got = ::recv(fd_, buffer_ + filled_, sizeof buffer_ - filled_, 0);
            if (got <= 0) throw std::runtime_error("bare client: connection closed");
            filled_ += got;
        }
    }

    int fd_;
    char buffer_[64 * 1024];
    qsizetype start_ = 0;
    qsizetype filled_ = 0;
};

void readWithBareClient(quint16 port, const QString& address, int count) {
    BareClient client(port);
    client.command("USER " + address.toUtf8());
    client.command("PASS " + MailServers::password(address).toUtf8());
    client.command("STAT");
    for (int n = 1; n <= count; ++n) client.top(n);
    client.command("QUIT");
}

int runHeadersBenchmark(const QStringList& args) {
    int count = 0;
    int repetitions = 0;
    if (!countArguments(args, kDefaultRepetitions, "headers N [REPETITIONS]", count, repetitions))
        return 2;
    MailServers& servers = MailServers::shared();
    if (!mailServersAvailable(servers)) return 1;
    const QString address = QStringLiteral("dave@velkin.test");
    servers.clearMailbox(address);
    const qsizetype expectedVelkins = servers.fillMailbox(address, count, kVelkinShare).size();
    const Pop3Settings settings{servers.pop3Address(), address, MailServers::password(address)};
    const quint16 port = servers.pop3Address().section(':', 1).toUShort();
    const int localUtcOffset = QDateTime::currentDateTime().offsetFromUtc();
    std::printf("headers: %d messages (%lld velkins), %d repetitions\n", count,
                qint64(expectedVelkins), repetitions);

    QList<Timing> library;
    QList<Timing> bare;
    try {
        for (int run = 1; run <= repetitions; ++run) {
            int velkins = 0;
            const auto timeLibrary = [&] {
                library << timingOf([&] { velkins = readEveryHeader(settings, localUtcOffset); });
            };
            const auto timeBare = [&] {
                bare << timingOf([&] { readWithBareClient(port, address, count); });
            };
            // Taking turns at going first keeps a warming cache from favouring one side.
            if (run % 2) {
                timeLibrary();
                timeBare();
            } else {
                timeBare();
                timeLibrary();
            }
            std::printf(
                "run %d: library %.0f ms (cpu %.0f ms), bare client %.0f ms (cpu %.0f ms)\n", run,
                library.last().wallMs, library.last().cpuMs, bare.last().wallMs, bare.last().cpuMs);
            if (velkins != expectedVelkins) {
                std::fprintf(stderr, "the library found %d velkins, %lld expected\n", velkins,
                             qint64(expectedVelkins));
                return 1;
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    const auto medianOf = [](const QList<Timing>& timings, double Timing::*part) {
        QList<double> values;
        for (const Timing& timing : timings) values << timing.*part;
        return median(values);
    };
    const double libraryWall = medianOf(library, &Timing::wallMs);
    const double bareWall = medianOf(bare, &Timing::wallMs);
    std::printf(
        "median: library %.0f ms (cpu %.0f ms), bare client %.0f ms (cpu %.0f ms), "
        "ratio %.2f (target at most 1.20)\n",
        libraryWall, medianOf(library, &Timing::cpuMs), bareWall, medianOf(bare, &Timing::cpuMs),
        libraryWall / bareWall);
    return 0;
}

}  // namespace

VELKIN_BENCHMARK(headers, "headers N [REPETITIONS]", runHeadersBenchmark);
