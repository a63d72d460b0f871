#include "bench/Benchmarks.h"

#include <QElapsedTimer>
#include <algorithm>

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

double millisecondsOf(const std::function<void()>& work) {
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed() / 1e6;
}

double median(QList<double> values) {
    if (values.isEmpty()) return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
