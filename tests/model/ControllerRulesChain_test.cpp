// A controller's logical-drive rules, its dual-parity warnings and its fault
// lists on nodes over simulated controllers through the real chain, with
// arrays made through the model from the configuration the controller holds.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "ChainMachine.h"
#include "FamilyChain.h"
#include "model/devices/DeviceIndex.h"
#include "model/node/controller/ControllerPointer.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/node/checks/FaultLists.h"
#include "model/node/checks/TestErrorLists.h"
#include "model/keys/KeyGenerator.h"
#include "model/node/families/LocalControllers.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/families/RaidLevel.h"

namespace {

using Keys = QCodeSet::Codes;
using error_list_test::CodesOf;
using error_list_test::ErrorsOf;

// A drive map of (bus, target) pairs in the controller's geometry.
QDriveBitmap MapOf(const QScsiController& node, const std::vector<std::pair<unsigned, unsigned>>& drives) {
    // The bitmap comes from the node so that it has the controller's geometry; a test with sixteen
    // targets a bus can then set 7:15 as readily as 0:0.
    QDriveBitmap map = node.NewDriveBitmap();
    for (const auto& [bus, target] : drives) map.Set(bus, target);
    return map;
}

// The nodes here are built by hand: the fixture adds the physical drives, and each test adds the
// arrays it needs through AddArray or AddOwnArray. Arrays can thus overlap or stay empty in ways a
// configuration would not show.
class ControllerRulesChainTest : public FamilyChainTest {
protected:
    void SetUp() override {
        FamilyChainTest::SetUp();
        example_ = vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
        ASSERT_FALSE(example_.empty());
    }

    // The example machine's first controller as a node with a Quillmere
    // personality, its eight drives and nothing else.
    void OnExampleNode(const std::string& machine, const std::function<void(QScsiController&)>& scenario) {
        // Drive 1:3 is the example machine's failed one, so seven of the eight drives are healthy.
        OnNode(machine, {{1, 3}}, scenario);
    }
    // The first controller of the machine as such a node; its drives are at
    // targets 0 to 3 of buses 0 and 1, the failed ones as given.
    void OnNode(const std::string& machine, const std::set<std::pair<uint8_t, uint8_t>>& failed,
                const std::function<void(QScsiController&)>& scenario) {
        std::vector<std::pair<uint8_t, uint8_t>> drives;
        for (uint8_t bus = 0; bus < 2; ++bus)
            for (uint8_t target = 0; target < 4; ++target) drives.emplace_back(bus, target);
        OnNode(machine, drives, failed, scenario);
    }
    // ... with its drives at these positions.
    void OnNode(const std::string& machine, const std::vector<std::pair<uint8_t, uint8_t>>& drives,
                const std::set<std::pair<uint8_t, uint8_t>>& failed,
                const std::function<void(QScsiController&)>& scenario) {
        OnLocal(machine, 1, [&](LocalControllers& c) {
            KeyGenerator keys;
            QPciQuillmereController personality(c.bus, c.handles[0]);
            // The key is assigned before the node is built from the personality, because the
            // drives below are created with the node's key value.
            keys.AssignKey(personality);
            QScsiController node(OnePathContext(), *c.bus, c.handles[0], personality);
            // Keeps the node the active controller for as long as the scenario runs. The node
            // lives only inside this callback, so a scenario must not let references to its drives
            // or arrays escape.
            ActiveControllerGuard guard(node);
            const ContextHandle context = node.GetContextHandle();
            // The positions should be those of the machine text, and the failed set should agree
            // with its state=failed lines, since each drive is created from these arguments.
            for (const auto& [bus, target] : drives)
                node.GetPhysicalDrives().Add(QPhysicalDrive(*context.Get(), bus, target, node.GetKeyValue(), 0,
                                                            failed.count({bus, target}) != 0));
            scenario(node);
        });
    }

    // An array of the node over these drives holding these logical drives of
    // the configuration.
    static QArray& AddArray(QScsiController& node, const QDriveBitmap& drives, std::initializer_list<uint8_t> numbers) {
        // Reads the given logical drives from the configuration and builds the array over the
        // given map, which need not match their own maps. An empty list of numbers gives an array
        // without logical drives.
        const ContextHandle context = node.GetContextHandle();
        const std::unique_ptr<ControllerRaidTable> table = node.GetRaidTable();
        QLabelledContainer<QLogicalDrive> group;
        for (const uint8_t number : numbers)
            group.Add(QLogicalDrive(*context.Get(), node.GetKey(), *table, number, false, false));
        const QArray array(*context.Get(), node.GetKey(), drives, node.GetPhysicalDrives(), group, *table, false);
        node.GetArrays().Add(array);
        // Returns the node's element, not the local array. Tests keep this reference while they
        // add more arrays, so the container must not move its elements when it grows.
        return *node.GetArrays().Get(array.GetNumber());
    }
    static QArray& AddOwnArray(QScsiController& node, uint8_t number) {
        const ContextHandle context = node.GetContextHandle();
        const std::unique_ptr<ControllerRaidTable> table = node.GetRaidTable();
        // This logical drive is read only for its drive map; AddArray reads it again for the
        // group. The array thus covers exactly the drives the configuration gives it.
        const QLogicalDrive drive(*context.Get(), node.GetKey(), *table, number, false, false);
        return AddArray(node, drive.GetDriveBitmap(), {number});
    }

