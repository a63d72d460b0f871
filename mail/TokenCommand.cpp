#include "mail/TokenCommand.h"

#include <QProcess>
#include <algorithm>
#include <chrono>

#include "core/OffThread.h"
#include "mail/MailError.h"

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait for the command looks whether the program is ending.
constexpr int kStopCheckMs = 100;

[[noreturn]] void fail(const QString& program, const QString& what,
                       MailFailure failure = MailFailure::Other) {
    throw MailError(QStringLiteral("The token command %1 %2.").arg(program, what), {}, failure);
}

// Waits for the end within the deadline, looking now and then whether the work was stopped.
bool finishes(QProcess& process, Clock::time_point deadline) {
    const auto stop = currentWorkStop();
    while (Clock::now() < deadline && !(stop && stop->stopped())) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (process.waitForFinished(int(std::clamp<long long>(left, 1, kStopCheckMs)))) return true;
        if (process.state() == QProcess::NotRunning) return true;
    }
    return false;
}

}  // namespace

QString runTokenCommand(const QStringList& programAndArguments, int timeoutMs) {
    if (programAndArguments.isEmpty() || programAndArguments.constFirst().isEmpty())
        throw MailError(QStringLiteral("No token command is set."));
    const QString program = programAndArguments.constFirst();
    QProcess process;
    // What the command says on its error output may hold the token too: it goes nowhere.
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, programAndArguments.mid(1), QIODevice::ReadOnly);
    if (!process.waitForStarted(timeoutMs)) fail(program, QStringLiteral("could not be started"));
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!finishes(process, deadline)) {
        process.kill();
        process.waitForFinished(1'000);
        fail(program, QStringLiteral("did not finish within %1 s").arg(timeoutMs / 1000.0),
             MailFailure::TimedOut);
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        fail(program, QStringLiteral("failed (exit status %1)").arg(process.exitCode()));
    const QByteArray output = process.readAllStandardOutput();
    const QString token = QString::fromUtf8(output.split('\n').constFirst()).trimmed();
    if (token.isEmpty()) fail(program, QStringLiteral("printed no token"));
    return token;
}
