#include <gtest/gtest.h>

#include <QTest>

#include "reception/PeriodSpin.h"

namespace {

// What the user types over the whole field, then Enter: every text is taken while typed and
// settled at the end.
TEST(PeriodSpin, TypedTextIsBroughtIntoRangeOrReverted) {
    const struct {
        const char* typed;
        int value;
    } cases[] = {
        {"12", 12}, {"45", 30}, {"-5", 0}, {"+4", 4},           {"", 0},
        {"-", 7},   {"abc", 7}, {"x3", 7}, {"99999999999", 30},
    };
    PeriodSpin spin;
    spin.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        spin.setValue(7);
        QTest::keyClick(&spin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&spin, Qt::Key_Delete);
        QTest::keyClicks(&spin, QString::fromLatin1(c.typed));
        EXPECT_EQ(spin.text(), QString::fromLatin1(c.typed));
        QTest::keyClick(&spin, Qt::Key_Return);
        EXPECT_EQ(spin.value(), c.value);
        EXPECT_EQ(spin.text(), QString::number(c.value));
    }
}

}  // namespace
