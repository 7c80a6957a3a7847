// Express configuration over nodes read from simulated controllers through
// the real chain: the proposals the configurator writes into the working
// copy it is bound to, the choices and defaults it offers, and the
// expansion of existing arrays with free drives.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "AtomChain.h"
#include "LoadedNodeTest.h"
#include "engine/CommitStep.h"
#include "engine/AutoConfigurator.h"
#include "model/node/families/LocalControllers.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/families/RaidLevel.h"

namespace {

// Size of an ordinary drive in these scenarios. Where a drive must be too large to join an array
// of ordinary drives, the cases give it 2 * kBlocks, so the relation between the two sizes matters
// more than the value.
constexpr uint32_t kBlocks = 71132960;

// A controller of two buses of 16 targets: drives 0 .. count-1 (device
// index = target + 16 x bus) of `blocks` each, then `extra` lines.
std::string MachineText(int count, const std::string& extra = "", uint32_t blocks = kBlocks) {
    // The controller section has to come first, since the drive lines and whatever is in `extra`
    // belong to the controller described above them. Each piece ends in a newline, and `extra` has
    // to do the same if more text is to follow it.
    std::string text =
        "[machine]\n[controller 0]\npci = bus=6 devfn=0x00 slot=2\nfirmware = \"2.50\"\nbuses = 2\ntargets = 16\n"
        "double-parity = yes\n";
    // Index 17 becomes bus=1 target=1. Two buses of 16 targets give room for 32 drives, so `count`
    // plus the drives in `extra` must stay within that.
    for (int i = 0; i < count; ++i)
        text += "drive = bus=" + std::to_string(i / 16) + " target=" + std::to_string(i % 16) +
                " blocks=" + std::to_string(blocks) + "\n";
    return text + extra;
}

// Uses the same index arithmetic as MachineText, so that a drive of another size can be appended
// through `extra`. The index must not be below the `count` passed there, or two lines would
// describe the same bus and target.
std::string Drive(int index, uint32_t blocks) {
    return "drive = bus=" + std::to_string(index / 16) + " target=" + std::to_string(index % 16) +
           " blocks=" + std::to_string(blocks) + "\n";
}

// A RAID 1 logical drive on drives 0 and 1; size 0 takes all their room.
std::string Mirror(int size = 0) {
    // The text format takes the RAID code as a number; the expansion cases below expect raid=2 to
    // come back as kRaid1Code.
    return "logical = number=0 raid=2 drives=0:0,0:1 stripe=16 size=" + std::to_string(size) + "\n";
}

// An array as its data drives, spares and the RAID codes of its logical
// drives in label order.
struct Shape {
    std::vector<uint16_t> data;
    std::vector<uint16_t> spares;
    std::vector<int> raids;
    // Lets EXPECT_EQ compare whole vectors of shapes. Order counts in all three lists, so expected
    // values must list drives in ascending index and RAID codes in label order.
    bool operator==(const Shape&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Shape.
// LayoutOf also uses its output as data and two tests compare it with literals, so a change of
// wording or spacing breaks them.
void PrintTo(const Shape& shape, std::ostream* out) {
    auto list = [out](const std::vector<uint16_t>& values) {
        // Every value is followed by a space and an empty list prints nothing, so an array without
        // spares reads "spares raids 3 }".
        for (uint16_t v : values) *out << v << ' ';
    };
    *out << "{data ";
    list(shape.data);
    *out << "spares ";
    list(shape.spares);
    *out << "raids ";
    for (int r : shape.raids) *out << r << ' ';
    *out << '}';
}

std::vector<Shape> ShapesOf(QScsiController& node) {
    // Held for the whole walk, as every query below goes to this node's arrays. LayoutOf calls
    // this function while holding a guard on the same node, so guards must be able to nest.
    ActiveControllerGuard guard(node);
    std::vector<Shape> shapes;
    for (uint16_t number = 0; number < kContainerCapacity<QArray>; ++number) {
        const QArray* array = node.GetArrays().Get(number);
        // Array numbers may have gaps. They are skipped, so a position in the result is not
        // necessarily an array number.
        if (array == nullptr) continue;
        Shape shape;
        // Asks for every possible drive index instead of following the order in which drives were
        // added, which makes both lists ascending for any way the array was built.
        for (uint16_t i = 0; i < kContainerCapacity<QPhysicalDrive>; ++i) {
            if (array->GetDrives().Get(i)) shape.data.push_back(i);
            if (array->GetDrives().GetSpare(i)) shape.spares.push_back(i);
        }
        const auto& labels = array->GetLogicalDrives().GetLabels();
        // The label, not the position i, is the key that finds a logical drive.
        for (uint16_t i = 0; i < labels.GetCount(); ++i)
            shape.raids.push_back(array->GetLogicalDrives().Get(labels.GetLabel(i))->GetRaidCode());
        shapes.push_back(shape);
    }
    return shapes;
}

// Half open: Range(14, 20) yields 14 to 19.
std::vector<uint16_t> Range(uint16_t from, uint16_t to) {
    std::vector<uint16_t> values;
    for (uint16_t i = from; i < to; ++i) values.push_back(i);
    return values;
}

// The parentheses matter: with braces the vector would hold the two numbers count and value
// instead of count copies of value.
std::vector<int> Repeat(int value, size_t count) { return std::vector<int>(count, value); }

// Each array and logical drive of the node as a line: what a new process
// must read back of a committed proposal.
std::vector<std::string> LayoutOf(QScsiController& node) {
    ActiveControllerGuard guard(node);
    std::vector<std::string> lines;
    for (const Shape& shape : ShapesOf(node)) {
        std::ostringstream line;
        PrintTo(shape, &line);
        lines.push_back(line.str());
    }
    for (uint16_t number = 0; number < kContainerCapacity<QArray>; ++number) {
        const QArray* array = node.GetArrays().Get(number);
        if (array == nullptr) continue;
        const auto& labels = array->GetLogicalDrives().GetLabels();
        for (uint16_t i = 0; i < labels.GetCount(); ++i) {
            const QLogicalDrive& drive = *array->GetLogicalDrives().Get(labels.GetLabel(i));
            // Size and drive counts are included because two layouts can agree in their shapes and
            // still differ in how the room is divided among the logical drives.
            lines.push_back("logical drive " + std::to_string(drive.GetNumber()) + " raid " +
                            std::to_string(drive.GetRaidCode()) + " size " + std::to_string(drive.GetSize()) +
                            " drives " + std::to_string(drive.GetDriveBitmap().Count()) + " spares " +
                            std::to_string(drive.GetSpareBitmap().Count()));
        }
    }
    return lines;
}

// An empty result means the node carries no fault, which is how CommitAndReadBack recognises a
// successful commit.
std::vector<int> FaultCodes(const QScsiController& node) {
    std::vector<int> codes;
    for (QErrorListIterator it = node.GetFaultIterator(); it.HasCurrent(); ++it)
        codes.push_back(it.Current()->GetCode());
    return codes;
}

class ExpressChainTest : public LoadedNodeTest {
protected:
    // Runs the scenario over the loaded node and a working copy of it.
    void OnWorkingCopy(const std::string& machine,
                       const std::function<void(QScsiController& node, QScsiController& working)>& scenario) {
        OnLoadedNode<QPciQuillmereController>(machine, [&scenario](QScsiController& node) {
            // The copy lives only as long as the scenario, so nothing may keep a pointer into it
            // afterwards. An engine bound to it must therefore be local to the scenario too.
            auto working = std::make_unique<QScsiController>(node);
            scenario(node, *working);
        });
    }

    // Builds the proposal of the choices on a working copy, commits it
    // against the node it was copied from and keeps its layout; then a new
    // process reads the controller back.
    void CommitAndReadBack(const std::string& machine, const std::function<void(AutoConfigurator&)>& choose,
                           std::vector<std::string>& proposed, std::vector<std::string>& readBack) {
        // The layouts leave the scenarios through files rather than through the captured vectors,
        // because a vector filled in another process would stay empty in this one.
        const std::string kept = Folder() + "/proposal.txt";
        OnWorkingCopy(machine, [&](QScsiController& node, QScsiController& working) {
            AutoConfigurator engine(&working);
            // The choices have to be made before BuildProposal, which turns them into arrays in
            // `working`.
            choose(engine);
            engine.BuildProposal();
            // The commit runs on a system controller made from the working copy, with the original
            // node as the state to compare against. Faults are therefore looked for on `system`,
            // not on `working`.
            QSystemController system(working);
            system.Commit(node);
            EXPECT_TRUE(FaultCodes(system).empty());
            std::ofstream out(kept);
            for (const std::string& line : LayoutOf(working)) out << line << "\n";
        });
        // The output stream was local to the scenario, so it is flushed and closed by the time the
        // file is opened here.
        std::ifstream in(kept);
        for (std::string line; std::getline(in, line);) proposed.push_back(line);
        const std::string backFile = Folder() + "/read-back.txt";
        // `machine` is not passed again: it describes the controller before the commit, whereas
        // this load has to find what the commit left behind.
        OnLoadedNode<QPciQuillmereController>("", [&backFile](QScsiController& node) {
            std::ofstream out(backFile);
            for (const std::string& line : LayoutOf(node)) out << line << "\n";
        });
        std::ifstream back(backFile);
        for (std::string line; std::getline(back, line);) readBack.push_back(line);
    }
};

// Each row rebuilds from a node without arrays, so an empty list of shapes means that the engine
// proposed nothing. The rows cover too few drives for the RAID type, an odd drive left over by
// mirroring, a group split over two arrays, and one spare serving several arrays.
TEST_F(ExpressChainTest, RebuildProposals) {
    struct Case {
        const char* name;
        int drives;
        int raidType;
        int spare;
        std::vector<Shape> shapes;
        std::string extra = "";  // more drives
    };
    std::string larger;
    // With drives 0 to 3 at kBlocks this makes three size groups: four of 71132960, four of
    // 100000000 and two of 130000000. Spare 7, of 100000000 blocks, can stand in for a drive of
    // the first two groups but not for one of 130000000, so the pair 8 and 9 becomes a mirror
    // without a spare.
    for (int i = 4; i < 8; ++i) larger += Drive(i, 100000000);
    for (int i = 8; i < 10; ++i) larger += Drive(i, 130000000);
    const std::vector<Case> cases = {
        {"no drive", 0, kRaid0Code, 0, {}},
        {"one drive, RAID 0", 1, kRaid0Code, 0, {{{0}, {}, {kRaid0Code}}}},
        {"one drive, RAID 1: left as bound", 1, kRaid1Code, 0, {}},
        {"one drive, RAID 5: left as bound", 1, kRaid5Code, 0, {}},
        {"two drives, RAID 1", 2, kRaid1Code, 0, {{{0, 1}, {}, {kRaid1Code}}}},
        {"three drives, RAID 1: a mirror of the two smaller and RAID 0 of the largest",
         3,
         kRaid1Code,
         0,
         {{{0, 1}, {}, {kRaid1Code}}, {{2}, {}, {kRaid0Code}}}},
        {"four drives, RAID 5 with spare", 4, kRaid5Code, 1, {{{0, 1, 2}, {3}, {kRaid5Code}}}},
        {"five drives, RAID 1 with spare", 5, kRaid1Code, 1, {{{0, 1, 2, 3}, {4}, {kRaid1Code}}}},
        {"twenty drives, RAID 5: 14 and 6",
         20,
         kRaid5Code,
         0,
         {{Range(0, 14), {}, {kRaid5Code}}, {Range(14, 20), {}, {kRaid5Code}}}},
        {"the largest spare-taking group's spare is shared, not with a pair of larger drives",
         4,
         kRaid5Code,
         1,
         {{{4, 5, 6}, {7}, {kRaid5Code}}, {{0, 1, 2, 3}, {7}, {kRaid5Code}}, {{8, 9}, {}, {kRaid1Code}}},
         larger},
    };
    for (const Case& c : cases) {
        // The rows share one scenario body, so the trace is what names the failing row.
        SCOPED_TRACE(c.name);
        OnWorkingCopy(MachineText(c.drives, c.extra), [&c](QScsiController&, QScsiController& working) {
            AutoConfigurator engine(&working);
            engine.SetPolicy(AutoConfigurator::kReconfigure);
            engine.SetRaidType(c.raidType);
            engine.SetSpare(c.spare);
            engine.BuildProposal();
            // Compares the order of the arrays as well: in the last row the array of drives 4 to
            // 6, which supplies the spare, comes before that of drives 0 to 3.
            EXPECT_EQ(ShapesOf(working), c.shapes);
        });
    }
}

// In each row with drives the default is the last RAID type offered. Five drives are the first row
// to get a spare by default: dual parity needs four, which leaves one over. Without drives nothing
// is offered, yet the RAID type still reads as RAID 0.
TEST_F(ExpressChainTest, RaidTypeChoicesAndDefaultsFollowTheDrives) {
    struct Case {
        const char* name;
        int drives;
        std::vector<int> choices;
        int raidType;
        int spare;
    };
    const std::vector<Case> cases = {
        {"no drive", 0, {}, kRaid0Code, 0},
        {"one drive", 1, {kRaid0Code}, kRaid0Code, 0},
        {"two drives", 2, {kRaid0Code, kRaid1Code}, kRaid1Code, 0},
        {"three drives", 3, {kRaid0Code, kRaid1Code, kRaid5Code}, kRaid5Code, 0},
        {"five drives", 5, {kRaid0Code, kRaid1Code, kRaid5Code, kDoubleParityShieldCode}, kDoubleParityShieldCode, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnWorkingCopy(MachineText(c.drives), [&c](QScsiController&, QScsiController& working) {
            AutoConfigurator engine(&working);
            engine.InitialiseDefaults();
            EXPECT_TRUE(engine.IsInitialised());
            EXPECT_EQ(engine.GetRaidTypeChoices(), c.choices);
            EXPECT_EQ(engine.GetRaidType(), c.raidType);
            EXPECT_EQ(engine.GetSpare(), c.spare);
            EXPECT_EQ(engine.IsSpareAvailable(), c.spare != 0);
        });
    }
}

// Three drives of 2000000000 blocks in RAID 0 give about 6000000000, more than the 4294967295 a
// 32-bit size can hold. One logical drive cannot cover that, so a second one takes the rest.
TEST_F(ExpressChainTest, AnArrayIsFilledWithLogicalDrivesOfTheLargestSize) {
    struct Case {
        const char* name;
        std::string machine;
        int raidType;
        size_t logicalDrives;
    };
    const std::vector<Case> cases = {
        {"the first takes all the room", MachineText(2), kRaid1Code, 1},
        {"the room is larger than the largest drive", MachineText(3, "", 2000000000u), kRaid0Code, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnWorkingCopy(c.machine, [&c](QScsiController&, QScsiController& working) {
            AutoConfigurator engine(&working);
            engine.SetPolicy(AutoConfigurator::kReconfigure);
            engine.SetRaidType(c.raidType);
            engine.SetSpare(0);
            engine.BuildProposal();
            ActiveControllerGuard guard(working);
            const QArray* array = working.GetArrays().Get(0);
            // Ends the scenario before the pointer is used if no array was proposed.
            ASSERT_NE(array, nullptr);
            ASSERT_EQ(array->GetLogicalDrives().GetCount(), c.logicalDrives);
            const auto& labels = array->GetLogicalDrives().GetLabels();
            // Starts at the largest 32-bit value so that the first logical drive passes; from then
            // on each may be at most as large as the one before it.
            uint32_t previous = 0xFFFFFFFFu;
            for (uint16_t i = 0; i < labels.GetCount(); ++i) {
                const uint32_t size = array->GetLogicalDrives().Get(labels.GetLabel(i))->GetSize();
                EXPECT_LE(size, previous);
                previous = size;
            }
            // Nothing above the minimum is left.
            uint64_t minimum = 0;
            QArray::GetMinimumLogicalDriveSize(minimum);
            // The remaining room depends on RAID type and stripe size, so it is asked for with
            // those of the first logical drive.
            const uint8_t raid = array->GetLogicalDrives().Get(labels.GetLabel(0))->GetRaidCode();
            uint16_t stripe = 0;
            array->GetLogicalDrives().Get(labels.GetLabel(0))->GetStripeSize(stripe);
            // The larger of the two limits applies, so a remainder of up to 2048 is accepted even
            // when the minimum size is smaller.
            EXPECT_LE(array->GetMaximumLogicalDriveSize(raid, stripe, 0xFD00), std::max<uint64_t>(minimum, 2048));
        });
    }
}

// The choices depend on free drives and on room left in existing arrays. Mirror(2000000) uses a
// small part of the 71132960 blocks the pair offers, so expansion is possible without a free
// drive; Mirror() uses all of it and leaves no choice.
TEST_F(ExpressChainTest, PolicyChoicesFollowTheConfigurationAtBinding) {
    struct Case {
        const char* name;
        std::string machine;
        std::vector<int> choices;
        // Expected default. It is reported even when the list is empty, as the last row shows with
        // 2.
        int policy;
    };
    const std::vector<Case> cases = {
        {"unconfigured with free drives: RECONFIGURE and ADD_NEW_ARRAYS_AND_LDRIVES", MachineText(3), {0, 2}, 0},
        {"configured, an expansion is possible: EXPAND too", MachineText(3, Mirror()), {1, 2}, 2},
        {"configured, the free drive fits no array", MachineText(2, Mirror() + Drive(2, 2 * kBlocks)), {2}, 2},
        {"no free drive, an array with room: EXPAND", MachineText(2, Mirror(2000000)), {1}, 1},
        {"no free drive, no room: nothing", MachineText(2, Mirror()), {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnWorkingCopy(c.machine, [&c](QScsiController&, QScsiController& working) {
            AutoConfigurator engine(&working);
            // No row expects -1, so the comparison below also proves that the call wrote a
            // default.
            int policy = -1;
            EXPECT_EQ(engine.GetPolicyChoices(policy), c.choices);
            EXPECT_EQ(policy, c.policy);
            // InitialiseDefaults must settle on the same policy that GetPolicyChoices reported.
            engine.InitialiseDefaults();
            EXPECT_EQ(engine.GetPolicy(), c.policy);
        });
    }
}

// The engine writes into the working copy it is bound to, so a query that tried out layouts there
// could destroy the proposal. The shapes are taken before the queries and compared after them.
TEST_F(ExpressChainTest, AskingForChoicesLeavesTheProposal) {
    OnWorkingCopy(MachineText(4, Mirror()), [](QScsiController&, QScsiController& working) {
        AutoConfigurator engine(&working);
        engine.SetPolicy(AutoConfigurator::kExpand);
        engine.SetMigration(AutoConfigurator::kMigrateIfNecessary);
        engine.BuildProposal();
        const std::vector<Shape> proposed = ShapesOf(working);
        // Checked first because the next line reads element 0.
        ASSERT_EQ(proposed.size(), 1u);
        EXPECT_EQ(proposed[0].data, (std::vector<uint16_t>{0, 1, 2, 3}));
        int option = -1;
        EXPECT_EQ(engine.GetMigrationChoices(option), std::vector<int>{0});
        int policy = -1;
        EXPECT_EQ(engine.GetPolicyChoices(policy), (std::vector<int>{1, 2}));
        EXPECT_EQ(engine.GetRaidTypeChoices().empty(), false);
        EXPECT_EQ(ShapesOf(working), proposed);
        // The setting made before the build must also survive the queries.
        EXPECT_EQ(engine.GetMigration(), AutoConfigurator::kMigrateIfNecessary);
    });
}

// A mirror needs an even number of drives, so a single free drive can join only if the array
// changes its RAID type. The full mirror holds 71132960 blocks of data; RAID 5 over three drives
// offers about 2 x 71132960 = 142265920, so the migrated logical drive needs half and a second one
// fills the rest. Over five drives, dual parity offers about three drives' worth and RAID 5 four.
TEST_F(ExpressChainTest, ExpandingAMirrorMigratesItsLogicalDrivesOnlyWhenAllowed) {
    struct Case {
        const char* name;
        int drives;
        int migration;
        std::vector<Shape> shapes;
    };
    const std::vector<Case> cases = {
        {"no migration: the drive becomes a RAID 0 array",
         3,
         AutoConfigurator::kNoMigration,
         {{{0, 1}, {}, {kRaid1Code}}, {{2}, {}, {kRaid0Code}}}},
        // Dual parity needs four drives; RAID 5 passes, and the room the
        // migration frees takes a RAID 5 logical drive.
        {"migration if necessary: RAID 5 over three",
         3,
         AutoConfigurator::kMigrateIfNecessary,
         {{{0, 1, 2}, {}, {kRaid5Code, kRaid5Code}}}},
        {"three free drives: dual parity is tried first",
         5,
         AutoConfigurator::kMigrateIfNecessary,
         {{{0, 1, 2, 3, 4}, {}, {kDoubleParityShieldCode, kDoubleParityShieldCode}}}},
        {"three free drives, RAID 5 only",
         5,
         AutoConfigurator::kRaid5Only,
         {{{0, 1, 2, 3, 4}, {}, {kRaid5Code, kRaid5Code}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnWorkingCopy(MachineText(c.drives, Mirror()), [&c](QScsiController&, QScsiController& working) {
            AutoConfigurator engine(&working);
            // The policy has to be set before the migration, because a policy change puts the
            // migration back to its default, as the last scenario of this test checks.
            engine.SetPolicy(AutoConfigurator::kExpand);
            engine.SetMigration(c.migration);
            engine.BuildProposal();
            EXPECT_EQ(ShapesOf(working), c.shapes);
        });
    }
    // Here SetMigration is left out on purpose, to see the default that comes with the policy.
    OnWorkingCopy(MachineText(3, Mirror()), [](QScsiController&, QScsiController& working) {
        AutoConfigurator engine(&working);
        engine.SetPolicy(AutoConfigurator::kExpand);
        int option = -1;
        EXPECT_EQ(engine.GetMigrationChoices(option), (std::vector<int>{0, 3}));
        EXPECT_EQ(option, 3);
        EXPECT_EQ(engine.GetMigration(), 3);  // the policy change took the default
    });
}

TEST_F(ExpressChainTest, AnArrayWithoutLogicalDrivesMakesTheExpansionRaid0) {
    // Drives 0 and 1 in an array of the working copy without logical drives;
    // 2 and 3 are too large to join it.
    const std::string machine = MachineText(2, Drive(2, 2 * kBlocks) + Drive(3, 2 * kBlocks));
    OnWorkingCopy(machine, [](QScsiController&, QScsiController& working) {
        {
            // The block ends the guard once the array is in place, before the engine is created.
            ActiveControllerGuard guard(working);
            QArray array = working.NewArray();
            for (uint16_t index : {0, 1}) array.GetDrives().Add(*working.GetPhysicalDrives().Get(index));
            // The array is complete, with its drives added, before it goes into the node's list;
            // the two calls on the node follow, when the list already holds it.
            working.GetArrays().Add(array);
            working.DistributeContextToArrays();
            working.UpdateDriveRoles();
        }
        // Created only now because the engine starts from the configuration it finds when it is
        // bound; an array added later would not be part of that.
        AutoConfigurator engine(&working);
        engine.SetPolicy(AutoConfigurator::kExpand);
        engine.BuildProposal();
        const std::vector<Shape> shapes = ShapesOf(working);
        ASSERT_EQ(shapes.size(), 2u);
        EXPECT_EQ(shapes[0].data, (std::vector<uint16_t>{0, 1}));
        // The expected list takes its length from the actual one, so this checks that every code
        // is RAID 0 whatever their number. An empty list would match too, hence the separate check
        // that there are some.
        EXPECT_EQ(shapes[0].raids, Repeat(kRaid0Code, shapes[0].raids.size()));
        EXPECT_FALSE(shapes[0].raids.empty());
        // The two large drives form an array of their own. It is RAID 0 as well, although two free
        // drives on an unconfigured controller default to RAID 1.
        EXPECT_EQ(shapes[1].data, (std::vector<uint16_t>{2, 3}));
        EXPECT_EQ(shapes[1].raids, Repeat(kRaid0Code, shapes[1].raids.size()));
        EXPECT_FALSE(shapes[1].raids.empty());
    });
}

// Each build replaces the previous proposal instead of adding to it. Otherwise the second build
// would find no free drives, as the first has used all four.
TEST_F(ExpressChainTest, ProposalsStartFromTheConfigurationAtBinding) {
    OnWorkingCopy(MachineText(4), [](QScsiController&, QScsiController& working) {
        AutoConfigurator engine(&working);
        engine.SetPolicy(AutoConfigurator::kReconfigure);
        engine.SetRaidType(kRaid1Code);
        engine.SetSpare(0);
        engine.BuildProposal();
        EXPECT_EQ(ShapesOf(working), (std::vector<Shape>{{{0, 1, 2, 3}, {}, {kRaid1Code}}}));
        engine.SetRaidType(kRaid0Code);
        engine.BuildProposal();
        EXPECT_EQ(ShapesOf(working), (std::vector<Shape>{{{0, 1, 2, 3}, {}, {kRaid0Code}}}));
        engine.SetPolicy(AutoConfigurator::kAddArraysOnly);
        engine.BuildProposal();
        // The RAID 0 array of the previous build is gone: the configuration at binding had no
        // arrays, and this policy proposes none here.
        EXPECT_TRUE(ShapesOf(working).empty());
        // A copy keeps the snapshot of its own.
        AutoConfigurator copy(engine);
        // The copy is bound to the same working copy as `engine`, so both write to the same place
        // while each keeps its own policy.
        copy.SetPolicy(AutoConfigurator::kReconfigure);
        copy.BuildProposal();
        EXPECT_EQ(ShapesOf(working).size(), 1u);
        // The policy set on the copy must not reach `engine`, which still adds arrays only and so
        // removes what the copy has just proposed.
        engine.BuildProposal();
        EXPECT_TRUE(ShapesOf(working).empty());
    });
}

TEST_F(ExpressChainTest, ACommittedProposalIsReadBackByANewProcess) {
    std::vector<std::string> proposed, readBack;
    CommitAndReadBack(
        MachineText(4),
        [](AutoConfigurator& engine) {
            engine.SetPolicy(AutoConfigurator::kReconfigure);
            engine.SetRaidType(kRaid5Code);
            engine.SetSpare(1);
        },
        proposed, readBack);
    ASSERT_GE(proposed.size(), 2u);
    // Three data drives and one spare come from the four drives. The literal depends on the format
    // of PrintTo and on RAID 5 having code 3.
    EXPECT_EQ(proposed[0], "{data 0 1 2 spares 3 raids 3 }");
    EXPECT_EQ(readBack, proposed);
}

TEST_F(ExpressChainTest, AnExpansionWithMigrationIsSentAsAChangeAndKeepsTheData) {
    // The same text goes into the machine description and is searched for at the end, so it has to
    // match, character for character, the way the machine writes its sectors.
    const std::string seeded = "sector = unit=0 lba=1000 data=5345454445440a";
    std::vector<std::string> proposed, readBack;
    // Empties the journal first, so that the search for the change command sees only what this run
    // has sent.
    ClearJournal();
    CommitAndReadBack(
        MachineText(3, Mirror(4000000) + seeded + "\n"),
        [](AutoConfigurator& engine) {
            engine.SetPolicy(AutoConfigurator::kExpand);
            engine.SetMigration(AutoConfigurator::kMigrateIfNecessary);
        },
        proposed, readBack);
    ASSERT_GE(proposed.size(), 2u);
    // The 26 characters end right after the first RAID code. This pins the three drives, the lack
    // of spares and the migrated logical drive, and leaves open which logical drives follow.
    EXPECT_EQ(proposed[0].substr(0, 26), "{data 0 1 2 spares raids 3");
    EXPECT_EQ(readBack, proposed);
    bool changed = false;
    // Equal layouts alone would not show how the result came about, so the journal must also hold
    // at least one BMIC write with code 0x54.
    for (const SentCommand& sent : SentCommands(JournalLines()))
        changed = changed || (sent.bmic && sent.write && sent.code == 0x54);
    EXPECT_TRUE(changed);
    // The sector lies in unit 0, the logical drive that moved from a mirror of two drives to RAID
    // 5 over three, and must still have its content at the same address.
    EXPECT_NE(Machine().find(seeded), std::string::npos);
}

}  // namespace
