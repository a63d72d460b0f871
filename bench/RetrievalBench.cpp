#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "bench/BarePop3Client.h"
#include "bench/Benchmarks.h"
#include "core/SafeFile.h"
#include "mail/HeaderReading.h"
#include "receiving/ReceivedEntry.h"
#include "receiving/ReceivedListFile.h"
#include "receiving/ReceivedListModel.h"
#include "receiving/VelkinRetrieval.h"
#include "tests/support/MailServers.h"

// retrieval N: the reception desk's whole retrieval of an N-message mailbox (a third of them
// velkins) into the received list, against a bare client reading the same headers one round
// trip each, and the library's header reading alone; also the longest time the event loop went
// without a turn while the retrieval ran.
// receivedlist N: saving and loading a received list file of N entries.
namespace {

constexpr double kVelkinShare = 1.0 / 3;
constexpr int kDefaultRepetitions = 3;
constexpr double kAllowedRatio = 0.7;
constexpr double kAllowedGapMs = 50;
constexpr double kAllowedListMs = 1000;
constexpr int kTickMs = 5;

// The desk as the window is, minus the drawing: status line, progress text, the list model.
class ListDesk : public RetrievalDesk {
public:
    ReceivedListModel list;
    QString status;
    QString step;
    void setStatus(const QString& text) override { status = text; }
    void setStepText(const QString& text) override { step = text; }
    void addEntries(const QStringList& entries) override { list.addAll(entries); }
    void hideProgress() override {}
    void pump() override { QCoreApplication::processEvents(); }
};

// Records the longest time between two ticks of a short timer: a tick comes late exactly
// when the event loop did not turn. (A zero timer would keep the loop spinning and take the
// processor from the worker it waits for.)
class LoopWatch {
public:
    LoopWatch() {
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(kTickMs);
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            longestMs_ = std::max(longestMs_, clock_.nsecsElapsed() / 1e6);
            clock_.restart();
        });
        clock_.start();
        ticker_.start();
    }
    double longestMs() const { return longestMs_; }

private:
    QTimer ticker_;
    QElapsedTimer clock_;
    double longestMs_ = 0;
};

double millisecondsOf(const std::function<void()>& work) {
    return timingOf(work).wallMs;
}

int runRetrievalBenchmark(const QStringList& args) {
    int count = 0;
    int repetitions = 0;
    if (!countArguments(args, kDefaultRepetitions, "retrieval N [REPETITIONS]", count, repetitions))
        return 2;
    MailServers& servers = MailServers::shared();
    if (!mailServersAvailable(servers)) return 1;
    const QString address = QStringLiteral("alice@velkin.test");
    servers.clearMailbox(address);
    const qsizetype velkins = servers.fillMailbox(address, count, kVelkinShare).size();
    RetrievalRequest request;
    request.settings = {servers.pop3Address(), address, MailServers::password(address)};
    request.localUtcOffsetSeconds = QDateTime::currentDateTime().offsetFromUtc();
    std::printf("retrieval: %d messages (%lld velkins), %d repetitions\n", count, qint64(velkins),
                repetitions);

    const quint16 port = servers.pop3Address().section(':', 1).toUShort();
    QList<double> bare;
    QList<double> reading;
    QList<double> whole;
    QList<double> gaps;
    bool countsRight = true;
    const bool ran = ranThrough([&] {
        for (int run = 1; run <= repetitions; ++run) {
            bare << millisecondsOf([&] { readWithBareClient(port, address, count); });
            int readVelkins = 0;
            reading << millisecondsOf([&] {
                readVelkins = readEveryHeader(request.settings, request.localUtcOffsetSeconds);
            });
            ListDesk desk;
            Pop3Session session;
            double gap = 0;
            whole << millisecondsOf([&] {
                LoopWatch watch;
                retrieveVelkins(session, request, desk);
                gap = watch.longestMs();
            });
            gaps << gap;
            std::printf(
                "run %d: bare sequential client %.0f ms, library header reading %.0f ms, whole "
                "retrieval %.0f ms, longest event-loop gap %.1f ms\n",
                run, bare.last(), reading.last(), whole.last(), gap);
            if (readVelkins != velkins || desk.list.rowCount() != velkins) {
                std::fprintf(stderr, "found %d and %d velkins, %lld expected\n", readVelkins,
                             desk.list.rowCount(), qint64(velkins));
                countsRight = false;
                return;
            }
        }
    });
    if (!ran || !countsRight) return 1;
    const double ratio = median(whole) / median(bare);
    const double longestGap = *std::max_element(gaps.cbegin(), gaps.cend());
    std::printf(
        "median: bare sequential %.0f ms, library reading %.0f ms, whole %.0f ms, whole / bare "
        "%.2f (at most %.1f); longest gap %.1f ms (at most %.0f)\n",
        median(bare), median(reading), median(whole), ratio, kAllowedRatio, longestGap,
        kAllowedGapMs);
    return ratio <= kAllowedRatio && longestGap <= kAllowedGapMs ? 0 : 1;
}

int runReceivedListBenchmark(const QStringList& args) {
    int count = 0;
    int repetitions = 0;
    if (!countArguments(args, kDefaultRepetitions, "receivedlist N [REPETITIONS]", count,
                        repetitions))
        return 2;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Receptionen.ini"));
    ReceivedListModel list;
    QStringList entries;
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
    for (int i = 0; i < count; ++i) {
        entries << makeReceivedEntry(start.addSecs(qint64(i % 5000) * 3600),
                                     QStringLiteral("Sender %1 <s%1@example.com>").arg(i % 977),
                                     QStringLiteral("[T] message number %1").arg(i));
    }
    list.setTexts(entries);
    std::printf("receivedlist: %d entries, %d repetitions\n", count, repetitions);

    QList<double> saves;
    QList<double> loads;
    for (int run = 1; run <= repetitions; ++run) {
        // As at close and at start: every row written as a record, then read back, sorted,
        // and marked seen.
        saves << millisecondsOf([&] { writeFileSafely(path, writeReceivedList(list.rows())); });
        ReceivedListModel loaded;
        QList<ReceivedRow> rows;
        const double read = millisecondsOf([&] {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) rows = readReceivedList(file.readAll());
        });
        const double sort = millisecondsOf([&] { loaded.setRows(std::move(rows)); });
        const double mark = millisecondsOf([&] { loaded.markAllSeen(); });
        loads << read + sort + mark;
        std::printf("run %d: save %.0f ms, load %.0f ms (file %.0f, sorting %.0f, marking %.0f)\n",
                    run, saves.last(), loads.last(), read, sort, mark);
        if (loaded.rowCount() != count) {
            std::fprintf(stderr, "loaded %d entries, %d written\n", loaded.rowCount(), count);
            return 1;
        }
    }
    std::printf("median: save %.0f ms, load %.0f ms (each at most %.0f)\n", median(saves),
                median(loads), kAllowedListMs);
    return median(saves) <= kAllowedListMs && median(loads) <= kAllowedListMs ? 0 : 1;
}

}  // namespace

VELKIN_BENCHMARK(retrieval, "retrieval N [REPETITIONS]", runRetrievalBenchmark);
VELKIN_BENCHMARK(receivedlist, "receivedlist N [REPETITIONS]", runReceivedListBenchmark);
