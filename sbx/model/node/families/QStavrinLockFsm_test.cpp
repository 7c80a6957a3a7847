// The lock machine over the command layer's fake call table, for the answers
// the simulated controller never gives, and its table-level rules.
#include "model/node/families/QStavrinLockFsm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "commands/binding/FakeCallTable.h"
#include "commands/cache/QCache.h"
#include "model/node/families/QLockManagement.h"

namespace {

constexpr unsigned short H = 151;
using Send = std::pair<uint32_t, int>;  // lease word, reclaim flag
using Op = std::function<void(QStavrinLockFsm&)>;

// Each operation is wrapped as a callable, so a case can list a sequence as plain data and the
// loop can replay it on a fresh machine.
const Op kPoll = [](QStavrinLockFsm& fsm) { fsm.PollLockState(); };
const Op kLock = [](QStavrinLockFsm& fsm) { fsm.Lock(); };
const Op kUnlock = [](QStavrinLockFsm& fsm) { fsm.Unlock(); };
const Op kRenew = [](QStavrinLockFsm& fsm) { fsm.Renew(); };
const Op kReclaim = [](QStavrinLockFsm& fsm) { fsm.Reclaim(); };

// The fixture scripts the far end of the lock command: a test fills replies_ beforehand, each
// command takes one answer from the front, and sends_ keeps what was sent, in order.
class QStavrinLockFsmTest : public FakeBusTest {
protected:
    void SetUp() override {
        cache_ = std::make_unique<QCache>(bus_, H, 4, 64, 32, 32, QCommandCapabilitySet(QCommandCapabilitySet::Map{}));
        // Lock commands reach the fake table through the current cache, so it must be set before
        // an operation runs; without one they fail before the handler is called.
        QCurrentCache::Set(cache_.get());
        fake_.SetHandler(kSlotLockManagement, [this](const std::vector<uint64_t>& a) -> int64_t {
            // Recorded before the answer is chosen, so a command that fails still counts as sent.
            sends_.emplace_back(static_cast<uint32_t>(a[1]), static_cast<int>(a[2]));
            // The answer buffer stays unwritten on this path.
            if (replies_.empty()) return 1;  // a failed command
            const uint32_t reply = replies_.front();
            replies_.erase(replies_.begin());
            std::memcpy(reinterpret_cast<void*>(a[3]), &reply, sizeof reply);
            return 0;
        });
    }
    // The fixture's members are destroyed after TearDown, so clearing the pointer here keeps it
    // from outliving cache_.
    void TearDown() override { QCurrentCache::Set(nullptr); }

