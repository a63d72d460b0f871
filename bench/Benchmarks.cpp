/*
 * Common ground of the benchmarks: the registry they are listed in, timing and median, argument
 * checks, and helpers that drive mail traffic. The traffic helpers report trouble by throwing;
 * ranThrough() turns a MailError or a standard exception into a line on stderr and a false result.
 */
#include "bench/Benchmarks.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>

#include "mail/HeaderReading.h"
#include "mail/MailError.h"
#include "mail/Pop3Session.h"
#include "receiving/VelkinRetrieval.h"
#include "tests/support/MailServers.h"

namespace {

const QStringList kMailboxes = {"alice@velkin.test", "bob@velkin.test", "carol@velkin.test",
                                "dave@velkin.test"};

// Filled during static initialisation, from every benchmark's file.
QList<Benchmark>& registry() {
    // Built on the first call, so registering works whatever order the static initialisers of
    // different files run in.
    static QList<Benchmark> benchmarks;
    return benchmarks;
}

}  // namespace

// Returns true so that the call can initialise a static variable and thus run before main().
bool registerBenchmark(const Benchmark& benchmark) {
    registry().append(benchmark);
    return true;
}

const QList<Benchmark>& registeredBenchmarks() {
    return registry();
}

namespace {

double processCpuMs() {
    timespec now{};
    // Adds up the processor time of all threads of this process, so it can exceed the elapsed
    // time; other processes are not counted.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

}  // namespace

Timing timingOf(const std::function<void()>& work) {
    const double cpuBefore = processCpuMs();
    QElapsedTimer clock;
    clock.start();
    work();
    // Braces evaluate left to right, so the elapsed time is read before the second processor
    // reading.
    return {clock.nsecsElapsed() / 1e6, processCpuMs() - cpuBefore};
}

bool ranThrough(const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const MailError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.text()));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    return false;
}

// Takes a copy, so sorting leaves the caller's order alone. For 4, 1, 3, 2 the middle pair is 2
// and 3, giving 2.5; an empty list gives 0.
double median(QList<double> values) {
    if (values.isEmpty()) return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

bool countArguments(const QStringList& args, int defaultRepetitions, const char* usage, int& count,
                    int& repetitions) {
    bool valid = false;
    // A missing first argument reads as an empty text, which fails to parse. A second argument
    // that is no number becomes 0 and is refused by the test for at least 1.
    count = args.value(0).toInt(&valid);
    repetitions = args.size() > 1 ? args[1].toInt() : defaultRepetitions;
    if (valid && count >= 1 && repetitions >= 1) return true;
    std::fprintf(stderr, "usage: velkin_bench %s\n", usage);
    return false;
}

bool mailServersAvailable(const MailServers& servers) {
    if (servers.available()) return true;
    std::fprintf(stderr, "mail servers unavailable: %s\n", qPrintable(servers.whyUnavailable()));
    return false;
}

int loopbackSocket(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        // Kept before close(), which may change errno.
        const int error = errno;
        if (fd >= 0) ::close(fd);
        throw std::runtime_error(std::string("bare client: connect: ") + std::strerror(error));
    }
    // As the library's connections: no write waits for the acknowledgement of the one before.
    const int noDelay = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    return fd;
}

int readEveryHeader(const Pop3Settings& settings, int localUtcOffset, const TlsTrust& trust) {
    Pop3Session session;
    session.connect(settings, trust);
    const int count = session.messageCount();
    int velkins = 0;
    session.readHeaders(count, [&](int, bool read, const QList<QByteArray>& lines) {
        if (!read) throw std::runtime_error("header reading failed");
        if (isVelkinSubject(deriveHeaderFields(lines, localUtcOffset).subject)) ++velkins;
        return false;
    });
    session.disconnect();
    return velkins;
}

QStringList listOfRecipients(int count) {
    QStringList recipients;
    // Goes round the four mailboxes: the fifth recipient is the first mailbox again.
    for (int i = 0; i < count; ++i) recipients << kMailboxes[i % kMailboxes.size()];
    return recipients;
}

void awaitDeliveryAndClear(MailServers& servers, int recipients) {
    // Matches listOfRecipients(): 2 recipients reach the first two mailboxes, 9 reach all four.
    // The limit also keeps first() within the list.
    for (const QString& mailbox : kMailboxes.first(std::min<qsizetype>(recipients, 4))) {
        if (!servers.waitForMessages(mailbox, 1))
            throw std::runtime_error("no delivery to " + mailbox.toStdString());
        servers.clearMailbox(mailbox);
    }
}
