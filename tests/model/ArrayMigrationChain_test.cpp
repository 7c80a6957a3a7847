// The expansion of an array and the RAID-level change of its logical drives,
// planned on a private copy of a node read from its simulated controller and
// applied to the node; the array's expansion checks.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LoadedNodeTest.h"
#include "atoms/PhysicalDriveFields.h"
#include "model/node/planning/ArrayRaidAndStripeSizeMigrationAspect.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/node/families/LocalControllers.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/families/RaidLevel.h"
#include "values/QError.h"

namespace {

// Drives 0:0 .. of 71132960 blocks, then `extra` lines.
std::string MachineText(int drives, const std::string& extra, int targets = 8) {
    std::string text =
        "[machine]\n[controller 0]\npci = bus=6 devfn=0x00 slot=2\nfirmware = \"2.50\"\nbuses = 2\n"
        "targets = " +
        std::to_string(targets) + "\n";
    // Drives fill bus 0 before bus 1. With 8 targets drive 11 lands at 1:3, and the two buses hold
    // at most 16 drives.
    for (int i = 0; i < drives; ++i)
        text += "drive = bus=" + std::to_string(i / targets) + " target=" + std::to_string(i % targets) +
                " blocks=71132960\n";
    return text + extra;
}

// This logical drive reads back as kRaid1Code with stripe 16. The stripe differs from the RAID 1
// default on purpose, so a migration that resets it can be seen.
constexpr const char* kMirror = "logical = number=0 raid=2 drives=0:0,0:1 stripe=16 size=4000000\n";

uint16_t Index(int bus, int target) { return DeviceIndex(static_cast<uint8_t>(bus), static_cast<uint8_t>(target)); }

// The device indexes of the data drives and of the spares.
std::vector<uint16_t> DataDrives(const QArray& array) {
    // Walks every slot of the container and takes the filled ones, so the indexes come out in
    // ascending order and can be compared directly with a literal list.
    std::vector<uint16_t> indexes;
    for (uint16_t i = 0; i < kContainerCapacity<QPhysicalDrive>; ++i)
        if (array.GetDrives().Get(i) != nullptr) indexes.push_back(i);
    return indexes;
}
std::vector<uint16_t> Spares(const QArray& array) {
    std::vector<uint16_t> indexes;
    for (uint16_t i = 0; i < kContainerCapacity<QPhysicalDrive>; ++i)
        if (array.GetDrives().GetSpare(i) != nullptr) indexes.push_back(i);
    return indexes;
}

// The RAID code and stripe size of each logical drive in label order.
std::vector<std::pair<int, int>> Levels(const QArray& array) {
    // Goes through the labels because a logical drive is looked up by its number, not by its
    // position. The stripe starts at 0 for each drive, so no value carries over from the one
    // before.
    std::vector<std::pair<int, int>> levels;
    const auto& labels = array.GetLogicalDrives().GetLabels();
    for (uint16_t i = 0; i < labels.GetCount(); ++i) {
        const QLogicalDrive* drive = array.GetLogicalDrives().Get(labels.GetLabel(i));
        uint16_t stripe = 0;
        drive->GetStripeSize(stripe);
        levels.emplace_back(drive->GetRaidCode(), stripe);
    }
    return levels;
}

// A drive set of the node's drives at these indexes, and these spares.
QSparePhysicalDriveContainer DriveSet(const QScsiController& node, const std::vector<uint16_t>& data,
                                      const std::vector<uint16_t>& spares = {}) {
    // The indexes must name drives the node holds, since the looked-up pointers are dereferenced
    // without a check.
    QSparePhysicalDriveContainer set;
    for (uint16_t index : data) set.Add(*node.GetPhysicalDrives().Get(index));
    for (uint16_t index : spares) set.AddSpare(*node.GetPhysicalDrives().Get(index));
    return set;
}

int DefaultStripe(const QScsiController& node, int code) { return node.GetRaidTable()->GetDefaultStripeSize(code); }

// OnNode runs a scenario on the default controller family of OnLoadedNode; a test that needs
// another family calls OnLoadedNode with that type itself.
class ArrayMigrationChainTest : public LoadedNodeTest {
protected:
    void OnNode(const std::string& machine, const std::function<void(QScsiController&)>& scenario) {
        OnLoadedNode(machine, scenario);
    }
};

TEST_F(ArrayMigrationChainTest, ExpandingTakesTheSetOnThePrivateCopyOnly) {
    OnNode(MachineText(4, kMirror), [](QScsiController& node) {
        QArray& live = *node.GetArrays().Get(0);
        // A spare the set leaves out goes from the private array.
        live.GetDrives().AddSpare(*node.GetPhysicalDrives().Get(Index(0, 2)));
        // The spare is added to the array first, then the logical drives are brought in line with
        // it, and last the node works out the drive roles. The assertion and the IsSpare check
        // confirm this starting point before anything is planned.
        live.ResyncLogicalDrives();
        node.UpdateDriveRoles();
        ASSERT_EQ(Spares(live), std::vector<uint16_t>{Index(0, 2)});
        EXPECT_TRUE(node.GetPhysicalDrives().Get(Index(0, 2))->IsSpare());

        AspectHandle<ArrayRaidAndStripeSizeMigrationAspect> aspect = live.GetRaidAndStripeSizeMigrationAspect();
        // The set adds 0:3 as a data drive and names no spare. The plan must therefore grow from
        // two drives to three and also drop 0:2, both in the array and in the bitmaps of its
        // logical drive.
        aspect->ExpandWithDrives(DriveSet(node, {Index(0, 0), Index(0, 1), Index(0, 3)}));
        const QArray& planned = *aspect->GetPrivateArray();
        EXPECT_EQ(DataDrives(planned), (std::vector<uint16_t>{Index(0, 0), Index(0, 1), Index(0, 3)}));
        EXPECT_TRUE(Spares(planned).empty());
        const QLogicalDrive& drive = *planned.GetLogicalDrives().Get(0);
        EXPECT_EQ(drive.GetDriveBitmap().Count(), 3u);
        EXPECT_TRUE(drive.GetSpareBitmap().IsEmpty());
        // The private controller's drive roles have already followed the plan: 0:3 is a member and
        // 0:2 is no spare, without a call to UpdateDriveRoles from here.
        const QScsiController& copy = *aspect->GetPrivateController();
        EXPECT_TRUE(copy.GetPhysicalDrives().Get(Index(0, 3))->IsArrayMember());
        EXPECT_FALSE(copy.GetPhysicalDrives().Get(Index(0, 2))->IsSpare());

        // The node is activated again once the aspect has worked on its private copy, before the
        // live array is read. The live side must still show two data drives, the spare 0:2 and a
        // free 0:3.
        node.Activate();
        EXPECT_EQ(DataDrives(live), (std::vector<uint16_t>{Index(0, 0), Index(0, 1)}));
        EXPECT_EQ(Spares(live), std::vector<uint16_t>{Index(0, 2)});
        EXPECT_FALSE(node.GetPhysicalDrives().Get(Index(0, 3))->IsArrayMember());
    });
}

TEST_F(ArrayMigrationChainTest, MigrationIsTriedOnAScratchCopyAndMadeOnThePrivateOne) {
    OnNode(MachineText(16, kMirror), [](QScsiController& node) {
        QArray& live = *node.GetArrays().Get(0);
        const int raid1Stripe = DefaultStripe(node, kRaid1Code);
        const int raid5Stripe = DefaultStripe(node, kRaid5Code);
        // Were the default 16, the last case could not tell an untouched private array from one
        // that CanMigrate had already moved to the RAID 1 default stripe.
        ASSERT_NE(raid1Stripe, 16);

        struct Case {
            const char* name;
            int drives;  // the first ones of the controller
            int to;
            bool allowed;
            int code;
        };
        // The two middle cases sit on either side of the RAID 5 drive limit: fourteen drives pass
        // and fifteen are refused with 1069. The last case shows that the same level is an allowed
        // target after an expansion.
        const Case cases[] = {
            {"RAID 5 on three drives", 3, kRaid5Code, true, 0},
            {"RAID 5 on fourteen drives", 14, kRaid5Code, true, 0},
            {"RAID 5 on fifteen drives", 15, kRaid5Code, false, 1069},
            {"RAID 1 stays RAID 1 on four drives", 4, kRaid1Code, true, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // A fresh aspect for each case starts from the live array of two drives, so the
            // expansion of one case does not leak into the next.
            AspectHandle<ArrayRaidAndStripeSizeMigrationAspect> aspect = live.GetRaidAndStripeSizeMigrationAspect();
            std::vector<uint16_t> drives;
            for (int i = 0; i < c.drives; ++i) drives.push_back(Index(i / 8, i % 8));
            aspect->ExpandWithDrives(DriveSet(node, drives));
            // Starting from code 7 shows that an allowed migration sets the error back to 0 and
            // does not just leave it alone.
            QError error(7);
            EXPECT_EQ(aspect->CanMigrate(kRaid1Code, static_cast<uint8_t>(c.to), error), c.allowed);
            EXPECT_EQ(error.GetCode(), c.code);
            // The private codes are left alone.
            EXPECT_EQ(Levels(*aspect->GetPrivateArray()), (std::vector<std::pair<int, int>>{{kRaid1Code, 16}}));
        }

        AspectHandle<ArrayRaidAndStripeSizeMigrationAspect> aspect = live.GetRaidAndStripeSizeMigrationAspect();
        aspect->ExpandWithDrives(DriveSet(node, {Index(0, 0), Index(0, 1), Index(0, 2)}));
        // Unlike CanMigrate, this changes the private array: the level becomes RAID 5 and the
        // stripe moves from 16 to the RAID 5 default. The live array keeps RAID 1 with stripe 16.
        aspect->Migrate(kRaid1Code, kRaid5Code);
        EXPECT_EQ(Levels(*aspect->GetPrivateArray()), (std::vector<std::pair<int, int>>{{kRaid5Code, raid5Stripe}}));
        node.Activate();
        EXPECT_EQ(Levels(live), (std::vector<std::pair<int, int>>{{kRaid1Code, 16}}));
    });
}

TEST_F(ArrayMigrationChainTest, MigrateChangesOnlyTheDrivesOfTheFromCode) {
    const std::string machine =
        MachineText(6, std::string(kMirror) + "logical = number=1 raid=0 drives=0:2,0:3 stripe=16 size=4000000\n");
    OnNode(machine, [](QScsiController& node) {
        const int raid1Stripe = DefaultStripe(node, kRaid1Code);
        struct Case {
            const char* name;
            uint16_t array;
            uint8_t to;
            std::vector<std::pair<int, int>> levels;
        };
        const Case cases[] = {
            {"no RAID 1 drive: nothing changes", 1, kRaid5Code, {{kRaid0Code, 16}}},
            {"RAID 1 to RAID 1 takes its default stripe", 0, kRaid1Code, {{kRaid1Code, raid1Stripe}}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            QArray& live = *node.GetArrays().Get(c.array);
            AspectHandle<ArrayRaidAndStripeSizeMigrationAspect> aspect = live.GetRaidAndStripeSizeMigrationAspect();
            // The source level is RAID 1 in both cases. Array 1 has no such drive and keeps its
            // stripe of 16; array 0 matches, so its stripe is reset even though source and target
            // level are equal.
            aspect->Migrate(kRaid1Code, c.to);
            EXPECT_EQ(Levels(*aspect->GetPrivateArray()), c.levels);
        }
    });
}

TEST_F(ArrayMigrationChainTest, ApplyWritesThePlanIntoTheLiveArray) {
    OnNode(MachineText(4, kMirror), [](QScsiController& node) {
        QArray& live = *node.GetArrays().Get(0);
        QError error;
        ASSERT_TRUE(live.CanChangeRaidOrStripe(error)) << error.GetCode();
        {
            // The inner scope releases the aspect before the live array is checked, so what is
            // read below is held by the node itself and does not depend on the private copy.
            AspectHandle<ArrayRaidAndStripeSizeMigrationAspect> aspect = live.GetRaidAndStripeSizeMigrationAspect();
            aspect->ExpandWithDrives(DriveSet(node, {Index(0, 0), Index(0, 1), Index(0, 2)}));
            aspect->Migrate(kRaid1Code, kRaid5Code);
            // Apply comes last: it carries over both the expansion and the migration planned
            // above.
            aspect->Apply();
        }
        node.Activate();
        EXPECT_EQ(DataDrives(live), (std::vector<uint16_t>{Index(0, 0), Index(0, 1), Index(0, 2)}));
        EXPECT_EQ(Levels(live), (std::vector<std::pair<int, int>>{{kRaid5Code, DefaultStripe(node, kRaid5Code)}}));
        const QLogicalDrive& drive = *live.GetLogicalDrives().Get(0);
        EXPECT_EQ(drive.GetDriveBitmap().Count(), 3u);
        // These two atoms read the fields straight from the cache, so they show that the plan
        // reached the stored configuration too: three drives in all, one of them redundant, as
        // RAID 5 on three drives needs.
        EXPECT_EQ(LogicalDriveDriveCountAtom(0, drive.GetCache()).Value(), 3);
        EXPECT_EQ(RedundantDrivesAtom(0, drive.GetCache()).Value(), 1);
        EXPECT_TRUE(node.GetPhysicalDrives().Get(Index(0, 2))->IsArrayMember());
        // 0:3 was free but not in the set, so applying the plan must not pull it in.
        EXPECT_FALSE(node.GetPhysicalDrives().Get(Index(0, 3))->IsArrayMember());
    });
}

TEST_F(ArrayMigrationChainTest, ExpansionNeedsAConfiguredDriveAFreeDriveAndALargeEnoughOne) {
    struct Case {
        const char* name;
        std::string machine;
        bool newLogicalDrive;  // an array of 1:0 and 1:1 with only a new logical drive is asked
        bool allowed;
        int code;
    };
    // The mirror's drives have 71132960 blocks: a free drive of 50000000 is too small to join
    // them, one of 90000000 is large enough.
    const std::string smaller = "drive = bus=0 target=2 blocks=50000000\n";
    // Each refusal has its own code. Twelve drives put 1:0 to 1:3 on the second bus, so the array
    // with only a new logical drive still has free drives of the right size, and 1088 can only
    // come from the lack of a configured one.
    const Case cases[] = {
        {"a free drive of the same size", MachineText(3, kMirror), false, true, 0},
        {"a larger free drive", MachineText(2, kMirror + std::string("drive = bus=0 target=2 blocks=90000000\n")),
         false, true, 0},
        {"only new logical drives", MachineText(12, kMirror), true, false, 1088},
        {"no free drive", MachineText(2, kMirror), false, false, 1086},
        {"only a smaller free drive", MachineText(2, kMirror + smaller), false, false, 1087},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnNode(c.machine, [&c](QScsiController& node) {
            // Array 0 is the one read from the configuration; the branch below replaces the number
            // with that of the array it builds.
            uint16_t number = 0;
            if (c.newLogicalDrive) {
                QArray array = node.NewArray();
                number = array.GetNumber();
                for (uint16_t index : {Index(1, 0), Index(1, 1)})
                    array.GetDrives().Add(*node.GetPhysicalDrives().Get(index));
                node.GetArrays().Add(array);
                node.DistributeContextToArrays();
                // From here on the work is done on the node's own element, looked up by number
                // after the contexts were handed out, and not on the local array it was added
                // from.
                QArray& added = *node.GetArrays().Get(number);
                QLogicalDrive drive = added.NewLogicalDrive();
                drive.SetRaidCode(kRaid1Code);
                drive.SetDriveBitmap(added.GetDriveBitmap());
                drive.SetRequestedSize(2000000);
                // The level, the drive map and the size are set before the refresh, and the drive
                // joins the array only afterwards. The array then takes its context again and
                // resyncs before the node updates the roles.
                drive.RefreshAfterChange();
                added.GetLogicalDrives().Add(drive);
                added.ReceiveContext(*added.GetContext());
                added.ResyncLogicalDrives();
                node.UpdateDriveRoles();
                QError rule;
                // Proves that the new logical drive is complete enough to be saved, so the refusal
                // below is not caused by a badly built one.
                ASSERT_TRUE(added.GetLogicalDrives().Get(drive.GetNumber())->PassesSaveRule(rule)) << rule.GetCode();
            }
            QError error(7);
            EXPECT_EQ(node.GetArrays().Get(number)->CanExpandArray(error), c.allowed);
            EXPECT_EQ(error.GetCode(), c.code);
        });
    }
}

TEST_F(ArrayMigrationChainTest, TheControllersRefusalReachesTheCaller) {
    // This family expands arrays but migrates no RAID level.
    OnLoadedNode<QPciBrindelController>(MachineText(3, kMirror), [](QScsiController& node) {
        // The third drive is free and of equal size, so expansion is allowed. That rules out the
        // drives as the reason for the 1073 that follows, which is the family's own refusal.
        QArray& array = *node.GetArrays().Get(0);
        QError error(7);
        EXPECT_TRUE(array.CanExpandArray(error));
        error = QError(7);
        EXPECT_FALSE(array.CanChangeRaidOrStripe(error));
        EXPECT_EQ(error.GetCode(), 1073);
    });
}

}  // namespace
