// The service checks over controllers of the simulated machine, read through
// the real chain and rebuilt from what they report; arrays without logical
// drives, spares and added drives are made through the model.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChainMachine.h"
#include "RebuiltController.h"
#include "base/FocusKeys.h"
#include "common/ServiceChecks.h"
#include "glue/Focus.h"
#include "model/devices/DeviceIndex.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/devices/QPhysicalDrive.h"
#include "model/node/controller/QScsiController.h"

namespace {

// Runs checks on rebuilt controllers as tables of named cases. A check gets a node it may change,
// and its answer is compared with the expected one.
class ServiceChecksChainTest : public RebuiltControllerTest {
protected:
    struct Case {
        const char* name;
        std::function<bool(QScsiController&)> check;
        bool holds;
    };
    // Each case on a node of its own, so that what one makes stays its own.
    void RunCases(const std::string& machine, const std::vector<Case>& cases) {
        OnRebuilt(machine, [&](QScsiController& live) {
            for (const Case& c : cases) {
                SCOPED_TRACE(c.name);
                // Without the copy, the spare that one case puts on 1:2 would leave that drive
                // taken for the cases after it.
                QScsiController node(live);
                // Declared after the node, so it is destroyed before the controller it was given.
                ActiveControllerGuard guard(node);
                // A check that throws fails under its own case name and the loop goes on;
                // uncaught, the exception would skip the remaining cases.
                try {
                    EXPECT_EQ(c.check(node), c.holds);
                } catch (const std::exception& e) {
                    ADD_FAILURE() << e.what();
                }
            }
        });
    }
};

// The answers rest on the layout of the example: a RAID 5 array with drive 0:0, a full mirror with
// 1:0, free drives 0:3 and 1:2, and the failed drive 1:3 in no logical drive. LogicalDrive takes 0
// for the RAID 5 drive and 1 for the mirror. Changing that machine can change the expected values.
TEST_F(ServiceChecksChainTest, TheChecksOverTheExampleMachine) {
    using namespace Service;
    RunCases(
        vlm::support::ReadFile(VLM_EXAMPLE_MACHINE),
        {
            {"a free drive is not", [](QScsiController& n) { return IsFailedPhysicalDrive(DriveAt(n, 1, 2)); }, false},
            {"the failed drive in no logical drive is",
             [](QScsiController& n) { return IsFailedPhysicalDrive(DriveAt(n, 1, 3)); }, true},
            {"and no spare candidate",
             [](QScsiController& n) { return IsSpareCandidate(ArrayWith(n, 0, 0), DriveAt(n, 1, 3)); }, false},
            {"a free drive is unassigned",
             [](QScsiController& n) { return IsUnassignedPhysicalDrive(DriveAt(n, 0, 3)); }, true},
            {"a member is not", [](QScsiController& n) { return IsUnassignedPhysicalDrive(DriveAt(n, 0, 0)); }, false},
            {"the RAID 5 array can take a free drive",
             [](QScsiController& n) { return CanExpandArray(ArrayWith(n, 0, 0)); }, true},
            {"an array without logical drives cannot be expanded",
             [](QScsiController& n) {
                 // The new array holds 0:3 and has no logical drive. Drive 1:2 is still free, so
                 // the refusal does not come from a lack of drives to add.
                 return CanExpandArray(AddArray(n, {{0, 3}}));
             },
             false},
            {"the free room of the RAID 5 array takes a logical drive",
             [](QScsiController& n) { return CanCreateLogicalDrive(ArrayWith(n, 0, 0)); }, true},
            {"the full mirror takes none", [](QScsiController& n) { return CanCreateLogicalDrive(ArrayWith(n, 1, 0)); },
             false},
            {"no resource volume without a logical drive to serve",
             [](QScsiController& n) { return CanCreateResourceVolume(ArrayWith(n, 0, 0)); }, false},
            {"no selective storage presentation on a local controller",
             [](QScsiController& n) { return IsSspUsable(n); }, false},
            {"the controller has logical drives", [](QScsiController& n) { return HasLogicalDriveCheck(n); }, true},
            {"an array is configured", [](QScsiController& n) { return IsConfiguredCheck(ArrayWith(n, 0, 0)); }, true},
            {"a logical drive is configured", [](QScsiController& n) { return IsConfiguredCheck(LogicalDrive(n, 0)); },
             true},
            {"RAID 5 is not RAID 0", [](QScsiController& n) { return IsRaid0Check(LogicalDrive(n, 0)); }, false},
            {"the mirror is RAID 1", [](QScsiController& n) { return IsRaid1Check(LogicalDrive(n, 1)); }, true},
            {"three data drives are several",
             [](QScsiController& n) { return HasSeveralDataDrives(ArrayWith(n, 0, 0)); }, true},
            {"no failed data drive", [](QScsiController& n) { return HasFailedDataDriveCheck(ArrayWith(n, 0, 0)); },
             false},
            {"no spares", [](QScsiController& n) { return HasSparesCheck(ArrayWith(n, 0, 0)); }, false},
            {"spares cannot be managed without spares",
             [](QScsiController& n) { return CanManageSpares(ArrayWith(n, 0, 0)); }, false},
            {"spares can be managed with one",
             [](QScsiController& n) {
                 // All three answers must hold once 1:2 is a spare; the case before expects
                 // CanManageSpares to refuse the same array without one.
                 QArray& array = ArrayWith(n, 0, 0);
                 AddSpare(n, array, 1, 2);
                 return HasSparesCheck(array) && IsSpareOfArray(array, DriveAt(n, 1, 2)) && CanManageSpares(array);
             },
             true},
            {"a free drive is a spare candidate",
             [](QScsiController& n) { return IsSpareCandidate(ArrayWith(n, 0, 0), DriveAt(n, 1, 2)); }, true},
            {"a smaller drive is no spare candidate for the larger drives",
             [](QScsiController& n) { return IsSpareCandidate(ArrayWith(n, 1, 0), DriveAt(n, 0, 3)); }, false},
            {"an array without data drives",
             [](QScsiController& n) {
                 // Without data drives there is no smallest size, so kNoDataDriveSize comes back.
                 // A drive must not pass as a spare candidate against that value: 1:2 is refused
                 // here, though the RAID 5 array accepts it.
                 QArray& empty = AddArray(n, {});
                 return SmallestDataDriveSize(empty) == kNoDataDriveSize &&
                        !IsSpareCandidate(empty, DriveAt(n, 1, 2)) && !HasSeveralDataDrives(empty) &&
                        !HasLogicalDriveCheck(empty);
             },
             true},
            {"an array can be made from a free drive", [](QScsiController& n) { return CanCreateArrayCheck(n); }, true},
            {"express configuration with a free drive", [](QScsiController& n) { return CanExpressConfigureCheck(n); },
             true},
            {"the configuration can be cleared", [](QScsiController& n) { return CanClearConfigurationCheck(n); },
             true},
            {"a spare can be added to the RAID 5 array",
             [](QScsiController& n) { return CanAddSpareCheck(SpareAdditionRecord(n), ArrayWith(n, 0, 0)); }, true},
            {"each logical drive alone in its array can be deleted",
             [](QScsiController& n) { return CanDeleteLogicalDriveCheck({&n}, LogicalDrive(n, 1)); }, true},
            {"the accelerator of a logical drive can be set",
             [](QScsiController& n) { return CheckLogicalDriveSettings(LogicalDrive(n, 0)); }, true},
            {"and it is on", [](QScsiController& n) { return IsCacheEnabledCheck(LogicalDrive(n, 0)); }, true},
            {"a logical drive can migrate",
             [](QScsiController& n) { return CanMigrateLogicalDrive(LogicalDrive(n, 0)); }, true},
            {"and grow", [](QScsiController& n) { return CanExtendLogicalDrive(LogicalDrive(n, 0)); }, true},
            {"no data loss reported", [](QScsiController& n) { return HasDataLossCheck(LogicalDrive(n, 0)); }, false},
            {"no rebuild or expansion",
             [](QScsiController& n) {
                 // Joined with "or" and expected false, so each of the four states must be absent.
                 const QLogicalDrive& d = LogicalDrive(n, 0);
                 return IsExpandingCheck(d) || IsQueuedForExpansionCheck(d) || IsRebuildingCheck(d) ||
                        IsQueuedForRebuildingCheck(d);
             },
             false},
        });
}

// Covers a degraded mirror and two RAID 0 logical drives in one array. On the mirror, express
// configuration is refused while making an array from the free drive is allowed, so one check
// cannot stand in for the other. On the RAID 0 machine both logical drives lie on 0:0 and 0:1,
// which leaves 0:2 and 0:3 for new arrays.
TEST_F(ServiceChecksChainTest, TheChecksOverMachinesOfTheirCases) {
    using namespace Service;
    // A mirror with a failed member, and a healthy free drive.
    RunCases(
        WithDriveFailedLater(
            MachineWith(Drives(3, "logical = number=0 raid=2 drives=0:0,0:1 stripe=16 size=2048000\n")), 0, 1),
        {
            {"express configuration", [](QScsiController& n) { return CanExpressConfigureCheck(n); }, false},
            {"the free drive still makes an array", [](QScsiController& n) { return CanCreateArrayCheck(n); }, true},
            {"the failed member is failed", [](QScsiController& n) { return IsFailedPhysicalDrive(DriveAt(n, 0, 1)); },
             true},
            {"the failed member is no spare candidate",
             [](QScsiController& n) {
                 // The array to be served is a new one on the healthy drive 0:2, so the refusal
                 // comes from drive 0:1 and not from the array's state.
                 return IsSpareCandidate(AddArray(n, {{0, 2}}), DriveAt(n, 0, 1));
             },
             false},
            {"the failed member is failed data",
             [](QScsiController& n) { return HasFailedDataDriveCheck(ArrayWith(n, 0, 0)); }, true},
            {"spares of a degraded array cannot be managed",
             [](QScsiController& n) {
                 // The spare is added first because an array without spares is refused anyway.
                 // That leaves the failed member as the cause; the same steps on the healthy RAID
                 // 5 array give true.
                 QArray& array = ArrayWith(n, 0, 0);
                 AddSpare(n, array, 0, 2);
                 return CanManageSpares(array);
             },
             false},
            {"the drives of a degraded array keep their settings",
             [](QScsiController& n) { return CheckLogicalDriveSettings(LogicalDrive(n, 0)); }, false},
            {"nor migrate", [](QScsiController& n) { return CanMigrateLogicalDrive(LogicalDrive(n, 0)); }, false},
            {"no spare is added to a degraded array",
             [](QScsiController& n) { return CanAddSpareCheck(SpareAdditionRecord(n), ArrayWith(n, 0, 0)); }, false},
        });
    // Every logical drive of the array is RAID 0; two share one array.
    RunCases(
        MachineWith(Drives(4) + "logical = number=0 raid=0 drives=0:0,0:1 stripe=16 size=2048000\n"
                                "logical = number=1 raid=0 drives=0:0,0:1 stripe=16 size=2048000 offset=1100000\n"),
        {
            {"no spare for RAID 0 only",
             [](QScsiController& n) { return CanAddSpareCheck(SpareAdditionRecord(n), ArrayWith(n, 0, 0)); }, false},
            {"RAID 0 allows no spare",
             [](QScsiController& n) { return AllowsSpareForLogicalDrives(ArrayWith(n, 0, 0)); }, false},
            {"the first of two logical drives of one array cannot be deleted",
             [](QScsiController& n) { return CanDeleteLogicalDriveCheck({&n}, LogicalDrive(n, 0)); }, false},
            {"the last one can",
             [](QScsiController& n) { return CanDeleteLogicalDriveCheck({&n}, LogicalDrive(n, 1)); }, true},
            {"an array of two drives without logical drives takes a spare",
             [](QScsiController& n) {
                 // No logical drive is there to decide by its RAID level, so the number of data
                 // drives does: two are enough, and the next case is refused with one. The first
                 // two terms confirm that the array is in that state.
                 QArray& array = AddArray(n, {{0, 2}, {0, 3}});
                 return HasSeveralDataDrives(array) && !HasLogicalDriveCheck(array) &&
                        CanAddSpareCheck(SpareAdditionRecord(n), array);
             },
             true},
            {"an array of one drive takes none",
             [](QScsiController& n) {
                 return CanAddSpareCheck(SpareAdditionRecord(n), AddArray(n, {{0, 2}}));
             },
             false},
        });
}

// Adds the free drive 0:3 to the RAID 5 array of three drives and checks that the record tells it
// from the earlier members. The record answers true for the originals, which have to stay, so a
// list of drives to take out needs its negation.
TEST_F(ServiceChecksChainTest, OnlyAddedDrivesCanBeTakenOutOfAnArrayBeingExpanded) {
    OnRebuilt(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE), [](QScsiController& node) {
        using namespace Service;
        QArray& array = ArrayWith(node, 0, 0);
        AddDataDrive(node, array, 0, 3);
        ASSERT_EQ(array.GetDataDriveCount(), 4);
        // Copied after the drive was added, so the comparison below finds only changes made by the
        // checks and the walk.
        const QScsiController before(node);
        const ControllerSnapshotPredicate record(node, array.GetNumber());

        struct Case {
            unsigned bus, target;
            bool original;
        };
        for (const Case& c : {Case{0, 0, true}, Case{0, 2, true}, Case{0, 3, false}}) {
            SCOPED_TRACE(::testing::Message() << c.bus << ":" << c.target);
            // True is expected for the originals 0:0 and 0:2, false for the added 0:3.
            EXPECT_EQ(CanDropDriveCheck(record, DriveAt(node, c.bus, c.target)), c.original);
        }
        // Walked over the data drives, the record copied into the walk: only
        // the added drive, however many originals come before it.
        FocusKeyList droppable;
        using Iterator = QContainerIterator<QPhysicalDrive>;
        // MakeNot turns the answers round: an original gives false and is skipped, while 0:3 gives
        // true and its key is collected.
        WalkFocusKeys(Iterator::Begin(array.GetDrives()), Iterator::End(array.GetDrives()),
                      MakeFocusKeyCollector(droppable, MakeNot(record)));
        EXPECT_EQ(droppable, FocusKeyList{Glue::GetFocusKey(*array.GetDrives().Get(DeviceIndex(0, 3)))});
        EXPECT_TRUE(node == before);
        EXPECT_EQ(array.GetDataDriveCount(), 4);
        EXPECT_EQ(array.GetLogicalDrives().GetCount(), 1);

        // The record keeps its own copy: taking the array away from the live
        // controller changes nothing for it.
        node.GetArrays().RemoveAt(array.GetNumber());
        EXPECT_TRUE(CanDropDriveCheck(record, DriveAt(node, 0, 0)));
        // A predicate made now, from the controller without the array, gives false for the same
        // drive. So the true answer above can only come from the copy the record took earlier.
        EXPECT_FALSE(CanDropDriveCheck(ControllerSnapshotPredicate(node, 0), DriveAt(node, 0, 0)));
    });
}

// Walks the arrays with a single record, which has to answer for each of them without touching the
// live controller.
TEST_F(ServiceChecksChainTest, TheSpareRecordWorksOnItsOwnCopy) {
    OnRebuilt(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE), [](QScsiController& node) {
        using namespace Service;
        const QScsiController before(node);
        const SpareAdditionRecord record(node);
        using Iterator = QContainerIterator<QArray>;
        FocusKeyList arrays;
        // MakeAnd keeps an array only if both parts accept it. The walk hands out pointers and
        // HasLogicalDriveCheck takes a reference, so a lambda stands between them.
        WalkFocusKeys(
            Iterator::Begin(node.GetArrays()), Iterator::End(node.GetArrays()),
            MakeFocusKeyCollector(arrays, MakeAnd(record, [](const QArray* a) { return HasLogicalDriveCheck(*a); })));
        // Both arrays of the example qualify, the RAID 5 array and the mirror.
        EXPECT_EQ(arrays.size(), 2u);
        // Compared with a copy taken before the record was made, so a spare left behind on the
        // live controller would show.
        EXPECT_TRUE(node == before);
    });
}

}  // namespace
