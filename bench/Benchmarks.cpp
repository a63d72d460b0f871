#include "bench/Benchmarks.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "tests/support/MailServers.h"

namespace {

// Filled during static initialisation, from every benchmark's file.
QList<Benchmark>& registry() {
    static QList<Benchmark> benchmarks;
    return benchmarks;
}

}  // namespace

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
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

}  // namespace

Timing timingOf(const std::function<void()>& work) {
    const double cpuBefore = processCpuMs();
    QElapsedTimer clock;
    clock.start();
    work();
    return {clock.nsecsElapsed() / 1e6, processCpuMs() - cpuBefore};
}

double median(QList<double> values) {
    if (values.isEmpty()) return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

bool countArguments(const QStringList& args, int defaultRepetitions, const char* usage, int& count,
                    int& repetitions) {
    bool valid = false;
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
