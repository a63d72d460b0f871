#include "bench/Benchmarks.h"

#include <QElapsedTimer>
#include <algorithm>
#include <ctime>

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
