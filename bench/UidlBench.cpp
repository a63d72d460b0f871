#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include "bench/BarePop3Client.h"
#include "bench/Benchmarks.h"
#include "bench/LoopbackMailbox.h"
#include "core/AppInfo.h"
#include "mail/ServerAddress.h"
#include "receiving/AccountSeenIds.h"
#include "receiving/VelkinRetrieval.h"

// uidl N[,N...] [REPETITIONS]: for each mailbox size N, served from memory on loopback with no
// added latency, the retrieval as `velkin fetch` runs it (the ids file read, the POP3 dialogue,
// the ids file written) next to the bare client that reads every header one round trip at a
// time, in the same run: the retrieval without ids (every header, as before unique ids), the
// first retrieval with ids (none met yet), and polls finding 0, 10 and 1,000 new messages. Each
// run checks the headers the server served and the velkins found; the exit status says whether
// they were right, never whether a time was met.
namespace {

constexpr int kDefaultRepetitions = 5;
const QList<int> kNewCounts = {0, 10, 1000};
const QString kUser = QStringLiteral("alice@velkin.test");

// The speed wanted at 10,000 messages, as ratios to the bare client.
constexpr int kTargetSize = 10'000;
constexpr double kUnchangedTarget = 0.05;
constexpr double kTenNewTarget = 0.07;

// Counts the velkins a retrieval hands over, as the command line's desk keeps them.
class CountingDesk : public RetrievalDesk {
public:
    int velkins = 0;
    void setStatus(const QString&) override {}
    void setStepText(const QString&) override {}
    void addEntries(const QStringList& entries) override { velkins += int(entries.size()); }
    void hideProgress() override {}
    void pump() override {}
};

int velkinsAmong(int first, int last) {
    int velkins = 0;
    for (int n = first; n <= last; ++n) velkins += LoopbackMailbox::isVelkin(n) ? 1 : 0;
    return velkins;
}

// One way of reading the mailbox: what it costs and what it must find.
struct Contender {
    QString name;
    std::function<void()> prepare;  // untimed, before each run
    std::function<int()> run;       // gives the velkins found (-1: not counted)
    int headers = 0;                // TOP commands the server must answer
    int velkins = -1;
    bool keepsIds = false;     // the ids file must hold every message's id afterwards
    QList<double> ms = {};     // wall time of each run
    QList<double> cpuMs = {};  // processor time of this process (its server thread included)
};

class SizeRun {
public:
    SizeRun(int count) : mailbox_(count), count_(count) {
        settings_ = {QStringLiteral("127.0.0.1:%1").arg(mailbox_.port()), kUser,
                     QStringLiteral("secret")};
        account_ = {serverEndpoint(settings_.server, MailProtocol::Pop3), kUser};
        idsPath_ = QDir(folder_.path()).filePath(appinfo::kSeenIdsFileName);
        offset_ = QDateTime::currentDateTime().offsetFromUtc();
    }

    QList<Contender> contenders() {
        const int all = velkinsAmong(1, count_);
        QList<Contender> list = {
            {QStringLiteral("bare sequential client, every header"), [] {},
             [this] {
                 readWithBareClient(mailbox_.port(), kUser, count_);
                 return -1;
             },
             count_},
            {QStringLiteral("retrieval without ids, every header"), [] {},
             [this] { return retrieve(false); }, count_, all},
            {QStringLiteral("first retrieval with ids, none met"),
             [this] { QFile::remove(idsPath_); }, [this] { return retrieve(true); }, count_, all,
             true},
        };
        for (const int fresh : kNewCounts) {
            if (fresh > count_) continue;
            list.append({QStringLiteral("poll, %1 new").arg(fresh),
                         [this, fresh] { keepIdsUpTo(count_ - fresh); },
                         [this] { return retrieve(true); }, fresh,
                         velkinsAmong(count_ - fresh + 1, count_), true});
        }
        return list;
    }

    // Fails unless the server answered `headers` TOP commands and, after a retrieval with ids,
    // the ids file holds every message's id.
    void check(const Contender& contender, int velkins) {
        const int served = mailbox_.takeHeadersServed();
        if (served != contender.headers || velkins != contender.velkins)
            throw std::runtime_error(QStringLiteral("%1: %2 headers served and %3 velkins found, "
                                                    "%4 and %5 expected")
                                         .arg(contender.name)
                                         .arg(served)
                                         .arg(velkins)
                                         .arg(contender.headers)
                                         .arg(contender.velkins)
                                         .toStdString());
        if (!contender.keepsIds) return;
        const qsizetype kept = loadSeenIds(idsPath_, {}).accounts.value(account_).size();
        if (kept != count_)
            throw std::runtime_error(QStringLiteral("%1: %2 ids kept, %3 expected")
                                         .arg(contender.name)
                                         .arg(kept)
                                         .arg(count_)
                                         .toStdString());
    }

private:
    int retrieve(bool withIds) {
        RetrievalRequest request;
        request.settings = settings_;
        request.localUtcOffsetSeconds = offset_;
        QString notKept;
        if (withIds) {
            const AccountSeenIds seen =
                seenIdsOfAccount(idsPath_, account_, QStringLiteral("bench"),
                                 [&notKept](const QString& failure) { notKept = failure; });
            if (!seen.notice.isNull()) throw std::runtime_error(seen.notice.toStdString());
            request.knownIds = seen.known;
        }
        CountingDesk desk;
        Pop3Session session;
        retrieveVelkins(session, request, desk);
        if (!notKept.isNull()) throw std::runtime_error(notKept.toStdString());
        return desk.velkins;
    }

