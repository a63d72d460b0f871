/*
 * Checks that TerminationSignals turns process signals into Qt signals, in order, and puts the
 * former handler back when destroyed.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <csignal>

#include "core/TerminationSignals.h"

namespace {

// Does nothing, but its address can be recognised once the watcher is gone.
void ignoreSignal(int) {}

using Handler = void (*)(int);

Handler currentHandler(int number) {
    // With a null new action, sigaction() only reports the current one.
    struct sigaction action = {};
    sigaction(number, nullptr, &action);
    return action.sa_handler;
}

TEST(TerminationSignals, EachSignalBecomesOneRequestAndTheOldHandlingComesBack) {
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        const Handler before = std::signal(number, ignoreSignal);
        {
            // The inner block destroys the watcher before the handler is checked.
            TerminationSignals watcher;
            QSignalSpy requests(&watcher, &TerminationSignals::terminationRequested);
            ASSERT_EQ(std::raise(number), 0);
            ASSERT_TRUE(requests.wait(5000));
            ASSERT_EQ(requests.count(), 1);
            EXPECT_EQ(requests.at(0).at(0).toInt(), number);
        }
        EXPECT_EQ(currentHandler(number), &ignoreSignal);
        std::signal(number, before);
    }
}

TEST(TerminationSignals, TwoSignalsBeforeTheLoopRunsAreTwoRequests) {
    TerminationSignals watcher;
    QSignalSpy requests(&watcher, &TerminationSignals::terminationRequested);
    ASSERT_EQ(std::raise(SIGTERM), 0);
    ASSERT_EQ(std::raise(SIGHUP), 0);
    // Waits for the count, since a single wait() could return after the first request.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.count() == 2; }, 5000));
    EXPECT_EQ(requests.at(0).at(0).toInt(), SIGTERM);
    EXPECT_EQ(requests.at(1).at(0).toInt(), SIGHUP);
}

}  // namespace
