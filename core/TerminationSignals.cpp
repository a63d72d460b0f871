/*
 * Turns termination signals into a Qt signal on the event loop. The handler writes the signal's
 * number into a socket pair, whose other end wakes a notifier that has readSignal emit it. The
 * descriptors and former handlers are globals, so one such object may exist at a time.
 */
#include "core/TerminationSignals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <csignal>

namespace {

constexpr std::array kSignals = {SIGTERM, SIGINT, SIGHUP};

// A signal handler may only write to a descriptor: the number goes down this socket pair and is
// read back by the event loop.
int pipeEnds[2] = {-1, -1};
struct sigaction previous[kSignals.size()];

void onSignal(int number) {
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[0], &byte, 1);
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // On failure notifier_ stays null and no handler is installed, which the destructor relies on.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeEnds) != 0) return;
    notifier_ = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Installed last, once a written byte has somewhere to go.
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &previous[i]);
}

TerminationSignals::~TerminationSignals() {
    if (!notifier_) return;
    // Former handlers return before the descriptors close, so onSignal is no longer called for
    // them.
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &previous[i], nullptr);
    delete notifier_;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void TerminationSignals::readSignal() {
    unsigned char byte = 0;
    // Takes one byte per activation; further ones activate the notifier again.
    if (::read(pipeEnds[1], &byte, 1) == 1) emit terminationRequested(byte);
}
