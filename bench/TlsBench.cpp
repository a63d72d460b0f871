/*
 * Compares the same mail work in the clear and over TLS, once for reading headers and once for
 * sending to a list. Each benchmark describes its contenders as sides, a piece of work with an
 * optional untimed step after it, and hands them to compare(), which runs them in turn and gives
 * back their median wall times. The ratios are then formed by the sides' positions. Missing a
 * target changes only what is printed; the exit code is 1 when servers are not available or some
 * work throws.
 */
#include <QDateTime>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>

#include "bench/BarePop3Client.h"
#include "bench/Benchmarks.h"
#include "mail/Pop3Pipelining.h"
#include "mail/Pop3Session.h"
#include "mail/SmtpSession.h"
#include "tests/support/MailServers.h"
#include "tests/support/TestCertificates.h"

// tlsheaders N and tlslistsend N: the same work through the library in the clear and upgraded
// to TLS (STLS, STARTTLS), in the same run; TLS should cost at most 1.3 times the clear. The
// headers also run through the bare pipelined client both ways, which shows what TLS costs the
// servers themselves.
namespace {

constexpr int kDefaultRepetitions = 5;
constexpr double kVelkinShare = 0.1;
// The tlsheaders benchmark empties and refills this mailbox on both servers.
const QString kReader = QStringLiteral("dave@velkin.test");

// The clear servers and the TLS ones, both running, and a trust that accepts the latter.
struct BothServers {
    MailServers& clear = MailServers::shared();
    MailServers& tls = MailServers::sharedTls();
    TlsTrust trust;

