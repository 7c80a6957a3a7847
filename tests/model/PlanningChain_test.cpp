// The planning aspects of a logical drive on nodes filled from simulated
// controllers through the real chain: what each plans on its private copy of
// the controller, what it leaves in the live one until applied, and the checks
// that say whether a drive may be changed at all.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ChainMachine.h"
#include "FamilyChain.h"
#include "RebuiltNode.h"
#include "atoms/ControllerFields.h"
#include "atoms/LogicalDriveConfigFields.h"
#include "model/node/families/LocalControllers.h"
#include "model/node/planning/LogicalDriveExtensionAspect.h"
#include "model/node/planning/LogicalDriveMigrationAspect.h"
#include "model/node/planning/LogicalDriveReceivers.h"
#include "model/node/planning/ModifyLogicalDriveAspect.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/families/RaidLevel.h"

namespace {

// Four targets fill a bus before the next one starts: index 5 becomes bus=1 target=1. MachineOf
// describes two buses of four targets, so a count above 8 would name a bus it does not have.
std::string Drives(int count, uint32_t blocks) {
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "drive = bus=" + std::to_string(i / 4) + " target=" + std::to_string(i % 4) +
                 " blocks=" + std::to_string(blocks) + "\n";
    return lines;
}

// The first `count` drives as a drive list of a logical line.
std::string Members(int count, int first = 0) {
    // Uses the same index split as Drives, so both name the same disks: Members(2, 3) gives
    // "0:3,1:0". The comma goes in only once the list holds something.
    std::string list;
    for (int i = first; i < first + count; ++i)
        list += (list.empty() ? "" : ",") + std::to_string(i / 4) + ":" + std::to_string(i % 4);
    return list;
}

// The raid argument is a code, not the level's number: the tests here pass 0 for RAID 0, 1 for
// RAID 4, 2 for a mirror and 3 for RAID 5. Size and offset count sectors.
std::string Logical(int number, int raid, const std::string& drives, uint64_t size, uint32_t offset = 0,
                    int stripe = 32) {
    return "logical = number=" + std::to_string(number) + " raid=" + std::to_string(raid) + " drives=" + drives +
           " stripe=" + std::to_string(stripe) + " size=" + std::to_string(size) + " offset=" + std::to_string(offset) +
           "\n";
}

// One controller of two buses of four targets with these lines.
std::string MachineOf(const std::string& firmware, const std::string& lines) {
    return "[controller 0]\npci = bus=6 devfn=0x00 slot=2\nfirmware = \"" + firmware + "\"\nbuses = 2\ntargets = 4\n" +
           lines;
}

// The machine with drive `index` of its first controller failed after its
// logical drives were laid out.
std::string WithFailedDrive(const std::string& text, int index) {
    // Failing the drive in the finished text keeps the logical drives exactly as laid out. The at
    // call throws on an index past the drive list instead of writing outside it.
    return Edited(text, [index](vlmsim::Controller& c) { c.drives.at(size_t(index)).failed = true; });
}

// Receives what a modification aspect tells, in call order.
struct Recorder : LogicalDriveCapabilityReceiver, LogicalDriveParameterReceiver {
    // One list for both receiver interfaces, so a comparison checks the order of the calls as well
    // as their values.
    std::vector<std::string> calls;
    void ReceiveAcceleratorAvailable(bool available) override { calls.push_back(Flag("available", available)); }
    void ReceiveSspAvailable(bool available) override { calls.push_back(Flag("ssp", available)); }
    void ReceiveAccelerator(uint8_t enabled) override { calls.push_back("accelerator " + std::to_string(enabled)); }
    // The qualified name forwards to the capability base, whose answer decides for the whole
    // recorder.
    bool IsValid() const override { return LogicalDriveCapabilityReceiver::IsValid(); }
    // Flag("ssp", false) gives "ssp 0", the spelling that the expected lists in the cases use.
    static std::string Flag(const char* name, bool value) { return std::string(name) + (value ? " 1" : " 0"); }
};

// Each scenario gets a fresh machine, bus and node inside InChild. OnNode fixes the family at
// compile time, while OnNodeOf picks it from a value, which lets a table of cases run over several
// families.
class PlanningChainTest : public FamilyChainTest {
protected:
    // A node of family P filled from the machine's first controller as an
    // image reads it: a rebuild, the lock, a rebuild that loads.
    template <class P>
    void OnNode(const std::string& machine, const std::function<void(QScsiController&)>& scenario) {
        // Written before the bus is opened, since the bus and the node below are to find this
        // machine.
        WriteMachine(machine);
        InChild([&] {
            QHostContext host;
            QBusInterface bus(host);
            ASSERT_TRUE(bus.IsLoaded());
            const auto handle = static_cast<uint16_t>(OpenController(bus, 0));
            // An assertion here leaves only the lambda, which is enough to skip the scenario when
            // no controller could be opened.
            ASSERT_NE(handle, 0);
            {
                // The node and its family object both use the bus, so the inner block ends their
                // life while the bus and the host context still exist.
                QScsiController node(OnePathContext(), bus, handle, P(&bus, handle));
                Populate(node);
                // These two checks guard the scenarios: a node still in a lock condition would
                // hold no drives, and DriveOf would then fail for a reason unrelated to the test.
                ASSERT_EQ(node.GetLockState(), 0);
                ASSERT_TRUE(node.IsLoaded());
                // Filling the node sends commands of its own. Dropping them here makes Writes
                // report only what the scenario caused.
                ClearJournal();
                scenario(node);
            }
            // Runs after the node is gone, so that no cache stays set as the current one when the
            // child ends.
            QCurrentCache::Set(nullptr);
        });
    }

