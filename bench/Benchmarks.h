#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "mail/TlsTrust.h"

class MailServers;

// A benchmark of velkin_bench: gets the words after its name on the command line, prints its
// results as plain lines and returns the program's exit code.
using BenchmarkFunction = int (*)(const QStringList& args);

struct Benchmark {
    QString name;
    QString usage;  // e.g. "headers N [REPETITIONS]"
    BenchmarkFunction run = nullptr;
};

// Each benchmark registers itself from its own file:
//   VELKIN_BENCHMARK(headers, "headers N [REPETITIONS]", runHeadersBenchmark);
bool registerBenchmark(const Benchmark& benchmark);
const QList<Benchmark>& registeredBenchmarks();

#define VELKIN_BENCHMARK(name, usage, function) \
    static const bool registered_##name = registerBenchmark({#name, usage, function})

// What one call of `work` took: wall-clock time, and processor time of this process alone (the
// servers it talks to run in their own processes).
struct Timing {
    double wallMs = 0;
    double cpuMs = 0;
};
Timing timingOf(const std::function<void()>& work);
// Runs `work`; a failure it throws (a mail dialogue's, with its text, or any other) is printed on
// standard error. True when it ran through.
bool ranThrough(const std::function<void()>& work);
double median(QList<double> values);

// Reads "N [REPETITIONS]" (REPETITIONS defaulting to defaultRepetitions), both at least 1;
// otherwise prints "usage: velkin_bench <usage>" and gives false.
bool countArguments(const QStringList& args, int defaultRepetitions, const char* usage, int& count,
                    int& repetitions);

// A plain socket connected to 127.0.0.1:port, for the bare baseline clients; throws
// std::runtime_error when it cannot connect.
int loopbackSocket(quint16 port);

// Whether the private mail servers run; when they do not, prints why.
bool mailServersAvailable(const MailServers& servers);

// A list of `count` recipients taken in turn from the four mailboxes of the private servers;
// the server delivers each mailbox once, however often the list names it.
QStringList listOfRecipients(int count);
// Empties the mailboxes a send to `recipients` recipients reaches, once the server has
// delivered its message to each. Delivery follows the server's reply, so this keeps one send's
// delivery from running into the timing of the next.
void awaitDeliveryAndClear(MailServers& servers, int recipients);

struct Pop3Settings;
// The library's header reading of a whole mailbox, as a retrieval does it without the list:
// every header and its three values. Gives the number of velkins seen.
int readEveryHeader(const Pop3Settings& settings, int localUtcOffset, const TlsTrust& trust = {});