    // Must be called before `trust` is used or copied, because the authority file is filled in
    // only here, once both servers are known to run.
    bool available() {
        if (!mailServersAvailable(clear) || !mailServersAvailable(tls)) return false;
        trust.authoritiesFile = TestCertificates::shared().authorityFile();
        return true;
    }
};

// One way of doing the work, timed, and what follows it untimed before the next work.
struct Side {
    const char* name;
    std::function<void()> work;
    // Does nothing by default, which suits reading: it leaves no delivery behind to wait for.
    std::function<void()> settle = [] {};
    QList<double> wallMs = {};
    QList<double> cpuMs = {};
};

// Runs every side `repetitions` times, each run in another order so a warming cache favours
// none, and prints each run and the medians. Gives the median wall times in the sides' order,
// nothing when some work went wrong (it throws).
std::optional<QList<double>> compare(int repetitions, QList<Side> sides) {
    try {
        for (int run = 1; run <= repetitions; ++run) {
            std::printf("run %d:", run);
            for (qsizetype i = 0; i < sides.size(); ++i) {
                // Four sides go 1, 2, 3, 0 in run 1 and 2, 3, 0, 1 in run 2; two sides simply swap
                // places each run. The list itself keeps its order, so the medians do too.
                Side& side = sides[(i + run) % sides.size()];
                const Timing timing = timingOf(side.work);
                // Called after the timing is taken and before the next side starts. An exception
                // here ends the comparison just as one from the work does.
                side.settle();
                side.wallMs << timing.wallMs;
                side.cpuMs << timing.cpuMs;
                std::printf(" %s %.0f ms (cpu %.0f ms),", side.name, timing.wallMs, timing.cpuMs);
            }
            std::printf("\n");
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        // The timings gathered so far are dropped, so no ratio is printed from an incomplete
        // comparison.
        return std::nullopt;
    }
    QList<double> medians;
    std::printf("median:");
    for (const Side& side : sides) {
        medians << median(side.wallMs);
        std::printf(" %s %.0f ms (cpu %.0f ms),", side.name, medians.last(), median(side.cpuMs));
    }
    std::printf("\n");
    return medians;
}

void printRatio(const char* what, double ratio) {
    std::printf("ratio %s %.2f\n", what, ratio);
}

int runTlsHeadersBenchmark(const QStringList& args) {
    int count = 0;
    int repetitions = 0;
    if (!countArguments(args, kDefaultRepetitions, "tlsheaders N [REPETITIONS]", count,
                        repetitions))
        return 2;
    BothServers servers;
    if (!servers.available()) return 1;
    const QString password = MailServers::password(kReader);
    qsizetype expected = 0;
    for (MailServers* side : {&servers.clear, &servers.tls}) {
        side->clearMailbox(kReader);
        // One number serves both servers. Should the two fills differ, the reading that does not
        // match it would throw.
        expected = side->fillMailbox(kReader, count, kVelkinShare).size();
    }
    const Pop3Settings clear{servers.clear.pop3Address(), kReader, password};
    const Pop3Settings tls{servers.tls.pop3Address(), kReader, password};
    const int offset = QDateTime::currentDateTime().offsetFromUtc();
    const auto reading = [&](const Pop3Settings& settings, const TlsTrust& trust) {
        // Settings and trust are copied because they are parameters, and may be temporaries such
        // as the {} below, that are gone when the work runs. The offset and the expected count
        // live in the enclosing function until compare() returns, so references to them will do.
        return [&, settings, trust] {
            // Checked within the work, so a reading that misses velkins stops the benchmark and
            // never counts as a fast one.
            if (readEveryHeader(settings, offset, trust) != expected)
                throw std::runtime_error("the velkins found differ from those in the mailbox");
        };
    };
    const quint16 clearPort = servers.clear.pop3Address().section(':', 1).toUShort();
    const quint16 tlsPort = servers.tls.pop3Address().section(':', 1).toUShort();
    const QString authorities = servers.trust.authoritiesFile;
    // The bare client gets the library's own window, so both keep the same number of commands in
    // flight and differ in their other work.
    const int window = kPop3Window.commands;
    std::printf("tlsheaders: %d messages, %d repetitions, clear against STLS\n", count,
                repetitions);
    // The order of the sides fixes the indexes used below: 0 and 1 are the library in the clear
    // and over TLS, 2 and 3 the bare client likewise.
    const auto medians = compare(
        repetitions,
        {{"library clear", reading(clear, {})},
         {"library STLS", reading(tls, servers.trust)},
         {"bare clear", [&] { readWithBarePipelinedClient(clearPort, kReader, count, window); }},
         {"bare STLS",
          [&] { readWithBarePipelinedClient(tlsPort, kReader, count, window, authorities); }}});
    if (!medians) return 1;
    const QList<double>& m = *medians;
    // For example, 100 ms in the clear and 120 ms over TLS print 1.20, within the target.
    printRatio("library STLS / library clear (target at most 1.30)", m[1] / m[0]);
    printRatio("bare STLS / bare clear (the servers' own cost of TLS)", m[3] / m[2]);
    // With TLS on both sides of the division, this shows what the library adds over a client that
    // does no parsing.
    printRatio("library STLS / bare STLS", m[1] / m[3]);
    return 0;
}

// Opens a new session for each call, so the timing takes in connecting, any TLS handshake and the
// disconnect as well as the message.
void sendToList(const SmtpSettings& settings, const TlsTrust& trust, const OutgoingMessage& message,
                bool tls) {
    SmtpSession session;
    session.connect(settings, trust);
    // Guards the comparison itself: a session that stayed in the clear would otherwise be timed as
    // the TLS side and give a ratio near 1.
    if (session.secure() != tls) throw std::runtime_error("the session's TLS is not as expected");
    session.send(message, sendingTimeNow(), HeaderLanguage::Other);
    session.disconnect();
}

int runTlsListSendBenchmark(const QStringList& args) {
    int count = 0;
    int repetitions = 0;
    if (!countArguments(args, kDefaultRepetitions, "tlslistsend N [REPETITIONS]", count,
                        repetitions))
        return 2;
    BothServers servers;
    if (!servers.available()) return 1;
    OutgoingMessage message;
    message.sender = {QStringLiteral("Alice"), QStringLiteral("alice@velkin.test")};
    message.subject = QStringLiteral("[T] one velkin for the whole list");
    message.body = {QStringLiteral("Sent with Velkin.")};
    // The recipients carry an address and an empty name. The four mailboxes recur in the list, so
    // 10 recipients still reach only four.
    for (const QString& recipient : listOfRecipients(count))
        message.to << AddressItem{{}, recipient};
    // These settings, like the message, are captured by reference below and must stay in place
    // until compare() returns.
    SmtpSettings clear;
    clear.server = servers.clear.smtpAddress();
    SmtpSettings tls;
    tls.server = servers.tls.smtpAddress();
    std::printf("tlslistsend: %d recipients, %d repetitions, clear against STARTTLS\n", count,
                repetitions);
    // Each side's second lambda is its settle step, and it has to name the server that side sent
    // to; waiting on the other would let a late delivery run into the next timing.
    const auto medians = compare(
        repetitions, {{"library clear", [&] { sendToList(clear, {}, message, false); },
                       [&] { awaitDeliveryAndClear(servers.clear, count); }},
                      {"library STARTTLS", [&] { sendToList(tls, servers.trust, message, true); },
                       [&] { awaitDeliveryAndClear(servers.tls, count); }}});
    if (!medians) return 1;
    printRatio("library STARTTLS / library clear (target at most 1.30)",
               (*medians)[1] / (*medians)[0]);
    return 0;
}

}  // namespace

// The macro turns its first argument into the name typed on the command line, and also into part
// of a variable's name, so it must be a plain identifier.
VELKIN_BENCHMARK(tlsheaders, "tlsheaders N [REPETITIONS]", runTlsHeadersBenchmark);
VELKIN_BENCHMARK(tlslistsend, "tlslistsend N [REPETITIONS]", runTlsListSendBenchmark);