    // The example machine with one more line in its first logical drive of
    // controller 0.
    std::string ExampleWith(const std::string& line, const std::string& extra) const {
        std::string machine = example_;
        // The first match in the text takes the insertion, directly behind it, so the extra text
        // must bring its own leading space, as in \" opens=1\".
        const auto at = machine.find(line);
        EXPECT_NE(at, std::string::npos);
        machine.insert(at + line.size(), extra);
        return machine;
    }

    std::string example_;
};

TEST_F(ControllerRulesChainTest, ADriveTheSystemHoldsOpenCannotBeDeletedNorItsArrayNorAll) {
    const std::string mirror = "logical = number=1 raid=2 drives=1:0,1:1 stripe=128";
    // Only logical drive 1 is held open. Drive 0 is free, yet deleting all is refused too, because
    // a single held drive is enough.
    OnExampleNode(ExampleWith(mirror, " opens=1"), [](QScsiController& node) {
        AddOwnArray(node, 0);
        QArray& held = AddOwnArray(node, 1);
        ControllerPointer rules(&node);
        QError error;
        EXPECT_FALSE(rules.CanDeleteLogicalDrive(*held.GetLogicalDrives().Get(1), error));
        EXPECT_EQ(error.GetCode(), 1122);
        // The error is replaced before each check, so that a 1122 left by the previous one cannot
        // pass for a new refusal.
        error = QError();
        EXPECT_FALSE(rules.CanDeleteArray(held, error));
        EXPECT_EQ(error.GetCode(), 1122);
        error = QError();
        EXPECT_FALSE(rules.CanDeleteAllLogicalDrives(error));
        EXPECT_EQ(error.GetCode(), 1122);
    });
    // The same arrays without the open count are the counterpart: deletion is allowed, so the
    // refusals above come from the held drive alone.
    OnExampleNode(example_, [](QScsiController& node) {
        AddOwnArray(node, 0);
        QArray& free = AddOwnArray(node, 1);
        QError error;
        EXPECT_TRUE(ControllerPointer(&node).CanDeleteArray(free, error)) << error.GetCode();
        EXPECT_TRUE(ControllerPointer(&node).CanDeleteAllLogicalDrives(error)) << error.GetCode();
    });
}

TEST_F(ControllerRulesChainTest, OnlyTheLastLogicalDriveOfAnArrayMayBeDeleted) {
    OnExampleNode(example_, [](QScsiController& node) {
        // Both of the configuration's drives in one array of all six healthy drives.
        QArray& array = AddArray(node, MapOf(node, {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}}), {0, 1});
        ControllerPointer rules(&node);
        QError error;
        // Drive 0 is refused because drive 1 follows it in the same array; drive 1 is the last and
        // may go, leaving the error at 0.
        EXPECT_FALSE(rules.CanDeleteLogicalDrive(*array.GetLogicalDrives().Get(0), error));
        EXPECT_EQ(error.GetCode(), 1124);
        error = QError();
        EXPECT_TRUE(rules.CanDeleteLogicalDrive(*array.GetLogicalDrives().Get(1), error));
        EXPECT_EQ(error.GetCode(), 0);
    });
}