    enum class Family { kTamsk, kWelkant, kQuillmere };
    // Each case names a different template instance, so the choice has to be spelled out; a new
    // enumerator needs its own line here.
    void OnNodeOf(Family family, const std::string& machine, const std::function<void(QScsiController&)>& scenario) {
        switch (family) {
            case Family::kTamsk: return OnNode<QPciTamskController>(machine, scenario);
            case Family::kWelkant: return OnNode<QPciWelkantController>(machine, scenario);
            case Family::kQuillmere: return OnNode<QPciQuillmereController>(machine, scenario);
        }
    }

    // The array holding logical drive `number`, and the drive.
    static QArray& ArrayOf(QScsiController& node, int number) {
        // Goes through the labels instead of counting from 0, because the array numbers in use
        // need not be consecutive.
        auto& arrays = node.GetArrays();
        const auto labels = arrays.GetLabels();
        for (uint16_t i = 0; i < labels.GetCount(); ++i) {
            QArray* array = arrays.Get(labels.GetLabel(i));
            if (array != nullptr && array->GetLogicalDrives().Get(uint16_t(number)) != nullptr) return *array;
        }
        // The return type demands a reference even on a miss, so the failure is recorded without
        // stopping and the first labelled array is returned. This presumes that the node has at
        // least one array.
        ADD_FAILURE() << "no array holds logical drive " << number;
        return *arrays.Get(labels.GetLabel(0));
    }
    static QLogicalDrive& DriveOf(QScsiController& node, int number) {
        return *ArrayOf(node, number).GetLogicalDrives().Get(uint16_t(number));
    }

