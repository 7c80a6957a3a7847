/*
 * Runs short sequences of acquire, release and force on a fresh lock and checks who owns it at the
 * end. Each table row gives the steps, the error code expected after each step and the final
 * owner. The query methods are then checked against that same owner, so they must agree with each
 * other.
 */
#include "engine/UserLock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "glue/JError.h"

namespace {

using Images::UserLock;

const Glue::User kA("A");
const Glue::User kB("B");
const Glue::User kNobody;

// One call on the lock and what it must answer.
struct Step {
    // The kind selects the one lock call that the loop makes for this step.
    enum Kind { kAcquire, kRelease, kForce } kind;
    Glue::User user;
    int code;  // the error Acquire leaves; 0 for the others
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string owner;  // "" free
};

TEST(UserLockTest, OwnerAfterEachSequence) {
    // In the forcing row, A acquires, B is forced in, and A's release is compared with B, so the
    // owner stays B.
    const Case cases[] = {
        {"a free lock is taken, then kept by its owner", {{Step::kAcquire, kA, 0}, {Step::kAcquire, kA, 0}}, "A"},
        {"another user is refused", {{Step::kAcquire, kA, 0}, {Step::kAcquire, kB, 2564}}, "A"},
        {"after the owner's release another user takes it",
         {{Step::kAcquire, kA, 0}, {Step::kRelease, kA, 0}, {Step::kAcquire, kB, 0}},
         "B"},
        {"a release by another user changes nothing", {{Step::kAcquire, kA, 0}, {Step::kRelease, kB, 0}}, "A"},
        {"forcing takes it from the owner, whose release then does nothing",
         {{Step::kAcquire, kA, 0}, {Step::kForce, kB, 0}, {Step::kRelease, kA, 0}},
         "B"},
        {"the empty user takes a free lock, which stays free",
         {{Step::kAcquire, kNobody, 0}, {Step::kAcquire, kA, 0}, {Step::kRelease, kA, 0}},
         ""},
        {"the empty user is refused a held lock", {{Step::kAcquire, kA, 0}, {Step::kAcquire, kNobody, 2564}}, "A"},
        {"the empty user releases nothing", {{Step::kAcquire, kA, 0}, {Step::kRelease, kNobody, 0}}, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserLock lock;
        for (const Step& step : c.steps) {
            // A new error for each step keeps a 2564 from one refused Acquire from showing up in
            // the next step's check.
            JError error;
            if (step.kind == Step::kAcquire) lock.Acquire(step.user, error);
            if (step.kind == Step::kRelease) lock.Release(step.user);
            if (step.kind == Step::kForce) lock.ForceOwner(step.user);
            // Release and ForceOwner take no error object, so their steps expect the untouched
            // code 0.
            EXPECT_EQ(error.GetCode(), step.code) << step.user.GetName();
        }
        EXPECT_EQ(lock.GetOwner().GetName(), c.owner);
        EXPECT_EQ(lock.IsFree(), c.owner.empty());
        EXPECT_TRUE(lock.IsOwner(Glue::User(c.owner)));
        // No sequence of steps makes a lock expire, since IsExpired returns false in any state.
        EXPECT_FALSE(lock.IsExpired());
        EXPECT_TRUE(lock.IsValid());
    }
}

}  // namespace
