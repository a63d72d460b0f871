/*
 * Pins down how lenient the address test and the settings check are.
 */
#include <gtest/gtest.h>

#include "sending/SendingRules.h"

// "bob@velkin@" passes because text follows its first at sign; in "bob@" nothing does.
TEST(AddressTest, FirstAtSignMustNotEndTheText) {
    const struct {
        const char* address;
        bool passes;
    } cases[] = {
        {"bob@velkin.test", true},
        {"@velkin", true},
        {"bob@velkin@", true},
        {"bob@", false},
        {"@", false},
        {"bob", false},
        {"", false},
        {" @ ", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(addressTestPasses(QString::fromUtf8(c.address)), c.passes) << c.address;
}

// One empty field is enough to fail, whichever it is.
TEST(SettingsComplete, BlanksCountAsFilled) {
    EXPECT_TRUE(settingsComplete(QStringLiteral(" "), QStringLiteral(" ")));
    EXPECT_FALSE(settingsComplete(QString(), QStringLiteral("smtp")));
    EXPECT_FALSE(settingsComplete(QStringLiteral("a@b"), QString()));
}
