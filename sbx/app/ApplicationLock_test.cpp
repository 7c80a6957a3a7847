// The application lock: one holder at a time, the hook told of every holder
// on its own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ApplicationLock.h"

namespace {

std::atomic<int> holders{0};
std::atomic<int> most{0};
std::atomic<int> taken{0};

void Record(bool take) {
    if (take) {
        const int now = ++holders;
        int seen = most.load();
        // A failed exchange reloads seen, so the loop ends once the recorded maximum is at least
        // now.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        ++taken;
    } else {
        --holders;
    }
}

TEST(ApplicationLockTest, HasOneHolderAtATime) {
    const ApplicationLockHook previous = SetApplicationLockHook(&Record);
    int shared = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const ApplicationLock lock;
                // The read and the write are split by a yield on a plain int, so overlapping
                // holders would be likely to lose increments.
                const int seen = shared;
                std::this_thread::yield();
                shared = seen + 1;
            }
        });
    for (std::thread& thread : threads) thread.join();
    // Restores the earlier hook and shows that Record stayed installed throughout.
    EXPECT_EQ(SetApplicationLockHook(previous), &Record);
    // 8 threads times 200 rounds; a lost increment would give less.
    EXPECT_EQ(shared, 1600);
    EXPECT_EQ(taken.load(), 1600);
    EXPECT_EQ(most.load(), 1);
    EXPECT_EQ(holders.load(), 0);
}

}  // namespace
