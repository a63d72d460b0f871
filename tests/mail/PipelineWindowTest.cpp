/*
 * Drives PipelineWindow without a socket to pin when a command may join those still waiting for an
 * answer. admit() either adds the command to the window and its line to the caller's batch, or
 * refuses it and leaves both alone; takeOldest() frees room in first-in, first-out order.
 */
#include <gtest/gtest.h>

#include "mail/PipelineWindow.h"

TEST(PipelineWindow, AdmitsCommandsWithinItsCountAndBytes) {
    struct Case {
        const char* name;
        WindowLimits limits;
        QList<QByteArray> lines;
        int admitted;
    };
    const QByteArray top = "TOP 1 0";  // 9 bytes with its CR LF
    // Each line counts with its CR LF: three of 9 bytes fill 27 of the allowed 30, and a fourth
    // would need 36.
    const Case cases[] = {
        {"the count bounds short commands", {4, 1000}, {top, top, top, top, top}, 4},
        {"the bytes bound long ones", {100, 30}, {top, top, top, top}, 3},
        {"a command exactly filling the bytes", {100, 18}, {top, top, top}, 2},
        {"an empty window takes one command longer than its bytes",
         {100, 10},
         {QByteArray(50, 'x'), top},
         1},
    };
    for (const Case& c : cases) {
        PipelineWindow<int> window(c.limits);
        QList<QByteArray> batch;
        int admitted = 0;
        for (const QByteArray& line : c.lines) admitted += window.admit(admitted, line, batch);
        EXPECT_EQ(admitted, c.admitted) << c.name;
        EXPECT_EQ(batch, c.lines.mid(0, c.admitted)) << c.name;
        EXPECT_EQ(window.size(), c.admitted) << c.name;
    }
}

TEST(PipelineWindow, AnswersFreeRoomOldestFirstAndRefillsFromHalfEmpty) {
    PipelineWindow<int> window({4, 1000});
    QList<QByteArray> batch;
    for (int i = 1; i <= 4; ++i) window.admit(i, "RCPT to:<a@b>", batch);
    EXPECT_FALSE(window.admit(5, "RCPT to:<a@b>", batch));
    EXPECT_FALSE(window.wantsMore());
    EXPECT_EQ(window.takeOldest(), 1);
    EXPECT_FALSE(window.wantsMore());
    EXPECT_EQ(window.takeOldest(), 2);
    EXPECT_TRUE(window.wantsMore());
    EXPECT_TRUE(window.admit(5, "RCPT to:<a@b>", batch));
    // 13 characters plus CR LF make 15 bytes a command; 3, 4 and 5 are waiting here.
    EXPECT_EQ(window.bytes(), 3 * 15);
    EXPECT_EQ(window.takeOldest(), 3);
    EXPECT_EQ(window.takeOldest(), 4);
    EXPECT_EQ(window.takeOldest(), 5);
    EXPECT_TRUE(window.isEmpty());
    EXPECT_EQ(window.bytes(), 0);
}
