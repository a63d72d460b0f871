/*
 * Takes the first argument as a benchmark's name and passes the rest to the registered benchmark
 * of that name, whose result becomes the exit status.
 */
#include <QCoreApplication>
#include <cstdio>

#include "bench/Benchmarks.h"

// velkin_bench NAME [ARGS...]: runs one benchmark; without a known name, lists them.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
#ifndef NDEBUG
    std::fprintf(stderr, "note: an unoptimised build; time with a Release or RelWithDebInfo one\n");
#endif
    QStringList args = app.arguments().mid(1);
    const QString name = args.isEmpty() ? QString() : args.takeFirst();
    for (const Benchmark& benchmark : registeredBenchmarks()) {
        if (benchmark.name == name) return benchmark.run(args);
    }
    std::fprintf(stderr, "usage: velkin_bench NAME [ARGS...], NAME one of:\n");
    for (const Benchmark& benchmark : registeredBenchmarks())
        std::fprintf(stderr, "  %s\n", qPrintable(benchmark.usage));
    // The same status as runUidlBenchmark gives for bad arguments; there 1 means a failed run.
    return 2;
}
