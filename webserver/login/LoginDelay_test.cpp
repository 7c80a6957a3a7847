// The wait that failed logins earn an address, counted by name.
#include "login/LoginDelay.h"

#include <gtest/gtest.h>

namespace {

// Drives LoginFailures through its calls: Failed counts a failure for an address and name,
// Succeeded takes a name's failures back, and Before tells what the next attempt from the address
// must wait. Each test builds its own object, so no count leaks from one to the next. The time is
// a plain argument in seconds, so forgetting can be checked without sleeping.
TEST(LoginDelayTest, AfterTheFreeFailuresEachAttemptWaitsTwiceAsLongUpToTheCap) {
    LoginFailures failures;
    const uint32_t address = 0x0100007F;
    struct Case {
        int failed;  // failures before the attempt
        int milliseconds;
    } cases[] = {{0, 0}, {4, 0}, {5, 250}, {6, 500}, {7, 1000}, {9, 4000}, {10, 8000}, {11, 8000}, {300, 8000}};
    // Carried over from case to case, so the cases must stay sorted by failures: going from 7 to 9
    // adds just two more.
    int failed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failed);
        for (; failed < c.failed; ++failed) failures.Failed(address, "administrator", 1000);
        // From the fifth failure the wait is 250 doubled per further failure: nine give 250 * 16 =
        // 4000, ten reach 8000, and 300 must still give 8000.
        EXPECT_EQ(failures.Before(address, 1000).milliseconds, c.milliseconds);
    }
}

TEST(LoginDelayTest, TheFirstDelayedAttemptIsMarkedOncePerRun) {
    LoginFailures failures;
    for (int i = 0; i < kFreeLoginFailures; ++i) failures.Failed(7, "administrator", 100);
    EXPECT_TRUE(failures.Before(7, 100).firstOfRun);
    failures.Failed(7, "administrator", 100);
    EXPECT_FALSE(failures.Before(7, 100).firstOfRun);
    // Success ends the run, so the full number of failures is needed again before the mark comes
    // back.
    failures.Succeeded(7, "administrator");
    for (int i = 0; i < kFreeLoginFailures; ++i) failures.Failed(7, "administrator", 100);
    EXPECT_TRUE(failures.Before(7, 100).firstOfRun);
}

TEST(LoginDelayTest, OtherAddressesSuccessAndTimeClearTheWait) {
    LoginFailures failures;
    for (int i = 0; i < 8; ++i) failures.Failed(1, "administrator", 100);
    EXPECT_EQ(failures.Before(2, 100).milliseconds, 0);
    EXPECT_GT(failures.Before(1, 100).milliseconds, 0);
    EXPECT_EQ(failures.Before(1, 100 + kLoginFailureMemorySeconds + 1).milliseconds, 0);
    for (int i = 0; i < 8; ++i) failures.Failed(1, "administrator", 5000);
    failures.Succeeded(1, "administrator");
    EXPECT_EQ(failures.Before(1, 5000).milliseconds, 0);
}

TEST(LoginDelayTest, AFullTableGivesUpTheOldestAddress) {
    LoginFailures failures;
    // Fills every place; address 5 alone failed a second earlier, at 99, which makes it the one to
    // give up.
    for (uint32_t a = 0; a < kLoginFailureAddresses; ++a)
        for (int i = 0; i < kFreeLoginFailures; ++i) failures.Failed(a, "administrator", a == 5 ? 99 : 100);
    failures.Failed(kLoginFailureAddresses, "administrator", 100);
    EXPECT_EQ(failures.Before(5, 100).milliseconds, 0);
    EXPECT_GT(failures.Before(4, 100).milliseconds, 0);
    // The newcomer that forced address 5 out starts with its own single failure.
    EXPECT_EQ(failures.Before(kLoginFailureAddresses, 100).failures, 1);
}

// A right login of one name leaves the failures of the others: the holder of one password
// cannot clear its guesses at another.
TEST(LoginDelayTest, ARightLoginClearsOnlyItsOwnName) {
    LoginFailures failures;
    for (int i = 0; i < 8; ++i) failures.Failed(1, "administrator", 100);
    // Eight failures give 2000, below the cap of 8000, so a ninth can still raise the wait.
    const int before = failures.Before(1, 100).milliseconds;
    failures.Succeeded(1, "user");
    EXPECT_EQ(failures.Before(1, 100).milliseconds, before);
    failures.Failed(1, "administrator", 100);
    EXPECT_GT(failures.Before(1, 100).milliseconds, before);
    failures.Succeeded(1, "administrator");
    EXPECT_EQ(failures.Before(1, 100).milliseconds, 0);
    // Names past the table's room share one count that no login clears.
    for (size_t n = 0; n < kLoginFailureNames + kFreeLoginFailures; ++n)
        failures.Failed(2, "name" + std::to_string(n), 100);
    // Every name logs in, yet the wait stays, because the names past the room were counted
    // together.
    for (size_t n = 0; n < kLoginFailureNames + kFreeLoginFailures; ++n)
        failures.Succeeded(2, "name" + std::to_string(n));
    EXPECT_GT(failures.Before(2, 100).milliseconds, 0);
}

}  // namespace
