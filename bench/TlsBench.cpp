#include <QDateTime>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include "bench/Benchmarks.h"
#include "mail/Pop3Session.h"
#include "mail/SmtpSession.h"
#include "tests/support/MailServers.h"
#include "tests/support/TestCertificates.h"

// tlsheaders N and tlslistsend N: the same work through the library in the clear and upgraded
// to TLS (STLS, STARTTLS), in the same run; TLS should cost at most 1.3 times the clear.
namespace {

constexpr int kDefaultRepetitions = 5;
constexpr double kVelkinShare = 0.1;
const QString kReader = QStringLiteral("dave@velkin.test");
const QStringList kMailboxes = {"alice@velkin.test", "bob@velkin.test", "carol@velkin.test",
                                "dave@velkin.test"};

// The clear servers and the TLS ones, both running, and a trust that accepts the latter.
struct BothServers {
    MailServers& clear = MailServers::shared();
    MailServers& tls = MailServers::sharedTls();
    TlsTrust trust;

    bool available() {
        if (!mailServersAvailable(clear) || !mailServersAvailable(tls)) return false;
        trust.authoritiesFile = TestCertificates::shared().authorityFile();
        return true;
    }
};

// Runs both sides `repetitions` times, taking turns at going first so a warming cache favours
// neither, and prints each run and the medians. Work that went wrong throws.
int compare(int repetitions, const std::function<void()>& clearWork,
            const std::function<void()>& tlsWork) {
    QList<double> clearWall, clearCpu, tlsWall, tlsCpu;
    try {
        for (int run = 1; run <= repetitions; ++run) {
            Timing clear;
            Timing tls;
            if (run % 2) {
                clear = timingOf(clearWork);
                tls = timingOf(tlsWork);
            } else {
                tls = timingOf(tlsWork);
                clear = timingOf(clearWork);
            }
            clearWall << clear.wallMs;
            clearCpu << clear.cpuMs;
            tlsWall << tls.wallMs;
            tlsCpu << tls.cpuMs;
            std::printf("run %d: clear %.0f ms (cpu %.0f ms), TLS %.0f ms (cpu %.0f ms)\n", run,
                        clear.wallMs, clear.cpuMs, tls.wallMs, tls.cpuMs);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::printf(
        "median: clear %.0f ms (cpu %.0f ms), TLS %.0f ms (cpu %.0f ms), ratio %.2f (target at "
        "most 1.30)\n",
        median(clearWall), median(clearCpu), median(tlsWall), median(tlsCpu),
        median(tlsWall) / median(clearWall));
    return 0;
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
        expected = side->fillMailbox(kReader, count, kVelkinShare).size();
    }
    const Pop3Settings clear{servers.clear.pop3Address(), kReader, password};
    const Pop3Settings tls{servers.tls.pop3Address(), kReader, password};
    const int offset = QDateTime::currentDateTime().offsetFromUtc();
    const auto reading = [&](const Pop3Settings& settings, const TlsTrust& trust) {
        return [&, settings, trust] {
            if (readEveryHeader(settings, offset, trust) != expected)
                throw std::runtime_error("the velkins found differ from those in the mailbox");
        };
    };
    std::printf("tlsheaders: %d messages, %d repetitions, clear against STLS\n", count,
                repetitions);
    return compare(repetitions, reading(clear, {}), reading(tls, servers.trust));
}

void sendToList(const SmtpSettings& settings, const TlsTrust& trust, const OutgoingMessage& message,
                bool tls) {
    SmtpSession session;
    session.connect(settings, trust);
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
    message.sender = {QStringLiteral("Alice"), kMailboxes.first()};
    message.subject = QStringLiteral("[T] one velkin for the whole list");
    message.body = {QStringLiteral("Sent with Velkin.")};
    // The server delivers each mailbox once, however often the list names it.
    for (int i = 0; i < count; ++i) message.to << AddressItem{{}, kMailboxes[i % 4]};
    SmtpSettings clear;
    clear.server = servers.clear.smtpAddress();
    SmtpSettings tls;
    tls.server = servers.tls.smtpAddress();
    std::printf("tlslistsend: %d recipients, %d repetitions, clear against STARTTLS\n", count,
                repetitions);
    return compare(
        repetitions, [&] { sendToList(clear, {}, message, false); },
        [&] { sendToList(tls, servers.trust, message, true); });
}

}  // namespace

VELKIN_BENCHMARK(tlsheaders, "tlsheaders N [REPETITIONS]", runTlsHeadersBenchmark);
VELKIN_BENCHMARK(tlslistsend, "tlslistsend N [REPETITIONS]", runTlsListSendBenchmark);
