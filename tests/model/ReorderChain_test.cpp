// The renumbering of a controller's logical drives on an Oskrin node over a
// simulated controller through the real chain: the map it builds, the
// refusals, and the order the controller takes when the map is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChainMachine.h"
#include "FamilyChain.h"
#include "atoms/LogicalDriveStatusFields.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/keys/KeyGenerator.h"
#include "model/node/families/LocalControllers.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/controller/ReorderLogDrive.h"

namespace {

using Numbers = std::vector<int>;

// The physical drive under logical drive n: bus n / 4, target n % 4.
std::string DriveOf(int number) { return std::to_string(number / 4) + ":" + std::to_string(number % 4); }

// A controller with eight drives and one single-drive logical drive for each number.
std::string MachineWith(const Numbers& numbers) {
    // Two buses of four targets give drives 0:0 to 1:3, so the numbers passed in must lie between
    // 0 and 7. Number 5, for example, sits on 5 / 4 = 1 and 5 % 4 = 1, written 1:1.
    std::string extra = "buses = 2\ntargets = 4\n";
    for (int bus = 0; bus < 2; ++bus)
        for (int target = 0; target < 4; ++target)
            extra += "drive = bus=" + std::to_string(bus) + " target=" + std::to_string(target) + " blocks=71132960\n";
    for (const int n : numbers)
        extra += "logical = number=" + std::to_string(n) + " raid=0 drives=" + DriveOf(n) + " size=2048000\n";
    return "[controller 0]\npci = bus=6 devfn=0x00 slot=2\nfirmware = \"2.84\"\n" + extra;
}

// The identity with these bytes in front.
Numbers MapStarting(const Numbers& front) {
    // The front has to be a rearrangement of its own first positions, or the result repeats one
    // number and lacks another. {0, 1, 3, 5, 4, 2} is continued with 6, 7 and so on up to 31; an
    // empty front gives the plain identity.
    Numbers map = front;
    for (int i = int(front.size()); i < ReorderLogDrive::kPositions; ++i) map.push_back(i);
    return map;
}

// Turns the map's elements into ints, so that it compares directly with the expected maps in the
// tables.
Numbers MapOf(const STRUCT& bytes) { return Numbers(bytes.begin(), bytes.end()); }

// Asks for each position in turn, so the result is ascending and the expected lists have to be
// ascending too.
Numbers Presence(const ReorderLogDrive& rule) {
    Numbers present;
    for (int i = 0; i < ReorderLogDrive::kPositions; ++i)
        if (rule.IsPresent(i)) present.push_back(i);
    return present;
}

// Offers two kinds of node. OnNode fills the drives and arrays by hand, so the node may hold fewer
// logical drives than the machine, and OnRebuilt lets the node read them from the controller.
class ReorderChainTest : public FamilyChainTest {
protected:
    // A node with an Oskrin personality over the machine's controller, its
    // eight drives and an array of its own for each of `numbers`.
    void OnNode(const Numbers& machine, const Numbers& numbers, const std::function<void(QScsiController&)>& scenario) {
        OnNodeOver(MachineWith(machine), numbers, scenario);
    }
    // Takes the machine as text, so that a test can open a machine again in the state an earlier
    // run left it in.
    void OnNodeOver(const std::string& machine, const Numbers& numbers,
                    const std::function<void(QScsiController&)>& scenario) {
        OnLocal(machine, 1, [&](LocalControllers& c) {
            KeyGenerator keys;
            QPciOskrinController personality(c.bus, c.handles[0]);
            // The key must be assigned before the node is constructed from the personality, since
            // the drives and arrays added below are given the node's key.
            keys.AssignKey(personality);
            QScsiController node(OnePathContext(), *c.bus, c.handles[0], personality);
            ActiveControllerGuard guard(node);
            const ContextHandle context = node.GetContextHandle();
            for (uint8_t bus = 0; bus < 2; ++bus)
                for (uint8_t target = 0; target < 4; ++target)
                    node.GetPhysicalDrives().Add(
                        QPhysicalDrive(*context.Get(), bus, target, node.GetKeyValue(), 0, false));
            // Comes after the physical drives, because each array is built with the node's list of
            // them.
            for (const int n : numbers) AddOwnArray(node, uint8_t(n));
            scenario(node);
        });
    }

