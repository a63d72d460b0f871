#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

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

// One way of doing the work, timed.
struct Side {
    const char* name;
    std::function<void()> work;
    QList<double> wallMs = {};
    QList<double> cpuMs = {};
};

// Runs every side `repetitions` times, each run in another order so a warming cache favours
// none, and prints each run, the medians and the ratio of the second side to the first (the
// target) and of every further side to the second. Work that went wrong throws.
int compare(int repetitions, QList<Side> sides) {
    try {
        for (int run = 1; run <= repetitions; ++run) {
            std::printf("run %d:", run);
            for (qsizetype i = 0; i < sides.size(); ++i) {
                Side& side = sides[(i + run) % sides.size()];
                const Timing timing = timingOf(side.work);
                side.wallMs << timing.wallMs;
                side.cpuMs << timing.cpuMs;
                std::printf(" %s %.0f ms (cpu %.0f ms)", side.name, timing.wallMs, timing.cpuMs);
            }
            std::printf("\n");
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::printf("median:");
    for (const Side& side : sides)
        std::printf(" %s %.0f ms (cpu %.0f ms)", side.name, median(side.wallMs),
                    median(side.cpuMs));
    std::printf("\nratio %s / %s %.2f (target at most 1.30)\n", sides[1].name, sides[0].name,
                median(sides[1].wallMs) / median(sides[0].wallMs));
    for (qsizetype i = 2; i < sides.size(); ++i)
        std::printf("ratio %s / %s %.2f\n", sides[1].name, sides[i].name,
                    median(sides[1].wallMs) / median(sides[i].wallMs));
    return 0;
}

// The baseline over TLS: a plain socket upgraded by STLS through OpenSSL, one TOP per round
// trip, each answer read to its "." line, nothing parsed.
class BareTlsPop3Client {
public:
    BareTlsPop3Client(quint16 port, const QString& authorities) : fd_(loopbackSocket(port)) {
        expectOk();
        command("STLS");
        context_ = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(context_, authorities.toLocal8Bit().constData(), nullptr);
        SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_read_ahead(context_, 1);
        tls_ = SSL_new(context_);
        SSL_set_fd(tls_, fd_);
        if (SSL_connect(tls_) != 1) throw std::runtime_error("bare TLS client: handshake failed");
    }
    ~BareTlsPop3Client() {
        SSL_free(tls_);
        SSL_CTX_free(context_);
        ::close(fd_);
    }

    void command(const QByteArray& line) {
        const QByteArray bytes = line + "\r\n";
        const int sent = tls_ ? SSL_write(tls_, bytes.constData(), int(bytes.size()))
                              : int(::send(fd_, bytes.constData(), bytes.size(), 0));
        if (sent != bytes.size()) throw std::runtime_error("bare TLS client: send failed");
        expectOk();
    }
    void top(int n) {
        command("TOP " + QByteArray::number(n) + " 0");
        while (readLine() != ".") {
        }
    }

private:
    void expectOk() {
        const QByteArray line = readLine();
        if (!line.startsWith("+OK"))
            throw std::runtime_error("bare TLS client: " + line.toStdString());
    }
    QByteArray readLine() {
        for (;;) {
            const qsizetype end = buffer_.indexOf('\n', start_);
            if (end >= 0) {
                QByteArray line = buffer_.mid(start_, end - start_);
                start_ = end + 1;
                return line.endsWith('\r') ? line.chopped(1) : line;
            }
            buffer_.remove(0, start_);
            start_ = 0;
            char chunk[16 * 1024];
            const int got = tls_ ? SSL_read(tls_, chunk, sizeof chunk)
                                 : int(::recv(fd_, chunk, sizeof chunk, 0));
            if (got <= 0) throw std::runtime_error("bare TLS client: connection closed");
            buffer_.append(chunk, got);
        }
    }

    int fd_;
    SSL_CTX* context_ = nullptr;
    SSL* tls_ = nullptr;
    QByteArray buffer_;
    qsizetype start_ = 0;
};

void readWithBareTlsClient(quint16 port, const QString& authorities, int count) {
    BareTlsPop3Client client(port, authorities);
    client.command("USER " + kReader.toUtf8());
    client.command("PASS " + MailServers::password(kReader).toUtf8());
    client.command("STAT");
    for (int n = 1; n <= count; ++n) client.top(n);
    client.command("QUIT");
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
    const quint16 tlsPort = servers.tls.pop3Address().section(':', 1).toUShort();
    std::printf("tlsheaders: %d messages, %d repetitions, clear against STLS\n", count,
                repetitions);
    return compare(repetitions, {{"clear", reading(clear, {})},
                                 {"STLS", reading(tls, servers.trust)},
                                 {"bare STLS client", [&] {
                                      readWithBareTlsClient(tlsPort, servers.trust.authoritiesFile,
                                                            count);
                                  }}});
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
    return compare(repetitions,
                   {{"clear", [&] { sendToList(clear, {}, message, false); }},
                    {"STARTTLS", [&] { sendToList(tls, servers.trust, message, true); }}});
}

}  // namespace

VELKIN_BENCHMARK(tlsheaders, "tlsheaders N [REPETITIONS]", runTlsHeadersBenchmark);
VELKIN_BENCHMARK(tlslistsend, "tlslistsend N [REPETITIONS]", runTlsListSendBenchmark);