TEST_F(ControllerRulesChainTest, DualParityTheControllerDoesNotOfferIsWarnedOnce) {
    OnExampleNode(example_, [](QScsiController& node) {
        QError error;
        // The code tells two refusals apart: 1101 for this family, 1100 for the one at the end of
        // the test that has no dual parity.
        EXPECT_FALSE(private_ConcreteRAID::DoubleParityShield().CheckRaidTable(node, error));
        EXPECT_EQ(error.GetCode(), 1101);
        QArray& first = AddOwnArray(node, 0);
        QArray& second = AddOwnArray(node, 1);
        QErrorList warnings;
        EXPECT_FALSE(ControllerPointer(&node).CollectLogicalDriveWarnings(warnings));
        // Both arrays get a logical drive with the level that is not offered. The collected list
        // still holds 788 just once, so the warning is given for the controller and not for each
        // drive.
        first.GetLogicalDrives().Get(0)->SetRaidCode(kDoubleParityShieldCode);
        second.GetLogicalDrives().Get(1)->SetRaidCode(kDoubleParityShieldCode);
        EXPECT_TRUE(ControllerPointer(&node).CollectLogicalDriveWarnings(warnings));
        EXPECT_EQ(CodesOf(warnings), std::vector<int>{788});
    });
    // A family without dual parity.
    OnLocal(example_, 1, [](LocalControllers& c) {
        QPciTazmelController personality(c.bus, c.handles[0]);
        // No drives, arrays or guard are needed here, since only the check of the RAID table is
        // asked.
        QScsiController node(OnePathContext(), *c.bus, c.handles[0], personality);
        QError error;
        EXPECT_FALSE(private_ConcreteRAID::DoubleParityShield().CheckRaidTable(node, error));
        EXPECT_EQ(error.GetCode(), 1100);
    });
}

TEST_F(ControllerRulesChainTest, TheControllerFaultList) {
    OnExampleNode(example_, [](QScsiController& node) {
        const QErrorList none = BuildControllerFaultList(node);
        // Without an array the list is exactly 1025: the unused drives are not reported as left
        // over as well.
        EXPECT_EQ(CodesOf(none), std::vector<int>{1025});
        EXPECT_EQ(none.GetIterator().Current()->GetControllerKeys(), Keys{node.GetKeyValue()});

        // Both arrays claim 0:3. The single 1027 names that drive by its device index 3 and, of
        // the two arrays, the second one.
        AddArray(node, MapOf(node, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}), {0});
        const QArray& second = AddArray(node, MapOf(node, {{0, 3}, {1, 0}, {1, 1}}), {1});
        const QErrorList list = BuildControllerFaultList(node);
        const std::vector<QError> shared = ErrorsOf(list, 1027);
        ASSERT_EQ(shared.size(), 1u) << ::testing::PrintToString(CodesOf(list));
        EXPECT_EQ(shared[0].GetPhysicalDriveKeys(), Keys{3});
        EXPECT_EQ(shared[0].GetArrayKeys(), Keys{second.GetNumber()});
        EXPECT_EQ(ErrorsOf(list, 1026).size(), 1u);  // bus 1, targets 2 and 3
        // At sixteen indexes a bus, 1:2 is 18 and 1:3 is 19. One entry lists both left-over
        // drives, the failed 1:3 included.
        EXPECT_EQ(ErrorsOf(list, 1026)[0].GetPhysicalDriveKeys(), (Keys{18, 19}));
    });
}

