/*
 * Measures how fast a mailbox's headers can be read over POP3, and registers itself at program
 * start. One mailbox is emptied and refilled before any timing, so all three clients read the same
 * messages. Their timings gather in the contenders' own lists, from which the medians and ratios
 * are taken after the last run. Bad arguments give exit code 2, a failure or a wrong velkin count
 * gives 1, and a missed target is only printed.
 */
#include <QDateTime>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include "bench/BarePop3Client.h"
#include "bench/Benchmarks.h"
#include "mail/Pop3Session.h"
#include "tests/support/MailServers.h"

// headers N: reads every header of an N-message mailbox through the library, next to two bare
// clients with no parsing, one waiting for each answer, one keeping the library's window of
// commands in flight. Where the server offers pipelining the library should take at most 0.55
// times the sequential client's time and 1.2 times the pipelined one's.
namespace {

constexpr double kVelkinShare = 0.1;
constexpr int kDefaultRepetitions = 5;

int runHeadersBenchmark(const QStringList& args) {
    int count = 0;
    int repetitions = 0;
    if (!countArguments(args, kDefaultRepetitions, "headers N [REPETITIONS]", count, repetitions))
        return 2;
    MailServers& servers = MailServers::shared();
    if (!mailServersAvailable(servers)) return 1;
    const QString address = QStringLiteral("dave@velkin.test");
    servers.clearMailbox(address);
    // The fill itself tells how many velkins it made; working it out from the share could be off
    // by a rounding.
    const qsizetype expectedVelkins = servers.fillMailbox(address, count, kVelkinShare).size();
    const Pop3Settings settings{servers.pop3Address(), address, MailServers::password(address)};
    const quint16 port = servers.pop3Address().section(':', 1).toUShort();
    const int localUtcOffset = QDateTime::currentDateTime().offsetFromUtc();
    std::printf("headers: %d messages (%lld velkins), %d repetitions\n", count,
                qint64(expectedVelkins), repetitions);

    // Three contenders, their order rotated each run so a warming cache favours none.
    struct Contender {
        const char* name;
        std::function<void()> read;
        QList<Timing> timings = {};
    };
    // Set by the library's contender through its reference capture, so it has to outlive the list
    // below.
    int velkins = 0;
    // The ratios at the end pick contenders by index, so library, sequential and pipelined must
    // keep these places.
    QList<Contender> contenders = {
        {"library", [&] { velkins = readEveryHeader(settings, localUtcOffset); }},
        {"bare sequential", [&] { readWithBareClient(port, address, count); }},
        {"bare pipelined",
         [&] { readWithBarePipelinedClient(port, address, count, kPop3Window.commands); }},
    };
    try {
        for (int run = 1; run <= repetitions; ++run) {
            std::printf("run %d:", run);
            for (int turn = 0; turn < contenders.size(); ++turn) {
                // Only the starting index moves: run 1 goes 1, 2, 0, run 2 goes 2, 0, 1, and run 3
                // starts with the library.
                Contender& contender = contenders[(run + turn) % contenders.size()];
                contender.timings << timingOf(contender.read);
                std::printf(" %s %.0f ms (cpu %.0f ms);", contender.name,
                            contender.timings.last().wallMs, contender.timings.last().cpuMs);
            }
            std::printf("\n");
            // By now the library has had its turn, whatever its place in this run's order.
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
    // The member pointer picks the wall or processor time, so one lambda serves both.
    const auto medianOf = [](const QList<Timing>& timings, double Timing::*part) {
        QList<double> values;
        for (const Timing& timing : timings) values << timing.*part;
        return median(values);
    };
    std::printf("median:");
    for (const Contender& contender : contenders)
        std::printf(" %s %.0f ms (cpu %.0f ms);", contender.name,
                    medianOf(contender.timings, &Timing::wallMs),
                    medianOf(contender.timings, &Timing::cpuMs));
    const double library = medianOf(contenders[0].timings, &Timing::wallMs);
    std::printf(
        "\nlibrary / bare sequential %.2f (target at most 0.55), library / bare pipelined %.2f "
        "(target at most 1.20)\n",
        library / medianOf(contenders[1].timings, &Timing::wallMs),
        library / medianOf(contenders[2].timings, &Timing::wallMs));
    return 0;
}

}  // namespace

VELKIN_BENCHMARK(headers, "headers N [REPETITIONS]", runHeadersBenchmark);
