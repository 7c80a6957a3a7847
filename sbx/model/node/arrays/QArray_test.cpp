// Arrays, their summaries and sizes over the command layer's fake call
// table: what the simulated controller never reports (drives of any size,
// spares on any port, a chosen configuration per logical drive).
#include "model/node/arrays/QArray.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <vector>

#include "ArrayFakeTest.h"
#include "atoms/LogicalDriveConfigFields.h"
#include "model/devices/Ports.h"
#include "model/node/arrays/QArraySummary.h"

namespace {

using namespace array_test;

// Reading a configuration.

TEST_F(ArrayFakeTest, ReadConfigurationRecordsMissingFailedAndMisplacedDrives) {
    // The masks say what the configuration claims, the drive list what the controller has; a gap
    // between the two is what produces the faults.
    struct Case {
        const char* name;
        uint16_t buses;
        std::vector<DriveSpec> drives;
        uint32_t dataMask;
        uint32_t spareMask;
        uint16_t dataDrives;
        uint16_t spares;
        std::vector<int> faults;
        int spareKey;  // device index carried by a 270, or -1
    };
    // Three claimed drives with one present give two 516. A failed spare is still held and
    // counted, a missing one is not, yet both record 270 with the device index, bus x 16 + target:
    // 16 + 3 = 19 for target 3 of bus 1. With 2 buses only bus 0 and bus 1 are supported, so bus 2
    // gives 300 for a data drive and bus 3 gives 301 for a spare, and the drive stays in the
    // array. When both kinds are misplaced, 300 alone is recorded.
    const std::vector<Case> cases = {
        {"all present", 4, {{0, 0}, {0, 1}, {0, 2}}, Bit(0, 0) | Bit(0, 1) | Bit(0, 2), 0, 3, 0, {}, -1},
        {"two data drives missing", 4, {{0, 0}}, Bit(0, 0) | Bit(0, 1) | Bit(1, 2), 0, 1, 0, {516, 516}, -1},
        {"failed spare",
         4,
         {{0, 0}, {0, 1}, {1, 3, 100000, 0, true}},
         Bit(0, 0) | Bit(0, 1),
         Bit(1, 3),
         2,
         1,
         {270},
         16 + 3},
        {"missing spare", 4, {{0, 0}, {0, 1}}, Bit(0, 0) | Bit(0, 1), Bit(1, 4), 2, 0, {270}, 16 + 4},
        {"data drive on an unsupported port", 2, {{0, 0}, {2, 1}}, Bit(0, 0) | Bit(2, 1), 0, 2, 0, {300}, -1},
        {"spare on an unsupported port", 2, {{0, 0}, {3, 0}}, Bit(0, 0), Bit(3, 0), 1, 1, {301}, -1},
        {"both on unsupported ports", 3, {{3, 0}, {3, 1}}, Bit(3, 0), Bit(3, 1), 1, 1, {300}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeCache(c.buses);
        Config config;
        config.drives = c.dataMask;
        config.spares = c.spareMask;
        // The data drives come from the mask passed here, the spares from the mask inside the
        // configuration of logical drive 0.
        const auto array = Read(c.drives, c.dataMask, {{0, config}});
        uint16_t count = 0;
        array->GetDataDriveCount(count);
        EXPECT_EQ(count, c.dataDrives);
        EXPECT_EQ(array->GetDrives().GetSpareCount(), c.spares);
        EXPECT_EQ(Codes(array->GetFaultList()), c.faults);
        if (c.spareKey >= 0) {
            QErrorListIterator it = array->GetFaults();
            ASSERT_TRUE(it.HasCurrent());
            EXPECT_EQ(it.Current()->GetPhysicalDriveKeys(), QCodeSet::Codes{uint16_t(c.spareKey)});
        }
        // 64 slots cover 4 buses of 16 targets. Whatever role a drive had before, the array must
        // mark it as a member or as a spare, not both.
        for (uint16_t i = 0; i < 64; ++i) {
            if (const QPhysicalDrive* d = array->GetDrives().Get(i)) {
                EXPECT_TRUE(d->IsArrayMember() && !d->IsSpare());
            }
            if (const QPhysicalDrive* s = array->GetDrives().GetSpare(i)) {
                EXPECT_TRUE(s->IsSpare() && !s->IsArrayMember());
            }
        }
    }
}

TEST_F(ArrayFakeTest, TheSparesComeFromTheFirstLogicalDriveThatHasAny) {
    Config first, second, third;
    second.spares = Bit(1, 0);
    third.spares = Bit(1, 1);
    // Logical drive 2 names another spare that is present too, but the masks are not merged: one
    // spare is held, at index 1 x 16 + 0 = 16.
    const auto array =
        Read({{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}}, first.drives, {{0, first}, {1, second}, {2, third}});
    EXPECT_EQ(array->GetDrives().GetSpareCount(), 1);
    EXPECT_NE(array->GetDrives().GetSpare(16), nullptr);
    // Every drive and logical drive names the array that holds it.
    const auto context = Drive(*array, 1).GetContext();
    EXPECT_EQ(dynamic_cast<ArrayContext&>(*context).GetArray(), array.get());
    const QArray copy(*array);
    // Copying must hand new contexts to the members. If they kept the ones they were copied with,
    // they would name the source array, which may be destroyed before the copy.
    EXPECT_EQ(dynamic_cast<ArrayContext&>(*copy.GetLogicalDrives().Get(1)->GetContext()).GetArray(), &copy);
    EXPECT_EQ(dynamic_cast<ArrayContext&>(*copy.GetDrives().Get(0)->GetContext()).GetArray(), &copy);
    EXPECT_TRUE(copy.IsValid());
}

// Numbers.

TEST_F(ArrayFakeTest, NumbersFollowTheCurrentSource) {
    {
        // No source: number 0, nothing registered.
        const QArray array(Context(), DKey(1), table_, false);
        const QArray copy(array);
        EXPECT_EQ(array.GetNumber(), 0);
        EXPECT_EQ(copy.GetNumber(), 0);
        EXPECT_EQ(array.GetNumberSourceKey(), 0);
    }
    UseSources();
    // The arrays made before a source was set leave no number behind in the one installed now.
    EXPECT_EQ(arrays_.CountUsed(), 0);
    {
        // A number is counted once per holder. Three arrays hold 0 here, and it becomes free when
        // the last of them goes; the one that first drew it has no special standing, as resetting
        // it before the last copy shows.
        auto first = std::make_unique<QArray>(Context(), DKey(1), table_, false);
        auto copy = std::make_unique<QArray>(*first);
        auto second = std::make_unique<QArray>(*first);
        EXPECT_EQ(copy->GetNumber(), 0);
        copy.reset();
        EXPECT_EQ(arrays_.FirstFree(), 1) << "the other copies still hold 0";
        first.reset();
        EXPECT_EQ(arrays_.FirstFree(), 1);
        second.reset();
        EXPECT_EQ(arrays_.FirstFree(), 0);
    }
    std::vector<std::unique_ptr<QArray>> all;
    // The vector keeps the arrays alive, and with them all 32 numbers of the source.
    for (int i = 0; i < 32; ++i) all.push_back(std::make_unique<QArray>(Context(), DKey(1), table_, false));
    QError error;
    EXPECT_FALSE(QArray::CanCreateArray(error));
    EXPECT_EQ(error.GetCode(), 264);
    {
        // The thirty-third array can still be constructed, but it gets 238, which the source does
        // not count: 32 are in use while it lives and 32 after its destructor has run.
        const QArray extra(Context(), DKey(1), table_, false);
        EXPECT_EQ(extra.GetNumber(), 238);
        EXPECT_EQ(arrays_.CountUsed(), 32);
    }
    EXPECT_EQ(arrays_.CountUsed(), 32);
    all.pop_back();
    EXPECT_TRUE(QArray::CanCreateArray(error));
    // The same error object held 264 from the refusal above, so a check that succeeds also resets
    // the error.
    EXPECT_EQ(error.GetCode(), 0);
}

TEST_F(ArrayFakeTest, TheLogicalDriveLimitCarriesTheArrayAndControllerKeys) {
    UseSources();
    const QArray array(Context(), DKey(9), table_, false);
    std::vector<std::unique_ptr<QLogicalDrive>> held;
    QError error;
    EXPECT_TRUE(array.CheckLogicalDriveLimit(error));
    // The new drives are held outside the array and never added to it, so the limit follows the
    // numbers in use and not the array's own list. Each must stay alive, or its number would be
    // free again.
    for (int i = 0; i < 32; ++i) held.push_back(std::make_unique<QLogicalDrive>(array.NewLogicalDrive()));
    EXPECT_FALSE(array.CheckLogicalDriveLimit(error));
    EXPECT_EQ(error.GetCode(), 283);
    // The caller gets an error that already says where the limit was met: the array's number and
    // the controller key 9 it was built with.
    EXPECT_EQ(error.GetArrayKeys(), QCodeSet::Codes{array.GetNumber()});
    EXPECT_EQ(error.GetControllerKeys(), QCodeSet::Codes{9});
}

// Resynchronisation.

TEST_F(ArrayFakeTest, ResyncFollowsTheDriveSet) {
    Config first, second;
    second.offset = first.perDrive;
    second.raid = 0;
    second.spares = 0;
    first.spares = 0;
    struct Case {
        const char* name;
        bool firstIsNew;
        std::function<void(ArrayFakeTest&, QArray&)> change;
        uint16_t logicalDrives;
    };
    // The first logical drive decides for the whole array. If a drive of its recorded map is gone,
    // both logical drives are dropped, 2 to 0. An added drive keeps both. A first drive with a
    // size per drive of 0 counts as new, so there the removed data drive costs no logical drive.
    const std::vector<Case> cases = {
        {"a recorded data drive removed", false, [](ArrayFakeTest&, QArray& a) { a.GetDrives().RemoveAt(2); }, 0},
        {"a data drive added", false, [](ArrayFakeTest& t, QArray& a) { a.GetDrives().Add(t.NewDrive(0, 3)); }, 2},
        {"a data drive removed under a new first drive", true,
         [](ArrayFakeTest&, QArray& a) { a.GetDrives().RemoveAt(2); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeCache(4);
        // Works on a copy, so that clearing the size per drive does not reach the other cases.
        Config head = first;
        if (c.firstIsNew) head.perDrive = 0;
        const auto array = Read({{0, 0}, {0, 1}, {0, 2}}, head.drives, {{0, head}, {1, second}});
        c.change(*this, *array);
        array->ResyncLogicalDrives();
        uint16_t count = 0;
        array->GetLogicalDriveCount(count);
        EXPECT_EQ(count, c.logicalDrives);
    }
}

TEST_F(ArrayFakeTest, ARewriteLaysTheDrivesOutOneAfterAnother) {
    Config first, second;
    // The second logical drive starts where the first one ends on every physical drive; the
    // rewrite has to restore this layout with new sizes.
    second.offset = first.perDrive;
    const auto array = ThreeDriveArray({{0, first}, {1, second}});
    array->GetDrives().Add(NewDrive(0, 3));
    array->ResyncLogicalDrives();
    QLogicalDrive& a = Drive(*array, 0);
    QLogicalDrive& b = Drive(*array, 1);
    for (QLogicalDrive* d : {&a, &b}) {
        EXPECT_EQ(d->GetPhysicalDriveCount(), 4);
        // Reads the redundancy from the cache, where the rewritten configuration lives. The added
        // drive must become a data drive and not a second parity drive.
        EXPECT_EQ(RedundantDrivesAtom(d->GetNumber(), cache_.get()).Value(), 1) << "RAID 5 keeps one parity drive";
        EXPECT_EQ(d->GetDriveBitmap().Count(), 4u);
    }
    EXPECT_EQ(a.GetStartOffset(), 0u);
    // Going from three to four drives gives RAID 5 three data drives instead of two, which changes
    // the size per drive. The second drive's old offset no longer fits then and has to follow from
    // the first drive's new size.
    EXPECT_EQ(b.GetStartOffset(), a.GetSizePerDrive());
    EXPECT_NE(a.GetSizePerDrive(), first.perDrive) << "the size per drive follows the new drive count";
}

TEST_F(ArrayFakeTest, SpareMapsFollowTheArraysSpares) {
    struct Case {
        const char* name;
        uint8_t raid;
        bool arrayHasSpare;
        uint32_t expected;
    };
    // The drive list below holds no target 5 on bus 1, so a map that still shows this bit kept its
    // recorded value, while Bit(1, 0) can only come from the spare the array was given.
    const uint32_t recorded = Bit(1, 5);
    // The RAID level matters only while the array has spares: RAID 5 then takes them over and RAID
    // 0 keeps what it recorded. With no spares in the array, the map is emptied for RAID 0 as
    // well.
    const std::vector<Case> cases = {
        {"RAID 5 takes the array's spares", 3, true, Bit(1, 0)},
        {"RAID 0 keeps its own", 0, true, recorded},
        {"without spares every map is empty", 3, false, 0},
        {"RAID 0 without spares too", 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeCache(4);
        Config config;
        config.raid = c.raid;
        config.spares = recorded;
        const auto array = Read({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}}, config.drives, {{0, config}});
        array->GetDrives().ClearSpares();
        if (c.arrayHasSpare) array->GetDrives().AddSpare(NewDrive(1, 0));
        array->ResyncLogicalDrives();
        uint32_t mask = 0;
        ControllerReference::BitmapToMask(Drive(*array, 0).GetSpareBitmap(), mask);
        EXPECT_EQ(mask, c.expected);
    }
}

// Sizes.

TEST_F(ArrayFakeTest, CapacityIsTheSmallestUsableDriveTimesTheDriveCount) {
    struct Case {
        const char* name;
        std::vector<DriveSpec> drives;
        uint32_t smallest;
        uint64_t capacity;
    };
    // The fourth value of a drive is its reserved blocks, taken off before the drives are
    // compared: 1000, 1000 - 100 = 900 and 1000 - 50 = 950 give a smallest of 900 and a capacity
    // of 900 x 3 = 2700. One failed drive brings the whole array to 0. Reserving 200 of 100 blocks
    // must also give 0, where an unsigned subtraction would wrap to a huge size.
    const std::vector<Case> cases = {
        {"one failed drive", {{0, 0, 1000, 0, true}}, 0, 0},
        {"a failed drive among healthy ones", {{0, 0, 1000}, {0, 1, 900, 0, true}, {0, 2, 950}}, 0, 0},
        {"usable sizes 1000, 900, 950", {{0, 0, 1000}, {0, 1, 1000, 100}, {0, 2, 1000, 50}}, 900, 2700},
        {"more reserved than held", {{0, 0, 1000}, {0, 1, 100, 200}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeCache(4);
        uint32_t mask = 0;
        for (const DriveSpec& d : c.drives) mask |= Bit(d.bus, d.target);
        const auto array = Read(c.drives, mask, {});
        // Starts at 1, so that an expected 0 has to be written by the call.
        uint64_t capacity = 1;
        array->GetCapacity(capacity);
        EXPECT_EQ(capacity, c.capacity);
        EXPECT_EQ(array->GetSmallestDriveSize(), c.smallest);
    }
}

TEST_F(ArrayFakeTest, FreeSizeForANewLogicalDrive) {
    struct Case {
        const char* name;
        unsigned drives;
        uint32_t blocks;
        uint8_t raid;
        uint16_t stripe;
        uint64_t unfitted;
    };
    // 1000 blocks hold 31 whole stripes of 32, which is 992 blocks, with 8 left over. The expected
    // room is 992 per data drive plus 8 once: 992 x 2 + 8 = 1992 for RAID 5 over three drives, 992
    // x 3 + 8 = 2984 for RAID 0. A drive count the level cannot use gives 0, not an error.
    const std::vector<Case> cases = {
        {"RAID 5 over three drives", 3, 1000, 3, 32, 992 * 2 + 8},
        {"RAID 5 refuses two drives", 2, 1000, 3, 32, 0},
        {"RAID 1 refuses three drives", 3, 1000, 2, 32, 0},
        {"a stripe size of 0 gives no room", 3, 1000, 0, 0, 0},
        {"RAID 0 over three drives", 3, 1000, 0, 32, 992 * 3 + 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeCache(4);
        std::vector<DriveSpec> specs;
        uint32_t mask = 0;
        for (uint8_t t = 0; t < c.drives; ++t) {
            specs.push_back({0, t, c.blocks});
            mask |= Bit(0, t);
        }
        const auto array = Read(specs, mask, {});
        EXPECT_EQ(array->GetFreeBlocksPerDrive(), c.blocks);
        EXPECT_EQ(array->GetUnfittedFreeSizeFor(c.raid, c.stripe), c.unfitted);
        // Fitting a geometry must not turn no room into some room.
        if (c.unfitted == 0) {
            EXPECT_EQ(array->GetFreeSizeFor(c.raid, c.stripe, 0xFD00), 0u);
        }
    }
}

TEST_F(ArrayFakeTest, MaximumSizesKeepTheirBounds) {
    // Small drives: whatever fits is at most 32639 blocks, so nothing is offered.
    const auto small = Read({{0, 0, 16000}, {0, 1, 16000}}, Bit(0, 0) | Bit(0, 1), {});
    EXPECT_LE(small->GetFreeSizeFor(0, 256, 0xFD00), 32639u);
    // GetFreeSizeFor answers before the minimum is applied, so it may still report some of the 2 x
    // 16000 = 32000 blocks. The maximum sizes come after that check and must be 0, and
    // HasFreeSpace has to agree with them.
    EXPECT_EQ(small->GetMaximumLogicalDriveSize(0, 256, 0xFD00), 0u);
    EXPECT_EQ(small->GetMaximumLogicalDriveRawSize(0, 256, 0xFD00), 0u);
    EXPECT_FALSE(small->HasFreeSpace());

    // Large drives: without the large-volume flag nothing above 255 x 63 x 65535.
    MakeCache(4);
    const std::vector<DriveSpec> large = {{0, 0, 0x7FFFFFFF}, {0, 1, 0x7FFFFFFF}};
    const auto limited = Read(large, Bit(0, 0) | Bit(0, 1), {});
    // The two drives hold 4294967294 blocks together, about four times the threshold, so the
    // result is the threshold itself and not merely something below it.
    EXPECT_EQ(limited->GetFreeSizeFor(0, 256, 0xFD00), kLargeVolumeThreshold);
    EXPECT_TRUE(limited->HasFreeSpace());
    const uint64_t maximum = limited->GetMaximumLogicalDriveSize(0, 256, 0xFD00);
    // The raw size has to be derived from the maximum just returned, with the same level, stripe,
    // drives and geometry, so that the two figures describe one and the same logical drive.
    EXPECT_EQ(limited->GetMaximumLogicalDriveRawSize(0, 256, 0xFD00),
              QLogicalDrive::ComputeRawSize(0, 256, uint32_t(maximum), limited->GetDriveBitmap(), 0xFD00));
    QDriveBitmap bitmap(kTargets, QDriveBitmap::kMaskBuses);
    bitmap.SetBits(Bit(0, 0) | Bit(0, 1), 0);
    // The same drives and bitmap go straight to the constructor, with the large-volume flag set as
    // its last argument; that flag alone lifts the cap.
    const QArray allowed(Context(), DKey(1), bitmap, ControllerDrives(large), QLabelledContainer<QLogicalDrive>(),
                         table_, true);
    EXPECT_GT(allowed.GetFreeSizeFor(0, 256, 0xFD00), uint64_t{kLargeVolumeThreshold});

    uint64_t minimum = 0;
    QArray::GetMinimumLogicalDriveSize(minimum);
    EXPECT_EQ(minimum, 16320u);
}

TEST_F(ArrayFakeTest, UsedAndFreeSizesCountTheLogicalDrives) {
    Config first, second;
    second.offset = first.perDrive;
    const auto array = Read({{0, 0}, {0, 1}, {0, 2}}, first.drives, {{0, first}, {1, second}});
    uint64_t used = 0, capacity = 0, free = 0;
    // Each getter returns the array, so the calls chain and fill the three results.
    array->GetUsedSize(used).GetCapacity(capacity).GetFreeSize(free);
    // Used space counts blocks on all three physical drives, parity included, for both logical
    // drives. Capacity is measured the same way, which is why the two can be subtracted.
    EXPECT_EQ(used, 2ull * 3 * first.perDrive);
    EXPECT_EQ(free, capacity - used);
    EXPECT_EQ(array->GetFreeBlocksPerDrive(), 100000u - 2 * first.perDrive);
}

// Summaries.

TEST_F(ArrayFakeTest, ChangeKindsSinceTheSnapshot) {
    struct Case {
        const char* name;
        std::function<void(ArrayFakeTest&, QArray&)> change;
        std::vector<int> flags;
        std::list<int> kinds;
    };
    // Kinds are coarser than flags: drives added, drives removed and a change of spares (flags 2,
    // 3 and 9) all report kind 2, and a vanished logical drive (flag 6) reports kind 3. Flag 0
    // only says that a comparison took place, so an unchanged array has it with an empty list of
    // kinds.
    const std::vector<Case> cases = {
        {"nothing", [](ArrayFakeTest&, QArray&) {}, {0}, {}},
        {"a data drive added", [](ArrayFakeTest& t, QArray& a) { a.GetDrives().Add(t.NewDrive(0, 4)); }, {0, 2}, {2}},
        {"a data drive removed", [](ArrayFakeTest&, QArray& a) { a.GetDrives().RemoveAt(1); }, {0, 3}, {2}},
        {"a logical drive gone", [](ArrayFakeTest&, QArray& a) { a.GetLogicalDrives().RemoveAt(1); }, {0, 6}, {3}},
        {"the first spare", [](ArrayFakeTest& t, QArray& a) { a.GetDrives().AddSpare(t.NewDrive(1, 0)); }, {0, 9}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeCache(4);
        Config first, second;
        second.offset = first.perDrive;
        // The array takes its snapshot while it is constructed, so the change has to come after
        // this line to be noticed.
        const auto array = ThreeDriveArray({{0, first}, {1, second}});
        c.change(*this, *array);
        std::list<int> kinds;
        // Gathering the kinds runs the comparison that sets the flags, so this call has to come
        // before they are read.
        array->GetChangeKinds(kinds);
        EXPECT_EQ(kinds, c.kinds);
        std::vector<int> flags;
        for (int f = 0; f < QArraySummary::kFlags; ++f)
            if (array->GetSummary()->HasFlag(f)) flags.push_back(f);
        EXPECT_EQ(flags, c.flags);
    }
}

TEST_F(ArrayFakeTest, SummaryComparisons) {
    Config first, second;
    second.offset = first.perDrive;
    const auto array = ThreeDriveArray({{0, first}, {1, second}});
    // A default snapshot has number 32, which no array of the source's 0 to 31 matches; the
    // comparison then stops before it sets even the compared flag.
    QArraySummary none;
    none.Compare(*array);
    for (int f = 0; f < QArraySummary::kFlags; ++f) EXPECT_FALSE(none.HasFlag(f)) << f;

    // Taken before the removal, so that logical drive 1 is in the snapshot and missing from the
    // array.
    QArraySummary snapshot(*array);
    array->GetLogicalDrives().RemoveAt(1);
    snapshot.Compare(*array);
    const QLogicalDriveSummary* gone = snapshot.GetChangedLogicalDrives().Get(1);
    ASSERT_NE(gone, nullptr);
    // Bits 0 and 4, together 17, are exists and deleted. Compare wants both before it sets the
    // flag for a deleted logical drive.
    EXPECT_EQ(gone->GetStatus(), 1u << 0 | 1u << 4);
    EXPECT_TRUE(snapshot.LogicalDriveDeleted());

    // Marking the array as removed adds its flags to those of the earlier comparison and clears
    // none.
    snapshot.MarkRemoved();
    EXPECT_TRUE(snapshot.IsRemoved() && snapshot.IsCompared() && snapshot.LogicalDriveDeleted());
}

// Checks and drive actions.

TEST_F(ArrayFakeTest, DriveFaultsAndSpareRelease) {
    const auto healthy = Read({{0, 0}, {0, 1}}, Bit(0, 0) | Bit(0, 1), {});
    EXPECT_FALSE(healthy->HasDriveFault());
    EXPECT_FALSE(healthy->CanReleaseSpares()) << "no spares";
    healthy->GetDrives().AddSpare(NewDrive(1, 0));
    EXPECT_TRUE(healthy->CanReleaseSpares());
    // The last argument makes this spare a failed one. It counts as a drive fault although both
    // data drives are healthy, and it also blocks the release of the healthy spare next to it.
    healthy->GetDrives().AddSpare(NewDrive(1, 1, 100000, true));
    EXPECT_TRUE(healthy->HasDriveFault());
    EXPECT_FALSE(healthy->CanReleaseSpares());

    const auto failedData = Read({{0, 0, 1000, 0, true}}, Bit(0, 0), {});
    EXPECT_TRUE(failedData->HasDriveFault());
}

TEST_F(ArrayFakeTest, BlinkingLightsHealthyDataDrivesAndSpares) {
    const auto array = Read({{0, 0}, {0, 1, 1000, 0, true}, {0, 2}}, Bit(0, 0) | Bit(0, 1) | Bit(0, 2), {});
    array->GetDrives().AddSpare(NewDrive(1, 0));
    // The sensed tray state is filled with 0xEE, so bytes carried over from it into the request
    // would show up below as lit drives.
    fake_.SetFill(kSlotSenseDriveTrayLEDs, 1, 512, 0xEE, 0);
    // Forgets the calls made while the array was read, so that the count below is that of
    // BlinkDrives alone.
    fake_.ClearCalls();
    std::vector<uint8_t> sent;
    // Copies the request during the call, because the buffer behind the argument belongs to the
    // caller. Its 264 bytes are an 8-byte head, starting with the duration, and one byte for each
    // of 256 drive indexes.
    fake_.SetHandler(kSlotSetDriveTrayLEDs, [&sent](const std::vector<uint64_t>& a) -> int64_t {
        const auto* r = reinterpret_cast<const uint8_t*>(a[1]);
        sent.assign(r, r + 264);
        return 0;
    });
    array->BlinkDrives(5);
    // Has to stop the test on failure: without a call, sent is empty and the reads below would run
    // past its end.
    ASSERT_EQ(fake_.CallsOf(kSlotSetDriveTrayLEDs), 1);
    uint32_t tenths = 0;
    std::memcpy(&tenths, sent.data(), 4);
    // The duration is sent in tenths of a second: 5 seconds become 50.
    EXPECT_EQ(tenths, 50u);
    std::vector<int> lit;
    for (int i = 0; i < 256; ++i)
        if (sent[8 + i]) lit.push_back(i);
    // The failed drive at target 1 of bus 0 stays dark. The loop collects indexes in rising order,
    // so the expected list must be in that order too.
    EXPECT_EQ(lit, (std::vector<int>{MakeDriveIndex(0, 0, *cache_), MakeDriveIndex(0, 2, *cache_),
                                     MakeDriveIndex(1, 0, *cache_)}));
}

TEST_F(ArrayFakeTest, ErrorsCollectTheKeysOfTheArray) {
    const auto array = Read({{0, 0}}, Bit(0, 0) | Bit(1, 1), {{0, Config()}});
    QError keys(900);
    keys.AddControllerKey(3);
    QError fault(516);
    fault.AddPhysicalDriveKey(40);
    array->AddFault(fault);
    array->AddKeysToError(keys);
    EXPECT_EQ(keys.GetCode(), 900);
    EXPECT_EQ(keys.GetArrayKeys(), QCodeSet::Codes{array->GetNumber()});
    // 0 is the drive the array holds and 40 comes from the fault added above. The absent drive of
    // bus 1 has index 16 + 1 = 17, which is not among the keys.
    EXPECT_EQ(keys.GetPhysicalDriveKeys(), (QCodeSet::Codes{0, 40}));
    EXPECT_EQ(keys.GetLogicalDriveKeys(), QCodeSet::Codes{0});
    EXPECT_EQ(keys.GetControllerKeys(), QCodeSet::Codes{3});
}

TEST_F(ArrayFakeTest, APortAspectHandleOutlivesTheNextRequest) {
    const auto array = Read({{0, 0}, {1, 0}}, Bit(0, 0) | Bit(1, 0), {});
    // The second request gives a different aspect. The first handle must keep its own alive, which
    // is why it is walked only after the second one exists.
    const AspectHandle<PortAspect> first = array->GetPortAspect();
    const AspectHandle<PortAspect> second = array->GetPortAspect();
    ASSERT_NE(first.Get(), nullptr);
    EXPECT_NE(first.Get(), second.Get());
    int ports = 0;
    for (PortIterator it = first->Begin(); it != first->End(); ++it) ports += (*it).HasDrives() ? 1 : 0;
    // Ports without drives are walked too but add 0; buses 0 and 1 hold one drive each.
    EXPECT_EQ(ports, 2);
    // 0xF is targets 0 to 3 of bus 0, and four is the lowest count that passes. The next line asks
    // the overload for bitmaps, with two drives.
    EXPECT_TRUE(ArrayHasMoreThanThreeDrives(*Read({{0, 0}, {0, 1}, {0, 2}, {0, 3}}, 0xF, {})));
    EXPECT_FALSE(ArrayHasMoreThanThreeDrives(array->GetDriveBitmap()));
}

}  // namespace