    // Commands written to the controller since the scenario began.
    std::vector<std::string> Writes() const { return JournalLinesWith({"dir=write"}); }
};

// Modification.

TEST_F(PlanningChainTest, TheAcceleratorIsPlannedOnACopyAndWrittenIntoTheLiveDriveByApply) {
    const std::string drives = Drives(3, 71132960) + Logical(0, 3, Members(3), 4000000);
    // The setting serves twice: it is what the aspect starts from and what the live drive must
    // still report until Apply.
    struct Case {
        const char* name;
        std::string cache;  // an extra machine line
        uint8_t setting;    // what the aspect starts from
        std::vector<std::string> described;
    };
    // The rows differ only in the stored line for 0xC1 with a 0 at 210. With it the aspect reports
    // no accelerator as available and starts from 0 instead of 1.
    const std::vector<Case> cases = {
        {"with a cache", "", 1, {"available 1", "ssp 0"}},
        {"without a cache", StoredLine(0xC1, {{210, {0}}}), 0, {"available 0", "ssp 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnNode<QPciWelkantController>(MachineOf("2.50", drives + c.cache), [&](QScsiController& node) {
            QLogicalDrive& live = DriveOf(node, 0);
            // Reads the mask afresh on each call, activating the node first, so values taken
            // before and after a step can be compared.
            const auto mask = [&] {
                node.Activate();
                return CacheDisableMaskAtom(node.GetCache()).Value();
            };
            const unsigned long before = mask();
            const AspectHandle<ModifyLogicalDriveAspect> aspect = live.GetModifyLogicalDriveAspect();
            ASSERT_TRUE(aspect->IsValid());
            EXPECT_EQ(aspect->GetArrayAccelerator(), c.setting);
            // No host access is offered on this node, which agrees with the "ssp 0" that both rows
            // expect from Describe.
            EXPECT_EQ(aspect->GetHostAccess(), nullptr);
            Recorder recorder;
            aspect->Describe(recorder);
            EXPECT_EQ(recorder.calls, c.described);

            aspect->SetArrayAccelerator(0);
            // 9 is neither off nor on, so a getter that left its argument untouched would fail the
            // comparisons below.
            uint8_t planned = 9, held = 9;
            aspect->GetPrivateDrive()->GetArrayAcceleratorEnabled(planned);
            EXPECT_EQ(planned, 0);
            // Setting the accelerator off has changed the private drive alone: the live mask and
            // the live getter both still give the old answer.
            EXPECT_EQ(mask(), before);
            live.GetArrayAcceleratorEnabled(held);
            EXPECT_EQ(held, c.setting);

            aspect->Apply();
            live.GetArrayAcceleratorEnabled(held);
            EXPECT_EQ(held, 0);
            // Only the row that started from 1 really switches something off. In the other, 0 is
            // written over 0 and the mask has to stay as it was.
            EXPECT_EQ(mask() != before, c.setting == 1);
            // Planning and applying write only the cache; nothing reaches the controller.
            EXPECT_EQ(Writes(), std::vector<std::string>{});
        });
    }
}

TEST_F(PlanningChainTest, ADriveWithAFailedMemberOrOfItsOwnCannotBeModified) {
    struct Case {
        const char* name;
        std::string lines;
        int code;  // 0: allowed
    };
    // The healthy row and the RAID 5 row share one layout, so the failed member alone explains the
    // different result. The RAID 0 row shows that the refusal does not depend on redundancy.
    const std::vector<Case> cases = {
        {"healthy", Drives(3, 71132960) + Logical(0, 3, Members(3), 4000000), 0},
        {"a failed member under RAID 5", Drives(3, 71132960) + Logical(0, 3, Members(3), 4000000), 299},
        {"a failed member under RAID 0", Drives(3, 71132960) + Logical(0, 0, Members(3), 4000000), 299},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string machine = MachineOf("2.50", c.lines);
        // Drive 1 is a member in each of the layouts, so failing it always hits the logical drive
        // under test.
        OnNode<QPciWelkantController>(c.code == 0 ? machine : WithFailedDrive(machine, 1), [&](QScsiController& node) {
            // The starting code 7 shows whether the check writes its result: CanModify leaves the
            // error alone when it allows the change, so 7 survives, and puts 299 there when it
            // refuses.
            QError error(7);
            EXPECT_EQ(DriveOf(node, 0).CanModify(error), c.code == 0);
            EXPECT_EQ(error.GetCode(), c.code == 0 ? 7 : c.code);
        });
    }
}

// Extension.

uint64_t SizeOf(const QLogicalDrive& drive) { return drive.GetSize(); }

TEST_F(PlanningChainTest, AnExtensionIsTriedOnAThrowAwayCopyAndJudgedByTheRules) {
    // A mirror of two drives: its data fits 71132960 sectors, its geometry 64 x 32 x 65535.
    const std::string machine = MachineOf("2.50", Drives(2, 71132960) + Logical(0, 2, Members(2), 4000000));
    OnNode<QPciTamskController>(machine, [&](QScsiController& node) {
        QLogicalDrive& live = DriveOf(node, 0);
        const uint64_t before = SizeOf(live);
        const uint64_t maximum = live.GetMaximumSize();
        // That is 134215680 sectors, well above the 71132960 that the mirror can hold. The drives
        // therefore run out before the geometry does, which lets the cases below reach both
        // refusals.
        ASSERT_EQ(maximum, 64ull * 32 * 65535);
        AspectHandle<LogicalDriveExtensionAspect> aspect = live.GetExtensionAspect();
        ASSERT_TRUE(aspect->IsValid());
        EXPECT_EQ(aspect->GetCurrentSize(), before);
        struct Case {
            const char* name;
            uint64_t size;
            int code;  // 0: it can grow
        };
        // A cylinder is 64 x 32 = 2048 sectors. 100000000 lies between the drives' 71132960 and
        // the geometry's 134215680, so it is refused for lack of space with 1047, while maximum +
        // 1 breaks the geometry limit.
        const std::vector<Case> cases = {
            {"one cylinder more", before + 64 * 32, 0},
            {"the largest growth", before + aspect->GetMaximumExtension(), 0},
            {"a cylinder beyond it", before + aspect->GetMaximumExtension() + 64 * 32, 1047},
            {"beyond the drives", 100000000, 1047},
            {"one sector beyond the geometry", maximum + 1, kFaultExtensionOutOfReach},
            {"beyond 32 bits", 1ull << 32, kFaultExtensionOutOfReach},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Unlike CanModify, CanExtend clears the code on success, so the 7 has to become 0 in
            // the rows that can grow.
            QError error(7);
            // The size travels as a low and a high half. For 1ull << 32 these are 0 and 1, so a
            // check that overlooked the high half would see a size of 0.
            EXPECT_EQ(aspect->CanExtend(uint32_t(c.size), uint32_t(c.size >> 32), error), c.code == 0);
            EXPECT_EQ(error.GetCode(), c.code);
            // The working copy keeps its size.
            EXPECT_EQ(aspect->GetCurrentSize(), before);
            EXPECT_EQ(SizeOf(*aspect->GetWorkingDrive()), before);
        }
        EXPECT_GT(aspect->GetMaximumExtension(), 0u);
        EXPECT_GE(aspect->GetMaximumExtensionRawSize(), aspect->GetMaximumExtension());

        // Planned on the working drive, written into the live one by Apply;
        // before a size is planned Apply leaves the drive alone.
        aspect->Apply();
        EXPECT_EQ(SizeOf(live), before);
        // Twenty cylinders, 40960 sectors, are added; the sum still fits 32 bits, so the high half
        // passed below is 0.
        const uint64_t grown = before + 20 * 64 * 32;
        aspect->SetNewSize(uint32_t(grown), 0);
        EXPECT_EQ(aspect->GetCurrentSize(), grown);
        EXPECT_EQ(SizeOf(live), before);
        // A copy, or an assignment, plans on a working copy of its own.
        LogicalDriveExtensionAspect copy(*aspect.Get());
        // Built from a context of its own, so it already owns a working drive when the assignment
        // arrives. That covers replacing a plan, where the line above covers copying into a new
        // object.
        LogicalDriveExtensionAspect assigned(*live.GetContext());
        assigned = copy;
        EXPECT_EQ(copy.GetNewSize(), grown);
        EXPECT_NE(copy.GetWorkingDrive(), aspect->GetWorkingDrive());
        EXPECT_NE(assigned.GetWorkingDrive(), copy.GetWorkingDrive());
        // Growing one of the three by another cylinder must leave the other two at the old plan; a
        // shared working drive would move them all.
        copy.SetNewSize(uint32_t(grown + 64 * 32), 0);
        EXPECT_EQ(copy.GetCurrentSize(), grown + 64 * 32);
        EXPECT_EQ(assigned.GetCurrentSize(), grown);
        EXPECT_EQ(aspect->GetCurrentSize(), grown);

        aspect->Apply();
        // The live drive takes the size planned in this aspect, not the larger one in the copy,
        // which is never applied.
        EXPECT_EQ(SizeOf(live), grown);
        EXPECT_EQ(Writes(), std::vector<std::string>{});
    });
}

TEST_F(PlanningChainTest, ALargeGrowthIsWarnedOnlyWhereTheControllerTakesLargeDrives) {
    // 1100000000 sectors on three drives of 600000000 blocks: a large drive.
    const std::string lines = Drives(3, 600000000) + Logical(0, 0, Members(3), 1100000000);
    // The flag also picks the family further down: Tamsk when true, Welkant when false.
    struct Case {
        const char* name;
        bool large;
    };
    for (const Case& c : std::vector<Case>{{"large-capable", true}, {"without large drives", false}}) {
        SCOPED_TRACE(c.name);
        const auto scenario = [&](QScsiController& node) {
            QLogicalDrive& live = DriveOf(node, 0);
            AspectHandle<LogicalDriveExtensionAspect> aspect = live.GetExtensionAspect();
            ASSERT_TRUE(aspect->IsValid());
            QError error;
            // The smaller geometry refuses 1200000000 outright, so the warning checks that follow
            // do not apply to this family.
            if (!c.large) {
                // Its geometry reaches no further than 1052819775 sectors.
                EXPECT_FALSE(aspect->CanExtend(1200000000u, 0, error));
                EXPECT_EQ(error.GetCode(), kFaultExtensionOutOfReach);
                return;
            }
            EXPECT_EQ(live.GetMaximumSize(), uint64_t{LargeLogicalDriveLimit});
            // The three drives hold 1800000000 sectors under RAID 0, so 1200000000 fits. The call
            // returns true and still leaves a code, so a caller must judge by the return value and
            // not by a code of 0.
            EXPECT_TRUE(aspect->CanExtend(1200000000u, 0, error));
            EXPECT_EQ(error.GetCode(), kWarningBeyondGeometryLimit);
            // The next check starts afresh.
            EXPECT_FALSE(aspect->CanExtend(1900000000u, 0, error));
            // 1900000000 exceeds those 1800000000 sectors. The refusal replaces the warning left
            // in the error by the call before.
            EXPECT_EQ(error.GetCode(), 1047);
            // Planting the warning by hand checks the other refusal in the same way: a high half
            // of 1 means 4294967296 sectors, and the old code must not survive it.
            error = QError(kWarningBeyondGeometryLimit);
            EXPECT_FALSE(aspect->CanExtend(0, 1, error));
            EXPECT_EQ(error.GetCode(), kFaultExtensionOutOfReach);
        };
        OnNodeOf(c.large ? Family::kTamsk : Family::kWelkant, MachineOf("2.50", lines), scenario);
    }
}

TEST_F(PlanningChainTest, ADriveAtItsGeometrysMaximumCannotBeExtendedDespiteFreeSpace) {
    struct Case {
        const char* name;
        uint64_t size;
        bool extensible;
    };
    // Under RAID 0 the two drives offer 142265920 sectors. The first row takes 134215680 of them,
    // so roughly 8050240 stay free although the geometry is used up.
    const std::vector<Case> cases = {
        {"64 x 32 x 65535 sectors on two drives", 64ull * 32 * 65535, false},
        {"room to grow", 4000000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string machine = MachineOf("2.50", Drives(2, 71132960) + Logical(0, 0, Members(2), c.size));
        OnNode<QPciTamskController>(machine, [&](QScsiController& node) {
            QLogicalDrive& live = DriveOf(node, 0);
            // Only the full row depends on the drive having exactly the requested size; the other
            // merely needs to stay below the limit.
            if (!c.extensible) {
                ASSERT_EQ(SizeOf(live), c.size);
            }
            // Space is free in both rows, so the refusal below can come only from the geometry.
            EXPECT_TRUE(ArrayOf(node, 0).HasFreeSpace());
            QError error;
            EXPECT_EQ(live.CanExtend(error), c.extensible);
            EXPECT_EQ(error.GetCode(), c.extensible ? 0 : kFaultExtensionOutOfReach);
            AspectHandle<LogicalDriveExtensionAspect> aspect = live.GetExtensionAspect();
            // The aspect has to agree with the drive's own check: its maximum extension is 0
            // exactly where CanExtend refuses.
            EXPECT_EQ(aspect->GetMaximumExtension() > 0, c.extensible);
        });
    }
}

TEST_F(PlanningChainTest, TheFirmwareConditionOfAnExtensionFollowsTheFamily) {
    const std::string lines = Drives(3, 71132960) + Logical(0, 3, Members(3), 4000000);
    // The version is meaningful only with code 793, where it names the firmware that the family
    // needs; the other rows expect 0.
    struct Case {
        const char* name;
        Family family;
        std::string firmware;
        uint8_t ownerFlag;
        int code;  // 0: supported
        float version;
    };
    // Tamsk appears on both sides of its limit: 2.00 is below 2.04 and gives 793, while 2.04
    // itself passes that comparison and ends at 792, the code of a family that names no firmware.
    // Owner flag 1 is supported where the same family without it gets 791.
    const std::vector<Case> cases = {
        {"owner flag 1", Family::kWelkant, "2.50", 1, 0, 0.0f},
        {"a family that names no firmware", Family::kQuillmere, "2.50", 0, 792, 0.0f},
        {"a firmware without a version", Family::kWelkant, "2.50", 0, 791, 0.0f},
        {"firmware below the family's", Family::kTamsk, "2.00", 0, 793, 2.04f},
        {"firmware at the family's", Family::kTamsk, "2.04", 0, 792, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnNodeOf(c.family, MachineOf(c.firmware, lines), [&](QScsiController& node) {
            QLogicalDrive& live = DriveOf(node, 0);
            node.Activate();
            // Stored in the live drive's cache before the aspect is taken, so the plan starts from
            // a controller that already holds the flag.
            SnapshotVolumeTypeAtom(live.GetNumber(), live.GetCache()) = c.ownerFlag;
            AspectHandle<LogicalDriveExtensionAspect> aspect = live.GetExtensionAspect();
            QError error(7);
            // -1 appears in no row, so even the rows that expect 0 prove that the check wrote the
            // version. The error, by contrast, keeps its 7 when the extension is supported.
            float version = -1;
            EXPECT_EQ(aspect->CheckFirmwareSupport(error, version), c.code == 0);
            EXPECT_EQ(error.GetCode(), c.code == 0 ? 7 : c.code);
            EXPECT_EQ(version, c.version);
        });
    }
}

// Migration.

std::vector<int> LevelCodes(const LogicalDriveRaidAndStripeSizeMigrationAspect& aspect) {
    // Keeps the order of the list, which the test below compares along with its contents.
    std::vector<int> codes;
    for (auto it = aspect.LevelsBegin(); it != aspect.LevelsEnd(); ++it) codes.push_back(RaidCodeOf(**it));
    return codes;
}

TEST_F(PlanningChainTest, TheLevelListHoldsTheOfferedLevelsAndTheDrivesOwn) {
    struct Case {
        const char* name;
        int raid;
        std::vector<int> codes;
    };
    // RAID 5 has code 3 and is offered already, so it is listed once. RAID 4 has code 1 and is
    // not, so it is added behind the others. Being listed is no permission: code 2 appears for
    // three drives although the next test sees a mirror refused there.
    const std::vector<Case> cases = {
        {"RAID 5, offered", 3, {0, 2, 3}},
        {"RAID 4, no longer offered", 1, {0, 2, 3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string machine = MachineOf("2.50", Drives(3, 71132960) + Logical(0, c.raid, Members(3), 4000000));
        OnNode<QPciTamskController>(machine, [&](QScsiController& node) {
            const AspectHandle<LogicalDriveRaidAndStripeSizeMigrationAspect> aspect =
                DriveOf(node, 0).GetMigrationAspect();
            ASSERT_TRUE(aspect->IsValid());
            EXPECT_EQ(LevelCodes(*aspect.Get()), c.codes);
            ASSERT_NE(aspect->GetTargetRaid(), nullptr);
            // Before anything is selected the target is the drive as it stands: its own level and
            // the stripe of 32 that Logical writes by default.
            EXPECT_EQ(RaidCodeOf(*aspect->GetTargetRaid()), c.raid);
            EXPECT_EQ(aspect->GetTargetStripeSize(), 32);
            // The iterated stripe sizes are those of the target level, and the drive's present
            // stripe must be among them.
            const std::set<uint16_t> sizes(aspect->StripeSizesBegin(), aspect->StripeSizesEnd());
            EXPECT_EQ(sizes, aspect->GetStripeSizesOf(*aspect->GetTargetRaid()));
            EXPECT_TRUE(sizes.count(32));
        });
    }
}

TEST_F(PlanningChainTest, ALevelIsChosenWithAStripeThatPassesAndAppliedOnlyByApply) {
    // RAID 5 with stripe 16 on three drives.
    const std::string machine = MachineOf("2.50", Drives(3, 71132960) + Logical(0, 3, Members(3), 4000000, 0, 16));
    OnNode<QPciTamskController>(machine, [&](QScsiController& node) {
        QLogicalDrive& live = DriveOf(node, 0);
        const AspectHandle<LogicalDriveRaidAndStripeSizeMigrationAspect> aspect = live.GetMigrationAspect();
        ASSERT_TRUE(aspect->IsValid());
        // The cases below keep pointers to these objects, so they have to live until the loop is
        // done.
        const private_ConcreteRAID::Raid0 raid0;
        const private_ConcreteRAID::Raid1 raid1;
        const private_ConcreteRAID::Raid5 raid5;
        QError error;
        // Three drives never mirror.
        EXPECT_FALSE(aspect->CanMigrateToLevel(raid1, error));
        EXPECT_EQ(error.GetCode(), 1052);
        EXPECT_TRUE(aspect->CanMigrateToLevel(raid0, error));
        EXPECT_TRUE(aspect->CanMigrateToStripeSize(64, error));
        // Only some nonzero code is demanded here; which one a stripe of 3 gets is left open.
        EXPECT_FALSE(aspect->CanMigrateToStripeSize(3, error));
        EXPECT_NE(error.GetCode(), 0);

        struct Case {
            const char* name;
            const public_RAID::Raid* level;
            uint16_t stripe;  // what the target takes
        };
        // The order of the rows matters, as each starts from the working drive the last one left.
        // RAID 5 keeps stripe 16 in the first row but takes its default in the third, because a
        // level counts as the drive's own by the working drive and not by the live one.
        const std::vector<Case> cases = {
            {"the drive's own level keeps its stripe", &raid5, 16},
            {"another level takes its default", &raid0, aspect->GetDefaultStripeSize(raid0)},
            {"back to the live drive's level: the working drive's is RAID 0 now", &raid5,
             aspect->GetDefaultStripeSize(raid5)},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            aspect->SelectLevel(*c.level);
            EXPECT_EQ(RaidCodeOf(*aspect->GetTargetRaid()), RaidCodeOf(*c.level));
            EXPECT_EQ(aspect->GetTargetStripeSize(), c.stripe);
            EXPECT_EQ(aspect->GetCurrentStripeSize(), c.stripe);
            EXPECT_EQ(aspect->GetWorkingDrive()->GetRaidCode(), RaidCodeOf(*c.level));
            EXPECT_TRUE(aspect->CheckTarget(error));
            // Checked after each selection: however often the plan changes, the live drive stays
            // at code 3.
            EXPECT_EQ(live.GetRaidCode(), 3);
        }
        // The level goes first, because SelectLevel sets a stripe too and would replace a 64
        // chosen before it.
        aspect->SelectLevel(raid0);
        aspect->SelectStripeSize(64);
        EXPECT_EQ(aspect->GetCurrentStripeSize(), 64);
        uint16_t stripe = 0;
        live.GetStripeSize(stripe);
        EXPECT_EQ(stripe, 16);
        aspect->Apply();
        live.GetStripeSize(stripe);
        EXPECT_EQ(live.GetRaidCode(), 0);
        EXPECT_EQ(stripe, 64);
        EXPECT_EQ(Writes(), std::vector<std::string>{});
    });
}

TEST_F(PlanningChainTest, MigrationIsRefusedForAFailedMemberAndAllowedOtherwise) {
    const std::string machine = MachineOf("2.50", Drives(3, 71132960) + Logical(0, 3, Members(3), 4000000));
    struct Case {
        const char* name;
        std::string machine;
        int code;
    };
    for (const Case& c :
         std::vector<Case>{{"healthy", machine, 0}, {"a failed member", WithFailedDrive(machine, 2), 299}}) {
        SCOPED_TRACE(c.name);
        OnNode<QPciTamskController>(c.machine, [&](QScsiController& node) {
            // CanMigrate clears the 7 when it allows the change, where CanModify would leave it in
            // place.
            QError error(7);
            EXPECT_EQ(DriveOf(node, 0).CanMigrate(error), c.code == 0);
            EXPECT_EQ(error.GetCode(), c.code);
        });
    }
}

// Handles.

TEST_F(PlanningChainTest, AHandleKeptWhileItsDriveHandsOutAnotherAspectStaysUsable) {
    const std::string machine = MachineOf("2.50", Drives(3, 71132960) + Logical(0, 3, Members(3), 4000000));
    OnNode<QPciTamskController>(machine, [&](QScsiController& node) {
        QLogicalDrive& live = DriveOf(node, 0);
        // Three aspects of one drive are held at once, so handing out a later one must not
        // invalidate an earlier one.
        AspectHandle<LogicalDriveExtensionAspect> extension = live.GetExtensionAspect();
        AspectHandle<LogicalDriveRaidAndStripeSizeMigrationAspect> migration = live.GetMigrationAspect();
        const AspectHandle<ModifyLogicalDriveAspect> modification = live.GetModifyLogicalDriveAspect();
        // A count of 1 means that this handle is the sole owner: the drive keeps no reference of
        // its own, and its release frees the aspect.
        EXPECT_EQ(extension.Count(), 1);
        EXPECT_EQ(migration.Count(), 1);
        ASSERT_TRUE(extension->IsValid());
        ASSERT_TRUE(migration->IsValid());
        QError error;
        EXPECT_TRUE(extension->CanExtend(4000000 + 64 * 32, 0, error));
        EXPECT_TRUE(migration->CheckTarget(error));
        // The last release frees each once (the sanitizers watch it).
        extension = AspectHandle<LogicalDriveExtensionAspect>();
        migration = AspectHandle<LogicalDriveRaidAndStripeSizeMigrationAspect>();
        // The modification handle outlives the other two, so releasing them must not take anything
        // away from it.
        EXPECT_TRUE(modification->IsValid());
    });
}

}  // namespace