    // The ids file as a retrieval of the mailbox's first `met` messages left it.
    void keepIdsUpTo(int met) {
        QSet<QByteArray> ids;
        for (int n = 1; n <= met; ++n) ids.insert(LoopbackMailbox::idOf(n));
        if (const QString failure = saveSeenIds(idsPath_, {{account_, ids}}); !failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
    }

    LoopbackMailbox mailbox_;
    int count_;
    QTemporaryDir folder_;
    Pop3Settings settings_;
    Pop3Account account_;
    QString idsPath_;
    int offset_ = 0;
};

QList<int> sizesOf(const QString& text) {
    QList<int> sizes;
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool valid = false;
        const int size = part.toInt(&valid);
        if (!valid || size < 1) return {};
        sizes << size;
    }
    return sizes;
}

// Prints the size's table; gives the median of each contender.
QList<double> report(int count, int repetitions, const QList<Contender>& contenders) {
    std::printf(
        "\n%d messages (%d velkins), %d repetitions; wall time in ms, and processor "
        "time of the client and server\n",
        count, velkinsAmong(1, count), repetitions);
    std::printf("  %-40s %9s %9s %9s %8s %9s\n", "", "median", "min", "max", "/ bare", "cpu");
    QList<double> medians;
    for (const Contender& contender : contenders) medians << median(contender.ms);
    for (qsizetype i = 0; i < contenders.size(); ++i) {
        const QList<double>& ms = contenders[i].ms;
        std::printf("  %-40s %9.1f %9.1f %9.1f %8.3f %9.1f\n", qPrintable(contenders[i].name),
                    medians[i], *std::min_element(ms.cbegin(), ms.cend()),
                    *std::max_element(ms.cbegin(), ms.cend()), medians[i] / medians[0],
                    median(contenders[i].cpuMs));
    }
    return medians;
}

void reportTargets(const QList<Contender>& contenders, const QList<double>& medians) {
    const auto ratioOf = [&](const QString& name) {
        for (qsizetype i = 0; i < contenders.size(); ++i)
            if (contenders[i].name == name) return medians[i] / medians[0];
        return -1.0;
    };
    const struct {
        const char* what;
        QString row;
        double target;
    } targets[] = {
        {"poll of the unchanged mailbox", QStringLiteral("poll, 0 new"), kUnchangedTarget},
        {"poll with 10 new", QStringLiteral("poll, 10 new"), kTenNewTarget},
    };
    std::printf("targets at %d messages, ratio to the bare client:\n", kTargetSize);
    for (const auto& target : targets) {
        const double ratio = ratioOf(target.row);
        std::printf("  %-32s %.3f (at most %.2f): %s\n", target.what, ratio, target.target,
                    ratio <= target.target ? "met" : "missed");
    }
    // The first retrieval is to be no slower than the program before ids, which this build no
    // longer holds: the cost of the ids is told, for a comparison with a run of that program.
    std::printf("  first retrieval with ids: %+.1f %% over the retrieval without ids\n",
                100 * (ratioOf(QStringLiteral("first retrieval with ids, none met")) /
                           ratioOf(QStringLiteral("retrieval without ids, every header")) -
                       1));
}

int runUidlBenchmark(const QStringList& args) {
    const QList<int> sizes = sizesOf(args.value(0));
    bool valid = args.size() < 2;
    const int repetitions = valid ? kDefaultRepetitions : args[1].toInt(&valid);
    if (sizes.isEmpty() || !valid || repetitions < 1 || args.size() > 2) {
        std::fprintf(stderr, "usage: velkin_bench uidl N[,N...] [REPETITIONS]\n");
        return 2;
    }
    std::printf(
        "uidl: POP3 mailboxes served from memory on loopback by a thread of this process\n");
    const bool ran = ranThrough([&] {
        for (const int count : sizes) {
            SizeRun size(count);
            QList<Contender> contenders = size.contenders();
            for (int run = 0; run < repetitions; ++run) {
                // The order turns each run, so a warming cache favours none.
                for (qsizetype turn = 0; turn < contenders.size(); ++turn) {
                    Contender& contender = contenders[(run + turn) % contenders.size()];
                    contender.prepare();
                    int velkins = 0;
                    const Timing timing = timingOf([&] { velkins = contender.run(); });
                    contender.ms << timing.wallMs;
                    contender.cpuMs << timing.cpuMs;
                    size.check(contender, velkins);
                }
            }
            const QList<double> medians = report(count, repetitions, contenders);
            if (count == kTargetSize) reportTargets(contenders, medians);
        }
    });
    return ran ? 0 : 1;
}

}  // namespace

VELKIN_BENCHMARK(uidl, "uidl N[,N...] [REPETITIONS]", runUidlBenchmark);