    // A node with an Oskrin personality filled from the machine's controller,
    // its lock taken as an image takes it.
    void OnRebuilt(const Numbers& machine, const std::function<void(QScsiController&)>& scenario) {
        // The machine has to be written before the child starts, as the child opens its controller
        // from it.
        WriteMachine(MachineWith(machine));
        InChild([&] {
            QHostContext host;
            QBusInterface bus(host);
            ASSERT_TRUE(bus.IsLoaded());
            const auto handle = static_cast<uint16_t>(OpenController(bus, 0));
            // A handle of 0 means that the controller could not be opened; the lambda ends here
            // before a node is built on it.
            ASSERT_NE(handle, 0);
            QScsiController node(OnePathContext(), bus, handle, QPciOskrinController(&bus, handle));
            // The same order as Populate: the lock is taken between the two rebuilds, because the
            // first finds the controller and only the second loads its configuration.
            node.Refresh();
            node.Lock();
            node.Refresh();
            scenario(node);
            // Done while the node still exists, so that no cache stays current once the node goes
            // out of scope at the end of this lambda.
            QCurrentCache::Set(nullptr);
        });
    }

    // Builds the logical drive from the controller's table in a group of its own and gives the
    // array the physical drives found in its bitmap. The number must therefore exist on the
    // simulated controller, and the node must already hold its physical drives.
    static void AddOwnArray(QScsiController& node, uint8_t number) {
        const ContextHandle context = node.GetContextHandle();
        const std::unique_ptr<ControllerRaidTable> table = node.GetRaidTable();
        QLabelledContainer<QLogicalDrive> group;
        group.Add(QLogicalDrive(*context.Get(), node.GetKey(), *table, number, false, false));
        const QDriveBitmap drives = group.Get(number)->GetDriveBitmap();
        node.GetArrays().Add(
            QArray(*context.Get(), node.GetKey(), drives, node.GetPhysicalDrives(), group, *table, false));
    }

