/*
 * Times one message sent to many recipients, through the composer's own transmission and through a
 * minimal SMTP client. Both take the same values: the composer gets them raw, the bare client as a
 * message and text lines built beforehand. After each send the benchmark waits for delivery and
 * empties the mailboxes, outside the timing, so every send starts from the same state. Any failure
 * is thrown up to the benchmark function, which prints it and returns 1.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "bench/Benchmarks.h"
#include "sending/VelkinTransmission.h"
#include "tests/support/MailServers.h"

// listsend N: the composer's send to a list of N recipients (one message, one connection),
// next to a bare SMTP client sending the same text one command per round trip; where the
// server offers pipelining the composer's send of 1,000 should take at most 0.9 times the bare
// client's time.
namespace {

constexpr int kDefaultRepetitions = 5;

// The baseline: a plain socket, one command per round trip, the data and its end in one write.
class BareSmtpClient {
public:
    // The server speaks first in SMTP, so its 220 greeting must be read before any command;
    // otherwise it would be taken for the answer to the first one.
    explicit BareSmtpClient(quint16 port) : fd_(loopbackSocket(port)) { expect(220); }
    ~BareSmtpClient() { ::close(fd_); }

    // Waits for the reply before returning, which is what costs this client a round trip for each
    // command.
    void command(const QByteArray& line, int code) {
        send(line + "\r\n");
        expect(code);
    }
    void send(const QByteArray& bytes) {
        // A partial write counts as a failure; the rest is not sent again.
        if (::send(fd_, bytes.constData(), bytes.size(), 0) != bytes.size())
            throw std::runtime_error("bare client: send failed");
    }

private:
    // Reads one whole reply, which may span lines: "250-SIZE" has a hyphen after the code and goes
    // on, "250 HELP" ends it. Only the last line's code is compared, and that line becomes the
    // error text.
    void expect(int code) {
        QByteArray line;
        do {
            line = readLine();
        } while (line.size() > 3 && line[3] == '-');
        if (line.left(3).toInt() != code)
            throw std::runtime_error("bare client: " + line.toStdString());
    }
    // Gives the next line without its line end. Bytes past it stay in received_ for the next call,
    // since one recv() may bring several lines or only part of one.
    QByteArray readLine() {
        for (;;) {
            const qsizetype end = received_.indexOf('\n');
            if (end >= 0) {
                QByteArray line =
                    received_.left(end > 0 && received_[end - 1] == '\r' ? end - 1 : end);
                received_.remove(0, end + 1);
                return line;
            }
            char chunk[4096];
            const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
            if (got <= 0) throw std::runtime_error("bare client: connection closed");
            received_.append(chunk, got);
        }
    }

    int fd_;
    QByteArray received_;
};

// A whole session on a fresh connection, so connecting is part of the time, as it is for the
// composer.
void sendWithBareClient(quint16 port, const OutgoingMessage& message,
                        const QList<QByteArray>& text) {
    BareSmtpClient client(port);
    client.command("ehlo bench", 250);
    client.command("Rset", 250);
    client.command("Mail from:<" + message.sender.address.toUtf8() + '>', 250);
    for (const AddressItem& item : message.to)
        client.command("RCPT to:<" + item.address.toUtf8() + '>', 250);
    client.command("Data", 354);
    QByteArray data;
    // A line that starts with a dot gets a second one (".a" goes out as "..a"), or a lone dot in
    // the text would end the message early.
    for (const QByteArray& line : text) data += (line.startsWith('.') ? "." : "") + line + "\r\n";
    // Each line already ends in CRLF and command() adds another after the dot, which makes the
    // closing CRLF, dot, CRLF.
    client.command(data + '.', 250);
    // The answer to Quit is not awaited; the destructor closes the socket next.
    client.send("Quit\r\n");
}

int runListSendBenchmark(const QStringList& args) {
    int count = 0;
    int repetitions = 0;
    if (!countArguments(args, kDefaultRepetitions, "listsend N [REPETITIONS]", count, repetitions))
        return 2;
    MailServers& servers = MailServers::shared();
    if (!mailServersAvailable(servers)) return 1;
    SendValues values;
    values.text = QStringLiteral("one velkin for the whole list");
    values.senderAddress = QStringLiteral("alice@velkin.test");
    values.senderName = QStringLiteral("Alice");
    values.charset = QStringLiteral("ISO-8859-1");
    values.smtpServer = servers.smtpAddress();
    values.recipients = listOfRecipients(count);
    const OutgoingMessage message = velkinMessage(values, SendKind::List);
    // Built once, outside the timing, so the bare client's figure holds no cost of composing or
    // encoding.
    const QList<QByteArray> text = messageText(message, sendingTimeNow(), HeaderLanguage::Other);
    const quint16 port = servers.smtpAddress().section(':', 1).toUShort();
    std::printf("listsend: %d recipients, %d repetitions\n", count, repetitions);

    QList<double> composerWall, composerCpu, bareWall, bareCpu;
    try {
        // Four recipients taken in turn name each of the four mailboxes once, so this empties them
        // all before the first send.
        for (const QString& mailbox : listOfRecipients(4)) servers.clearMailbox(mailbox);
        const auto sendThroughComposer = [&] {
            TransmissionOutcome outcome;
            const Timing timing = timingOf([&] {
                outcome = transmitVelkin(SendKind::List, values, false, {}, SendEnvironment{});
            });
            // A failed transmission is reported in the outcome, so it is turned into an exception
            // here; waiting for a delivery that never comes would follow otherwise.
            if (outcome.failure)
                throw std::runtime_error("composer send failed: " +
                                         outcome.failure->text().toStdString());
            awaitDeliveryAndClear(servers, count);
            return timing;
        };
        const auto sendThroughBareClient = [&] {
            const Timing timing = timingOf([&] { sendWithBareClient(port, message, text); });
            awaitDeliveryAndClear(servers, count);
            return timing;
        };
        for (int run = 1; run <= repetitions; ++run) {
            // Each goes first in every other run, so neither always meets a server just woken.
            Timing composer, bare;
            // Odd runs start with the composer, even runs with the bare client; of five runs the
            // composer leads three.
            if (run % 2) {
                composer = sendThroughComposer();
                bare = sendThroughBareClient();
            } else {
                bare = sendThroughBareClient();
                composer = sendThroughComposer();
            }
            composerWall << composer.wallMs;
            composerCpu << composer.cpuMs;
            bareWall << bare.wallMs;
            bareCpu << bare.cpuMs;
            std::printf(
                "run %d: composer %.0f ms (cpu %.0f ms), bare client %.0f ms (cpu %.0f ms)\n", run,
                composer.wallMs, composer.cpuMs, bare.wallMs, bare.cpuMs);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    // The ratio is that of the two medians, not the median of each run's ratio: 90 ms against 100
    // ms prints 0.90.
    std::printf("median wall: composer %.0f ms, bare client %.0f ms, ratio %.2f\n",
                median(composerWall), median(bareWall), median(composerWall) / median(bareWall));
    std::printf("median cpu: composer %.1f ms, bare client %.1f ms\n", median(composerCpu),
                median(bareCpu));
    return 0;
}

}  // namespace

VELKIN_BENCHMARK(listsend, "listsend N [REPETITIONS]", runListSendBenchmark);