    std::unique_ptr<QCache> cache_;
    std::vector<uint32_t> replies_;
    std::vector<Send> sends_;
};

// Some answers make the machine send a command that no operation asked for. In the renewal granted
// anew, the poll's release is answered 1 (free), the lock's request 1 (held), and the renewal's
// request 1 where 8 would have kept the lock; a release then follows by itself and ends in
// LockFree. Likewise an 8 to a release, or a 2 to a reclaim, repeats that command once, and a
// second such answer ends in LockError.
TEST_F(QStavrinLockFsmTest, AnswersDriveTheStates) {
    const Send request{3600, 0}, release{0, 0}, reclaim{3600, 1};
    struct Case {
        const char* name;
        std::vector<Op> ops;
        std::vector<uint32_t> replies;  // none left: the command fails
        int state;
        std::vector<Send> sends;
    };
    const Case cases[] = {
        {"a release answered 8 twice", {kPoll}, {8, 8}, QContext::LockError, {release, release}},
        {"a release answered 8 then 1", {kPoll}, {8, 1}, QContext::LockFree, {release, release}},
        {"a renewal granted anew is released",
         {kPoll, kLock, kRenew},
         {1, 1, 1, 1},
         QContext::LockFree,
         {release, request, request, release}},
        {"a renewal answered 8 keeps the lock",
         {kPoll, kLock, kRenew},
         {1, 1, 8},
         QContext::LockHeld,
         {release, request, request}},
        {"a lock answered 4", {kPoll, kLock}, {1, 4}, QContext::LockedByOther, {release, request}},
        {"a lock answered 2", {kPoll, kLock}, {1, 2}, QContext::LockExpired, {release, request}},
        {"a reclaim answered 2 twice",
         {kPoll, kLock, kReclaim},
         {1, 2, 2, 2},
         QContext::LockError,
         {release, request, reclaim, reclaim}},
        {"a reclaim answered 1", {kPoll, kLock, kReclaim}, {1, 2, 1}, QContext::LockHeld, {release, request, reclaim}},
        {"a failed command", {kPoll, kLock}, {1}, QContext::LockError, {release, request}},
        {"an answer of 9", {kLock}, {9}, QContext::LockError, {request}},
        {"unlock when free sends nothing", {kPoll, kUnlock}, {1}, QContext::LockFree, {release}},
        {"unlock when held by another sends nothing", {kPoll, kUnlock}, {4}, QContext::LockedByOther, {release}},
        {"lock when held by another sends nothing", {kPoll, kLock}, {4}, QContext::LockedByOther, {release}},
        {"a poll when held renews", {kLock, kPoll}, {1, 8}, QContext::LockHeld, {request, request}},
        {"an unlock when held releases", {kLock, kUnlock}, {1, 1}, QContext::LockFree, {request, release}},
        {"a poll after an error asks again", {kLock, kPoll}, {9, 1}, QContext::LockFree, {request, release}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replies_ = c.replies;
        // The cases share one fixture, so the sends of the previous case must go before the next
        // begins.
        sends_.clear();
        QStavrinLockFsm fsm;
        // A new machine is in LockUnknown, which reports 3. This query must send nothing, or the
        // comparison of sends below would find an extra entry.
        EXPECT_EQ(fsm.GetLockState(), 3);
        for (const Op& op : c.ops) op(fsm);
        EXPECT_EQ(fsm.GetState(), c.state);
        EXPECT_EQ(sends_, c.sends);
        EXPECT_TRUE(replies_.empty()) << "answers left over";
    }
}

TEST_F(QStavrinLockFsmTest, StatusOfEachState) {
    // Indexed by state number, so the order must follow enStates; the last two entries are
    // LockError and LockRegained, which both report 3.
    const int statuses[] = {3, 2, 0, 1, 4, 3, 3};
    for (int state = 0; state < QContext::kStateCount; ++state) {
        SCOPED_TRACE(state);
        EXPECT_EQ(QStavrinLockFsm::StatusOf(state), statuses[state]);
        ASSERT_NE(LockStateOf(state), nullptr);
        EXPECT_TRUE(LockStateOf(state)->IsValid());
    }
}

TEST_F(QStavrinLockFsmTest, ADamagedStateIsInvalidAndSendsNothing) {
    QStavrinLockFsm fsm;
    EXPECT_TRUE(fsm.IsValid());
    // Valid states run from 0 to 6, so 7 is the first number without a state object. SetState
    // stores it all the same, and the operations that follow must do nothing with it.
    fsm.SetState(7);
    EXPECT_FALSE(fsm.IsValid());
    fsm.Lock();
    fsm.PollLockState();
    EXPECT_TRUE(sends_.empty());
    EXPECT_EQ(LockStateOf(7), nullptr);
}

TEST_F(QStavrinLockFsmTest, CopiesCarryTheState) {
    replies_ = {1};
    QStavrinLockFsm fsm;
    fsm.Lock();
    QStavrinLockFsm copy(fsm);
    EXPECT_EQ(copy.GetState(), QContext::LockHeld);
    QStavrinLockFsm assigned;
    assigned = fsm;
    EXPECT_EQ(assigned.GetLockState(), 0);
    // The one send is the original Lock: copying and assigning take over the state without raising
    // an event that would issue a command.
    EXPECT_EQ(sends_.size(), 1u);
}

TEST_F(QStavrinLockFsmTest, WithoutACurrentCacheEveryCommandFails) {
    // Undoes what SetUp installed. The failed command then drives the poll to LockError, whose
    // status is 3.
    QCurrentCache::Set(nullptr);
    EXPECT_EQ(QLockManagement().Request(kLockLease), QLockManagement::kFailed);
    QStavrinLockFsm fsm;
    EXPECT_EQ(fsm.PollLockState(), 3);
    EXPECT_EQ(fsm.GetState(), QContext::LockError);
    EXPECT_TRUE(sends_.empty());
}

TEST(MapLockAnswerTest, AnswersToResults) {
    struct Case {
        uint32_t answer;
        int result;
    };
    // Results are column indexes, not the answers themselves: answer 4 gives index 1, while 0, 3,
    // 9 and all bits set share the error index 4.
    for (const Case& c :
         {Case{1, 0}, Case{4, 1}, Case{2, 2}, Case{8, 3}, Case{9, 4}, Case{0, 4}, Case{3, 4}, Case{0xFFFFFFFF, 4}}) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(MapLockAnswer(c.answer), c.result);
    }
}

}  // namespace
