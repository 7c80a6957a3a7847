// Page stamps and users: the text form, comparison and advancing a stamp.
#include "glue/StateTag.h"

#include <gtest/gtest.h>

#include <ctime>

#include "glue/User.h"

namespace {

using Glue::StateTag;

// Each half is read up to its first character that is no digit, and only the first underscore
// splits: "  +8x_ 9y_3" gives 8 and 9, and the "_3" is dropped. Numbers outside 32 bits stop at
// the nearest limit. The counter is shown unsigned, so -1 appears as 4294967295, while Matches
// parses the posted text again and compares the numbers.
TEST(StateTagTest, TextReadsSecondsBeforeAndCounterAfterTheFirstUnderscore) {
    struct Case {
        const char* text;
        int seconds;
        int counter;
        const char* shown;
    };
    const Case cases[] = {
        {"42_7", 42, 7, "42_7"},
        {"0_0", 0, 0, "0_0"},
        {"abc", 0, 0, "0_0"},
        {"", 0, 0, "0_0"},
        {"12_", 12, 0, "12_0"},
        {"_5", 0, 5, "0_5"},
        {"42", 42, 42, "42_42"},
        {"  +8x_ 9y_3", 8, 9, "8_9"},
        {"-3_4", -3, 4, "-3_4"},
        {"99999999999_1", 2147483647, 1, "2147483647_1"},
        {"-99999999999_99999999999", -2147483647 - 1, 2147483647, "-2147483648_2147483647"},
        {"1_-1", 1, -1, "1_4294967295"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const StateTag tag(c.text, true);
        EXPECT_TRUE(tag.IsValid());
        EXPECT_TRUE(tag.GetFlag());
        EXPECT_EQ(tag.GetSeconds(), c.seconds);
        EXPECT_EQ(tag.GetCounter(), c.counter);
        EXPECT_EQ(tag.ToString(), c.shown);
        EXPECT_TRUE(tag.Matches(c.text));
    }
}

// Matches always parses with the flag set, so a stamp whose flag is off can match only because the
// flag is left out of the comparison.
TEST(StateTagTest, EqualityIgnoresTheFlag) {
    EXPECT_EQ(StateTag("42_7", true), StateTag("42_7", false));
    EXPECT_FALSE(StateTag("42_7", true) == StateTag("42_8", true));
    EXPECT_FALSE(StateTag("42_7", true) == StateTag("43_7", true));
    EXPECT_EQ(StateTag(false), StateTag("0_0", true));
    EXPECT_FALSE(StateTag(false).GetFlag());
    EXPECT_FALSE(StateTag("42_7", false).Matches("42_8"));
}

TEST(StateTagTest, AdvanceStartsAtTheClockOnceAndCountsEachStart) {
    StateTag tag("0_0", true);
    // Reading the clock on both sides of the call gives a range for the seconds, so the test holds
    // even when a second passes in between.
    const std::time_t before = std::time(nullptr);
    tag.Advance();
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(tag.GetSeconds(), before);
    EXPECT_LE(tag.GetSeconds(), after);
    EXPECT_EQ(tag.GetCounter(), 1);
    // The second call finds seconds other than 0 and leaves them alone; only the counter moves,
    // from 1 to 2.
    const int started = tag.GetSeconds();
    tag.Advance();
    EXPECT_EQ(tag.GetSeconds(), started);
    EXPECT_EQ(tag.GetCounter(), 2);

    // A stamp read from text with seconds other than 0 counts as started: 42 stays and 7 becomes
    // 8.
    StateTag old("42_7", false);
    old.Advance();
    EXPECT_EQ(old.ToString(), "42_8");
}

// A user without a name equals one named by the empty text, since only the names are compared.
TEST(UserTest, NamesCompareExactly) {
    EXPECT_FALSE(Glue::User("00A3") == Glue::User("00a3"));
    EXPECT_EQ(Glue::User("00A3"), Glue::User("00A3"));
    EXPECT_EQ(Glue::User(), Glue::User(""));
    const Glue::User user("CLI_VLM_SBXQN_USER");
    EXPECT_TRUE(user.IsValid());
    EXPECT_EQ(user.GetName(), "CLI_VLM_SBXQN_USER");
}

}  // namespace