TEST_F(ControllerRulesChainTest, ASpareOnAnyBusOfEightIsUsedAndClashesWithAnotherArraysDataDrive) {
    // Sixteen targets a bus: from bus 4 on a spare's device index is 64 or more.
    struct Case {
        const char* name;
        uint8_t bus;
        uint8_t target;
    };
    // The device index is bus times 16 plus target: 3:15 gives 63, 4:0 gives 64 and 7:15 gives
    // 127. The cases thus cover both sides of 64 and the last position of eight buses.
    const std::vector<Case> cases = {
        {"bus 3, target 15", 3, 15},
        {"bus 4, target 0", 4, 0},
        {"bus 7, target 15", 7, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::pair<uint8_t, uint8_t>> drives = {{0, 0}, {0, 1}, {2, 0}, {c.bus, c.target}};
        std::string machine = Controller(0, "2.84", "buses = 8\ntargets = 16\n");
        for (const auto& [bus, target] : drives)
            machine +=
                "drive = bus=" + std::to_string(bus) + " target=" + std::to_string(target) + " blocks=71132960\n";
        OnNode(machine, drives, {}, [&](QScsiController& node) {
            const uint16_t spare = DeviceIndex(c.bus, c.target);
            QArray& mirror = AddArray(node, MapOf(node, {{0, 0}, {0, 1}}), {});
            // The spare joins only the array's drive container; with no logical drive in the
            // array, the fault list has to find it there.
            mirror.GetDrives().AddSpare(*node.GetPhysicalDrives().Get(spare));
            // Only the drive on bus 2 is left over.
            const QErrorList spared = BuildControllerFaultList(node);
            ASSERT_EQ(ErrorsOf(spared, 1026).size(), 1u) << ::testing::PrintToString(CodesOf(spared));
            // Index 32 is 2:0. Were the spare not recognised as used, its index would appear in
            // this entry as well.
            EXPECT_EQ(ErrorsOf(spared, 1026)[0].GetPhysicalDriveKeys(), Keys{32});
            EXPECT_TRUE(ErrorsOf(spared, 1028).empty());

            // A second array now takes the spare as a data drive. The clash 1028 names the drive
            // and the array that uses it for data, not the mirror that holds it as a spare.
            const QArray& other = AddArray(node, MapOf(node, {{c.bus, c.target}}), {});
            const QErrorList list = BuildControllerFaultList(node);
            const std::vector<QError> clash = ErrorsOf(list, 1028);
            ASSERT_EQ(clash.size(), 1u) << ::testing::PrintToString(CodesOf(list));
            EXPECT_EQ(clash[0].GetPhysicalDriveKeys(), Keys{spare});
            EXPECT_EQ(clash[0].GetArrayKeys(), Keys{other.GetNumber()});
        });
    }
}

TEST_F(ControllerRulesChainTest, ArraysWithoutLogicalDrivesAndDrivesOfUnequalSize) {
    OnExampleNode(example_, [](QScsiController& node) {
        QArray& empty = AddArray(node, MapOf(node, {{0, 0}, {0, 1}}), {});
        // The codes are compared in list order. An array with drives but no logical drive gives
        // 1048 and then 1046; one without drives gives 1031 first and no 1046.
        EXPECT_EQ(CodesOf(BuildArrayFaultList(empty)), (std::vector<int>{1048, 1046}));
        QArray& nothing = AddArray(node, MapOf(node, {}), {});
        EXPECT_EQ(CodesOf(BuildArrayFaultList(nothing)), (std::vector<int>{1031, 1048}));
        // 71132960 and 143374000 blocks: more than a tenth apart.
        QArray& mixed = AddArray(node, MapOf(node, {{0, 0}, {1, 0}, {1, 1}}), {0});
        const std::vector<QError> spread = ErrorsOf(BuildArrayFaultList(mixed), 1034);
        ASSERT_EQ(spread.size(), 1u);
        // The smallest drive is the measure: a tenth above 71132960 is 78246256, so the two larger
        // drives 1:0 and 1:1 are named, as indexes 16 and 17, and 0:0 is not.
        EXPECT_EQ(spread[0].GetPhysicalDriveKeys(), (Keys{16, 17}));
    });
}

TEST_F(ControllerRulesChainTest, DriveSizesAreComparedOnlyAmongHealthyDrivesAndWithinRange) {
    const std::string machine =
        "[controller 0]\npci = bus=6 devfn=0x00 slot=2\nfirmware = \"2.84\"\n"
        "drive = bus=0 target=0 blocks=1000\ndrive = bus=0 target=1 blocks=1090\n"
        "drive = bus=0 target=2 blocks=1110\ndrive = bus=0 target=3 blocks=5000 state=failed\n"
        "drive = bus=1 target=0 blocks=4000000000\ndrive = bus=1 target=1 blocks=4000000000\n"
        "drive = bus=1 target=2 blocks=4294967295\ndrive = bus=1 target=3 blocks=9000 state=failed\n";
    OnNode(machine, {{0, 3}, {1, 3}}, [](QScsiController& node) {
        struct Case {
            const char* name;
            std::vector<std::pair<unsigned, unsigned>> drives;
            Keys spread;
        };
        // A tenth above 1000 is 1100, so 1090 passes and only 1110, at index 2, is named. In the
        // last case the limit is 4400000000, beyond 32 bits; wrapped, it would become 105032704
        // and all three drives would be reported. The largest, 4294967295, is only about 7 percent
        // above the smallest.
        const std::vector<Case> cases = {
            {"1000, 1090 and 1110 blocks", {{0, 0}, {0, 1}, {0, 2}}, {2}},
            {"a failed drive is not measured", {{0, 0}, {0, 3}}, {}},
            {"every drive failed", {{0, 3}, {1, 3}}, {}},
            {"four billion blocks and more", {{1, 0}, {1, 1}, {1, 2}}, {}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Each case adds one more array to the same node, so drives are shared between cases.
            // That does not matter, as only the size fault of the new array's own list is picked
            // out.
            const std::vector<QError> spread =
                ErrorsOf(BuildArrayFaultList(AddArray(node, MapOf(node, c.drives), {})), 1034);
            ASSERT_EQ(spread.size(), c.spread.empty() ? 0u : 1u);
            // The first entry is read only when one is expected; the assertion above has then made
            // sure that it exists.
            if (!c.spread.empty()) {
                EXPECT_EQ(spread[0].GetPhysicalDriveKeys(), c.spread);
            }
        }
    });
}

}  // namespace