    // The array holding logical drive `number`.
    static void RemoveArrayOf(QScsiController& node, int number) {
        // An array's label need not be the number of its logical drive, so the arrays are searched
        // for the one that holds it. The labels are a copy taken before the removal, and the
        // method returns right after it.
        auto& arrays = node.GetArrays();
        const auto labels = arrays.GetLabels();
        for (uint16_t i = 0; i < labels.GetCount(); ++i) {
            const QArray* array = arrays.Get(labels.GetLabel(i));
            if (array != nullptr && array->GetLogicalDrives().Get(uint16_t(number)) != nullptr) {
                arrays.RemoveAt(labels.GetLabel(i));
                return;
            }
        }
        // Without this a wrong number would leave the node unchanged and the test would go on as
        // if an array had been removed.
        ADD_FAILURE() << "no array holds logical drive " << number;
    }
};

// In a map, the index is the new number and the value is the old one. Compacting drives 0, 1, 3
// and 5 can be followed as two exchanges: 3 with 2 gives {0, 1, 3, 2, 4, 5}, then 5 with 3 gives
// {0, 1, 3, 5, 4, 2}. The free numbers 2 and 4 end up behind the drives.
TEST_F(ReorderChainTest, TheMapAfterMovesAndCompactingReachesTheCommandCache) {
    struct Case {
        const char* name;
        Numbers drives;
        std::function<void(ReorderLogDrive&)> edit;
        Numbers map;
        Numbers present;  // positions marked present afterwards
    };
    const std::vector<Case> cases = {
        {"drives 0, 1, 3 and 5 compacted",
         {0, 1, 3, 5},
         [](ReorderLogDrive& r) { r.Compact(); },
         MapStarting({0, 1, 3, 5, 4, 2}),
         {0, 1, 2, 3}},
        {"drives 0 to 4 compacted: nothing changes",
         {0, 1, 2, 3, 4},
         [](ReorderLogDrive& r) { r.Compact(); },
         MapStarting({}),
         {0, 1, 2, 3, 4}},
        {"a gap with no drive above it: nothing changes",
         {0, 1},
         [](ReorderLogDrive& r) { r.Compact(); },
         MapStarting({}),
         {0, 1}},
        {"a reset after moves gives the identity",
         {0, 1, 3, 5},
         [](ReorderLogDrive& r) {
             // Moves drive 3 to a free number, then drive 0 to another, so the reset has both the
             // map and the presence marks to restore.
             r.Swap(3, 2);
             r.Swap(0, 7);
             r.Reset();
         },
         MapStarting({}),
         {0, 1, 3, 5}},
        {"a move to a free number",
         {0, 1, 3, 5},
         [](ReorderLogDrive& r) { r.Swap(5, 31); },
         {0,  1,  2,  3,  4,  31, 6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
          16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 5},
         {0, 1, 3, 31}},
        {"two drives exchange their numbers",
         {0, 1, 3, 5},
         [](ReorderLogDrive& r) { r.Swap(0, 5); },
         MapStarting({5, 1, 2, 3, 4, 0}),
         {0, 1, 3, 5}},
        {"a move from a free number still marks its target",
         {0, 1},
         [](ReorderLogDrive& r) { r.Swap(4, 6); },
         MapStarting({0, 1, 2, 3, 6, 5, 4}),
         {0, 1, 6}},
        {"a position of 32 changes nothing",
         {0, 1},
         [](ReorderLogDrive& r) {
             // Positions run from 0 to 31, so 32 is the first one outside. It is tried as target
             // and as source, since each index needs its own check.
             r.Swap(0, 32);
             r.Swap(32, 0);
         },
         MapStarting({}),
         {0, 1}},
        {"compacting after a move works from the numbers of the reset",
         {0, 1, 3, 5},
         [](ReorderLogDrive& r) {
             // After this move the map starts {0, 2, 1, 3} and position 1 is free. Compacting
             // still goes by drives 0, 1, 3 and 5, so it fills positions 2 and 3 from 3 and 5 and
             // leaves position 1 alone: {0, 2, 3, 5, 4, 1}.
             r.Swap(1, 2);
             r.Compact();
         },
         MapStarting({0, 2, 3, 5, 4, 1}),
         {0, 2, 3, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnNode(c.drives, c.drives, [&](QScsiController& node) {
            const std::shared_ptr<ReorderLogDrive> rule = node.CreateReorderRule(0);
            ASSERT_TRUE(rule);
            EXPECT_TRUE(rule->IsValid());
            c.edit(*rule);
            EXPECT_EQ(MapOf(rule->GetMap()), c.map);
            EXPECT_EQ(Presence(*rule), c.present);
            // Every number occurs once.
            Numbers sorted = MapOf(rule->GetMap());
            // The comparison with the identity fails if a number is lost or doubled, which would
            // leave a drive without a place.
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted, MapStarting({}));

            // Applied while another controller's cache is current.
            QCurrentCache::Set(nullptr);
            // No cache is current at this point, so the map must reach the node's own cache
            // through the rule. Activating the node afterwards makes the atom below read from that
            // cache.
            rule->Apply();
            node.Activate();
            EXPECT_EQ(MapOf(DriveOrderAtom().Value()), c.map);
        });
    }
}

// A move is allowed when both positions lie in 0 to 31 and the source holds a drive; otherwise the
// code is 1108. Moving a drive onto itself or onto an occupied number is fine. Swap doesn't apply
// the same refusal: the table above moves from free number 4.
TEST_F(ReorderChainTest, TheRefusalsOfMovesCompactingAndReordering) {
    OnNode({0, 1, 3, 5}, {0, 1, 3, 5}, [](QScsiController& node) {
        const std::shared_ptr<ReorderLogDrive> rule = node.CreateReorderRule(0);
        struct Case {
            int from, to;
            int code;  // 0: allowed
        };
        for (const Case& c : std::vector<Case>{{3, 2, 0},
                                               {5, 5, 0},
                                               {0, 31, 0},
                                               {2, 0, 1108},
                                               {31, 0, 1108},
                                               {32, 0, 1108},
                                               {0, 32, 1108},
                                               {-1, 0, 1108}}) {
            SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
            QError error;
            EXPECT_EQ(rule->CanSwap(c.from, c.to, error), c.code == 0);
            EXPECT_EQ(error.GetCode(), c.code);
        }
        QError error;
        // Compacting has work to do here, because drives 3 and 5 lie above the free number 2.
        EXPECT_TRUE(rule->CanCompact(error));
        EXPECT_EQ(rule->GetPresentNumbers(), (std::vector<uint16_t>{0, 1, 3, 5}));

        EXPECT_TRUE(node.CheckReorder(error));
        EXPECT_EQ(error.GetCode(), 0);
        // Each logical drive has an array of its own, so four removals leave the node without one,
        // and the same check that just passed now gives 1107.
        for (const int n : {0, 1, 3, 5}) RemoveArrayOf(node, n);
        EXPECT_FALSE(node.CheckReorder(error));
        EXPECT_EQ(error.GetCode(), 1107);
    });
    // None of these has a free number below a drive, whether the drives are contiguous from 0 or
    // there are none, so compacting is refused with 1109.
    for (const Numbers& drives : {Numbers{0, 1, 2, 3, 4}, Numbers{0, 1}, Numbers{}}) {
        SCOPED_TRACE(::testing::PrintToString(drives));
        OnNode(drives, drives, [](QScsiController& node) {
            QError error;
            EXPECT_FALSE(node.CreateReorderRule(0)->CanCompact(error));
            EXPECT_EQ(error.GetCode(), 1109);
        });
    }
}

// Reordering waits for a configuration the controller holds: a map already
// set in the working data, or no array, refuses it.
TEST_F(ReorderChainTest, TheNodesCheckOnARebuiltController) {
    struct Case {
        const char* name;
        Numbers drives;
        std::function<void(ReorderLogDrive&)> edit;  // then applied; none: nothing applied
        int code;
    };
    // The refusal depends on what the map says, not on whether one was applied: exchanging 0 and 1
    // and then 1 and 0 ends in the identity and passes, while the compacted map gives 1106.
    const std::vector<Case> cases = {
        {"as read", {0, 1, 3, 5}, nullptr, 0},
        {"a map that changes nothing applied", {0, 1, 3, 5}, [](ReorderLogDrive& r) { r.Reset(); }, 0},
        {"a move and back applied",
         {0, 1, 3, 5},
         [](ReorderLogDrive& r) {
             r.Swap(0, 1);
             r.Swap(1, 0);
         },
         0},
        {"a compacted map applied", {0, 1, 3, 5}, [](ReorderLogDrive& r) { r.Compact(); }, 1106},
        {"no logical drive", {}, nullptr, 1107},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnRebuilt(c.drives, [&](QScsiController& node) {
            // Shows that the rebuild really loaded the configuration, one array for each logical
            // drive; otherwise 1107 could appear for the wrong reason.
            EXPECT_EQ(node.GetArrays().GetLabels().GetCount(), c.drives.size());
            const std::shared_ptr<ReorderLogDrive> rule = node.CreateReorderRule(0);
            EXPECT_EQ(rule->GetPresentNumbers(), std::vector<uint16_t>(c.drives.begin(), c.drives.end()));
            // A row with nullptr holds an empty function, which tests false here and would throw
            // if called.
            if (c.edit) {
                c.edit(*rule);
                rule->Apply();
            }
            // Starts at 1, so the rows that expect 0 show that a passed check clears an older
            // code.
            QError error(1);
            EXPECT_EQ(node.CheckReorder(error), c.code == 0);
            EXPECT_EQ(error.GetCode(), c.code);
        });
    }
}

// The rule works from the drives it saw at its last reset. Once the node's drives differ from
// those, its map no longer fits them and it must say so until it is reset again.
TEST_F(ReorderChainTest, AddingOrDeletingALogicalDriveAfterTheResetInvalidatesTheRule) {
    struct Case {
        const char* name;
        std::function<void(QScsiController&)> change;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"unchanged", [](QScsiController&) {}, true},
        {"a drive added", [](QScsiController& node) { AddOwnArray(node, 5); }, false},
        {"a drive deleted", [](QScsiController& node) { RemoveArrayOf(node, 3); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The machine has drive 5 but the node starts without it, so the case that adds it can
        // read a real drive from the controller's table.
        OnNode({0, 1, 3, 5}, {0, 1, 3}, [&](QScsiController& node) {
            const std::shared_ptr<ReorderLogDrive> rule = node.CreateReorderRule(0);
            c.change(node);
            EXPECT_EQ(rule->IsValid(), c.valid);
            // Takes in the drives as they are now, so the rule is valid again in all three cases.
            rule->Reset();
            EXPECT_TRUE(rule->IsValid());
        });
    }
}

// Sent, the map renumbers the controller's drives: the next process finds
// the drive of old number 3 as number 2 and that of 5 as 3.
TEST_F(ReorderChainTest, ACompactedMapSentRenumbersTheControllersDrives) {
    OnNode({0, 1, 3, 5}, {0, 1, 3, 5}, [](QScsiController& node) {
        const std::shared_ptr<ReorderLogDrive> rule = node.CreateReorderRule(0);
        // The order matters: the compacted map only reaches the node's cache with Apply, and only
        // what is in the cache can be sent to the controller.
        rule->Compact();
        rule->Apply();
        node.Activate();
        node.GetCache()->SendReorderLogicalDrives();
        EXPECT_FALSE(node.GetCache()->HasFaults());
    });
    // Uses the machine as the first run left it; a text from MachineWith would bring back the old
    // numbers. No arrays are asked for, as the drives are read straight from the controller's
    // table.
    OnNodeOver(Machine(), {}, [](QScsiController& node) {
        const ContextHandle context = node.GetContextHandle();
        const std::unique_ptr<ControllerRaidTable> table = node.GetRaidTable();
        struct Case {
            uint8_t number;
            Numbers drive;  // bus, target; empty: no drive
        };
        // A drive is recognised by its physical place, which doesn't change. Old number 3 was on
        // 0:3 and is now found as number 2, old number 5 was on 1:1 and is now number 3, and
        // number 5 has no drive left.
        for (const Case& c : std::vector<Case>{{0, {0, 0}}, {1, {0, 1}}, {2, {0, 3}}, {3, {1, 1}}, {5, {}}}) {
            SCOPED_TRACE(int(c.number));
            const QLogicalDrive drive(*context.Get(), node.GetKey(), *table, c.number, false, false);
            const QDriveBitmap map = drive.GetDriveBitmap();
            // Collects bus and target of each drive found, one pair after the other, so a second
            // physical drive under the same number would also make the comparison fail.
            Numbers found;
            for (unsigned bus = 0; bus < 2; ++bus)
                for (unsigned target = 0; target < 4; ++target)
                    if (map.Test(bus, target)) found.insert(found.end(), {int(bus), int(target)});
            EXPECT_EQ(found, c.drive);
        }
    });
}

}  // namespace
