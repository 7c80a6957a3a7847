// The lock of the example machine's external controller through the real
// chain: the lock commands the machine answers, the lease it keeps, and a
// fault injected into the lock command.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "CommandChain.h"
#include "FamilyChain.h"
#include "commands/devices/NexaDeviceSource.h"
#include "commands/cache/QCache.h"
#include "model/node/families/QStavrinLockFsm.h"

namespace {

class LockChainTest : public CommandChainTest {
protected:
    void SetUp() override {
        CommandChainTest::SetUp();
        // Read once per test and left unchanged, so each case starts from the same machine
        // whatever the previous one did to the file.
        example_ = vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
        ASSERT_FALSE(example_.empty());
    }

    // The example machine with more lines in its external controller's
    // section and in the machine's own.
    void WriteExample(const std::string& remoteLines, const std::string& machineLines) const {
        std::string machine = example_;
        // The added lines go directly behind a heading and so belong to its section. Both headings
        // must occur in the example file with exactly this text.
        const std::string remote = "[controller 1 remote 0]\n", top = "[machine]\n";
        machine.insert(machine.find(remote) + remote.size(), remoteLines);
        machine.insert(machine.find(top) + top.size(), machineLines);
        WriteMachine(machine);
    }

    // Lock commands the external controller received with this lease word.
    size_t LockSends(const char* lease) const { return JournalLinesWith({"lun=0400000000000000", lease}).size(); }

    // Runs body with a cache on the external controller made current.
    void OnRemote(const std::function<void()>& body) const {
        InChild([&body] {
            QHostContext host;
            QBusInterface bus(host);
            ASSERT_TRUE(bus.IsLoaded());
            const NEXA_HANDLE controller = OpenController(bus, 1);
            ASSERT_NE(controller, 0);
            NexaDeviceSource source(bus.GetCallTable(), bus.GetHostHandle());
            NoDeviceSetup setup;
            // One record that matches any remote device is enough, as the scenario takes the first
            // device the iteration yields.
            const DeviceMatchRecord rows[] = {AnyRemoteRecord(&setup)};
            auto it = source.Remote(controller, std::begin(rows), std::end(rows));
            ASSERT_TRUE(it != source.RemoteEnd());
            const NEXA_HANDLE remote = (*it).GetHandle();
            ASSERT_NE(remote, 0);
            QCache cache(bus, remote, kDefaultCacheBuses, kDefaultCacheTargets, kDefaultCacheLogicalDrives,
                         kDefaultCacheBusEntries, QCommandCapabilitySet(QCommandCapabilitySet::Map{}));
            // The lock object is built without arguments and finds its controller through the
            // current cache, so this must come before body.
            QCurrentCache::Set(&cache);
            body();
            // The cache is a local object, so the global pointer to it is cleared before it is
            // destroyed.
            QCurrentCache::Set(nullptr);
        });
    }

    std::string example_;
};

using Op = void (*)(QStavrinLockFsm&);
// These wrappers give the lock operations one signature and drop their results, so a step can hold
// any of them and the state is read separately.
void Poll(QStavrinLockFsm& fsm) { fsm.PollLockState(); }
void Lock(QStavrinLockFsm& fsm) { fsm.Lock(); }
void Unlock(QStavrinLockFsm& fsm) { fsm.Unlock(); }
void Renew(QStavrinLockFsm& fsm) { fsm.Renew(); }
void Reclaim(QStavrinLockFsm& fsm) { fsm.Reclaim(); }

struct Step {
    Op op;
    int status;  // after the step
};

// The lease words of the lock commands as the controller receives them.
constexpr const char* kRelease = "cdb=260000000000d4";
// Bytes 4 and 5 are 0e10 here and zero in a release, and a reclaim differs from this in byte 2, so
// no word matches another's journal lines.
constexpr const char* kRequest = "cdb=260000000e10d4";
constexpr const char* kReclaim = "cdb=260080000e10d4";

TEST_F(LockChainTest, LockStatesFromTheLeaseTheControllerKeeps) {
    // Leases carry absolute times, so they are written relative to the present: one far ahead and
    // one already past.
    const long now = static_cast<long>(std::time(nullptr));
    const std::string byOther = "lease = holder=\"other-host\" expires=" + std::to_string(now + 100000) + "\n";
    const std::string ownExpired = "lease = holder=\"local\" expires=" + std::to_string(now - 100) + "\n";
    struct Case {
        const char* name;
        std::string remoteLines;
        std::string machineLines;
        std::vector<Step> steps;
        // The exact number of commands over all steps. In the first case Lock and Renew account
        // for the two requests, and the Unlock without a lock adds no release.
        size_t releases, requests, reclaims;
        const char* holderAfter;  // the lease's holder in the machine file afterwards; null: no lease
    };
    // Another host's lease must survive the steps, with no request sent. An expired lease of our
    // own is reported as 4 and goes back to 0 through Reclaim, not through a new request.
    const Case cases[] = {
        {"free", "", "", {{Poll, 2}, {Unlock, 2}, {Lock, 0}, {Renew, 0}}, 1, 2, 0, "local"},
        {"held by another host", byOther, "", {{Poll, 1}, {Lock, 1}, {Unlock, 1}}, 1, 0, 0, "other-host"},
        {"own lease run out", ownExpired, "", {{Poll, 4}, {Reclaim, 0}}, 1, 0, 1, "local"},
        {"released again", "", "", {{Lock, 0}, {Unlock, 2}}, 1, 1, 0, nullptr},
        {"lock command failing",
         "",
         "fault = op=bmic:0xD4 controller=1 remote=0 command-status=4\n",
         {{Poll, 3}, {Lock, 3}},
         1,
         0,
         0,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteExample(c.remoteLines, c.machineLines);
        // Emptied after the machine is written, so the counts below belong to this case alone.
        ClearJournal();
        OnRemote([&c] {
            QStavrinLockFsm fsm;
            // A new object starts in 3, before it has asked the controller; a failing lock command
            // leaves it there.
            EXPECT_EQ(fsm.GetLockState(), 3);
            for (size_t i = 0; i < c.steps.size(); ++i) {
                SCOPED_TRACE(i);
                c.steps[i].op(fsm);
                EXPECT_EQ(fsm.GetLockState(), c.steps[i].status);
            }
        });
        EXPECT_EQ(LockSends(kRelease), c.releases);
        EXPECT_EQ(LockSends(kRequest), c.requests);
        EXPECT_EQ(LockSends(kReclaim), c.reclaims);
        // The lease is looked up in the machine file, which outlives the child process that
        // changed it.
        const std::string after = Machine();
        const size_t lease = after.find("lease =");
        if (c.holderAfter == nullptr) {
            EXPECT_EQ(lease, std::string::npos) << after;
        } else {
            EXPECT_NE(lease, std::string::npos) << after;
            if (lease != std::string::npos) {
                // The search starts at the lease, so the same host name earlier in the file cannot
                // satisfy it.
                EXPECT_NE(after.find(c.holderAfter, lease), std::string::npos) << after;
            }
        }
    }
}

}  // namespace
