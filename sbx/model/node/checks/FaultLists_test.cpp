// The checks of one logical drive and of one array, and their fault-list
// builders, over the command layer's fake call table: drives of any size,
// spares anywhere and logical drives laid out as a test chooses.
#include "model/node/checks/FaultLists.h"
#include "model/node/checks/TestErrorLists.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "model/node/arrays/ArrayFakeTest.h"
#include "model/node/checks/ArrayFaultChecker.h"
#include "model/node/checks/LogicalDriveChecker.h"
#include "values/DiskGeometry.h"

namespace {

using namespace array_test;
using Keys = QCodeSet::Codes;
using error_list_test::CodesOf;
using error_list_test::ErrorsOf;

// Each pair is a bus and a target. In the driver keys expected below a bus counts 16, so {1, 2}
// comes back as 1 * 16 + 2 = 18 and {0, 4} as 4. A pair given twice would set the same bit and add
// no drive.
QDriveBitmap Map(std::initializer_list<std::pair<unsigned, unsigned>> drives) {
    QDriveBitmap bitmap(kTargets, QDriveBitmap::kMaskBuses);
    for (const auto& [bus, target] : drives) bitmap.Set(bus, target);
    return bitmap;
}

// Each case calls one check on an empty list, so the codes it compares come from that check alone
// and a passing rule has to leave the list empty.
TEST(LogicalDriveChecker, EachViolatedRuleAppendsOneErrorWithTheDriveNumber) {
    using Run = std::function<void(LogicalDriveChecker&)>;
    struct Case {
        const char* name;
        Run run;
        std::vector<int> codes;
        Keys driveKeys;  // physical-drive keys of the first error
    };
    // The upper limit is asked from the geometry table, so the two cases built on it sit exactly
    // on the border: largest + 1 gives 1057 and largest gives nothing.
    const uint32_t largest = GetMaximumGeometrySize(0x0501);
    // Most cases come in pairs around a border. The lower limits are written out: 32129 sectors
    // fail for 0xFE00 and 32130 pass. Of an identifier only the top four bits count, so 0xA2345678
    // passes on its leading A and 0x12345678 fails on its leading 1, unless the drive is already
    // configured.
    const std::vector<Case> cases = {
        {"the list end", [](auto& c) { c.CheckGeometryCode(0x7F00); }, {1054}, {}},
        {"a code the table does not know", [](auto& c) { c.CheckGeometryCode(0x0700); }, {1054}, {}},
        {"the default geometry code", [](auto& c) { c.CheckGeometryCode(0xFD00); }, {}, {}},
        {"a new drive with a foreign identifier", [](auto& c) { c.CheckVolumeId(false, 0x12345678); }, {1056}, {}},
        {"a new drive with a made identifier", [](auto& c) { c.CheckVolumeId(false, 0xA2345678); }, {}, {}},
        {"a configured drive with any identifier", [](auto& c) { c.CheckVolumeId(true, 0x12345678); }, {}, {}},
        {"one sector above the largest size", [=](auto& c) { c.CheckSize(largest + 1, 0x0501); }, {1057}, {}},
        {"the largest size", [=](auto& c) { c.CheckSize(largest, 0x0501); }, {}, {}},
        {"one sector below the default's smallest", [](auto& c) { c.CheckSize(16319, 0xFD00); }, {1058}, {}},
        {"one sector below the boot geometry's smallest", [](auto& c) { c.CheckSize(32129, 0xFE00); }, {1058}, {}},
        {"the boot geometry's smallest", [](auto& c) { c.CheckSize(32130, 0xFE00); }, {}, {}},
        {"RAID 0 with two spares",
         [](auto& c) {
             // The error has to name the spares themselves as physical drives, bus 0 target 4 as
             // key 4 and bus 1 target 2 as key 18, beside the logical drive's number.
             c.CheckSpares(0, Map({{0, 4}, {1, 2}}));
         },
         {1059},
         {4, 18}},
        {"RAID 5 with spares",
         [](auto& c) {
             // A RAID code other than 0 ends the check before the spares are looked at, so the map
             // may hold drives here.
             c.CheckSpares(3, Map({{0, 4}}));
         },
         {},
         {}},
        {"RAID 0 without spares", [](auto& c) { c.CheckSpares(0, Map({})); }, {}, {}},
        {"code 4", [](auto& c) { c.CheckRaidCode(4); }, {1061}, {}},
        {"code 6", [](auto& c) { c.CheckRaidCode(6); }, {1061}, {}},
        {"code 5", [](auto& c) { c.CheckRaidCode(5); }, {}, {}},
        {"code 3", [](auto& c) { c.CheckRaidCode(3); }, {}, {}},
        {"an empty data map", [](auto& c) { c.CheckDataDrives(Map({})); }, {1062}, {}},
        {"RAID 5 over fifteen drives",
         [](auto& c) {
             QDriveBitmap fifteen(kTargets, QDriveBitmap::kMaskBuses);
             // 0x7FFF has fifteen bits set, one drive more than the check accepts for code 3.
             fifteen.SetBits(0x7FFF, 0);
             c.CheckMaximumDrives(3, fifteen);
         },
         {1069},
         {}},
        {"RAID 5 over fourteen drives",
         [](auto& c) {
             QDriveBitmap fourteen(kTargets, QDriveBitmap::kMaskBuses);
             // 0x3FFF has fourteen bits set, which is the largest count that still passes for code
             // 3.
             fourteen.SetBits(0x3FFF, 0);
             c.CheckMaximumDrives(3, fourteen);
         },
         {},
         {}},
        {"a code without a level",
         [](auto& c) {
             // No level object exists for code 99, so there is no maximum to compare with and the
             // check returns without an error. Rejecting such a code is left to CheckRaidCode.
             c.CheckMaximumDrives(99, Map({{0, 0}}));
         },
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QErrorList list;
        LogicalDriveChecker checker(list, 6);
        c.run(checker);
        // The codes must match before the first error is read below. A failed ASSERT ends the
        // whole test, so the later cases do not run after it.
        ASSERT_EQ(CodesOf(list), c.codes);
        // An empty list has no first error, so the iterator must not be dereferenced for a case
        // that expects no code.
        if (c.codes.empty()) continue;
        const QError& first = *list.GetIterator().Current();
        EXPECT_EQ(first.GetLogicalDriveKeys(), Keys{6});
        EXPECT_EQ(first.GetPhysicalDriveKeys(), c.driveKeys);
    }
}

// The layout check works on plain ranges of start, length and logical drive number, so these cases
// need no array or cache behind them.
TEST(ArrayFaultChecker, TheLayoutReportsOverlapsAndGaps) {
    using Range = ArrayFaultChecker::Range;
    struct Case {
        const char* name;
        std::vector<Range> ranges;
        std::vector<int> codes;
    };
    // A range ends at start plus length. {0, 100} fills blocks 0 to 99, so a next start of 100 is
    // adjacent, 99 overlaps with 1044 and 101 leaves block 100 free with 1045. In the last case 90
    // lies before 100, and the second range ends at 110, well before 200, so one overlap and one
    // gap are reported in that order.
    const std::vector<Case> cases = {
        {"adjacent", {{0, 100, 0}, {100, 100, 1}}, {}},
        {"the second starts on the first's last block", {{0, 100, 0}, {99, 101, 1}}, {1044}},
        {"one block between", {{0, 100, 0}, {101, 99, 1}}, {1045}},
        {"a lone drive at block 0", {{0, 100, 0}}, {}},
        {"a lone drive further in", {{5, 100, 0}}, {1045}},
        {"of several, the first start is not looked at", {{5, 100, 0}, {105, 10, 1}}, {}},
        {"an empty range at the start of the next", {{100, 0, 0}, {100, 5, 1}}, {}},
        {"three, each join on its own", {{0, 100, 0}, {90, 20, 1}, {200, 5, 2}}, {1044, 1045}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QErrorList list;
        // The number 3 is the array's; each error found must carry it as its array key, whichever
        // ranges caused the error.
        ArrayFaultChecker(&list, 3).CheckLayout(c.ranges);
        EXPECT_EQ(CodesOf(list), c.codes);
        for (QErrorListIterator it = list.GetIterator(); it.HasCurrent(); ++it)
            EXPECT_EQ(it.Current()->GetArrayKeys(), Keys{3});
    }
}

class ArrayChecksTest : public ArrayFakeTest {
protected:
    // Reads an array from the fake controller and returns its fault list. The configurations are
    // keyed by logical drive number, which is the number the errors later carry as their key. A
    // second call replaces the array of the first.
    QErrorList Check(const std::vector<DriveSpec>& specs, uint32_t dataMask, const std::map<uint8_t, Config>& configs) {
        array_ = Read(specs, dataMask, configs);
        return BuildArrayFaultList(*array_);
    }

    // Keeps the array alive after Check returns, so that a test can ask for its number or build
    // another list from it.
    std::unique_ptr<QArray> array_;
};

// One RAID 0 drive of `size` blocks over the drives of the mask.
Config Raid0Over(uint32_t drives, uint32_t size, uint32_t offset = 0) {
    Config c;
    c.raid = 0;
    c.drives = drives;
    c.blocks = size;
    c.offset = offset;
    return c;
}

// The lists also hold codes that a case is not about, such as the one for free space, so each case
// looks for one code and tells whether it must be there or must be absent.
TEST_F(ArrayChecksTest, DriveSetsAndSizes) {
    const uint32_t three = Bit(0, 0) | Bit(0, 1) | Bit(0, 2);
    struct Case {
        const char* name;
        std::vector<DriveSpec> drives;
        uint32_t dataMask;
        Config config;
        int code;        // looked for
        bool expected;   // whether it is there
        Keys driveKeys;  // of that error, when there
    };
    // This map swaps drive 2 for drive 3. The number of drives stays three, and with equal counts
    // neither 1032 nor 1033 is reported although the sets differ.
    Config otherDrives;
    otherDrives.drives = Bit(0, 0) | Bit(0, 1) | Bit(0, 3);
    Config moreDrives;
    moreDrives.drives = three | Bit(0, 3);
    // For 1034 a drive may be up to a tenth larger than the smallest: beside 1000 blocks, 1100
    // passes and 1101 does not. 1110 is reported beside 1090 as well, so the comparison is with
    // the 1000 and not with the neighbour. A tenth above 4000000000 is 4400000000, which does not
    // fit in 32 bits; a limit that wrapped round would be about 105 million and would report these
    // drives.
    const std::vector<Case> cases = {
        {"equal counts, other drives: no 1032", {{0, 0}, {0, 1}, {0, 2}, {0, 3}}, three, otherDrives, 1032, false, {}},
        {"equal counts, other drives: no 1033", {{0, 0}, {0, 1}, {0, 2}, {0, 3}}, three, otherDrives, 1033, false, {}},
        {"the map names a drive more", {{0, 0}, {0, 1}, {0, 2}, {0, 3}}, three, moreDrives, 1032, true, {3}},
        {"the array holds a drive more",
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}},
         three | Bit(0, 3),
         Config(),
         1033,
         true,
         {3}},
        {"1000, 1100 and 1101 blocks", {{0, 0, 1000}, {0, 1, 1100}, {0, 2, 1101}}, three, Config(), 1034, true, {2}},
        {"1000, 1090 and 1110 blocks", {{0, 0, 1000}, {0, 1, 1090}, {0, 2, 1110}}, three, Config(), 1034, true, {2}},
        {"1000 and 1100 blocks", {{0, 0, 1000}, {0, 1, 1100}, {0, 2, 1000}}, three, Config(), 1034, false, {}},
        {"a failed drive is not measured",
         {{0, 0, 1000}, {0, 1, 1000}, {0, 2, 5000, 0, true}},
         three,
         Config(),
         1034,
         false,
         {}},
        {"drives all failed",
         {{0, 0, 1000, 0, true}, {0, 1, 1000, 0, true}, {0, 2, 5000, 0, true}},
         three,
         Config(),
         1034,
         false,
         {}},
        {"drives of four billion blocks",
         {{0, 0, 4000000000u}, {0, 1, 4000000000u}, {0, 2, 4294967295u}},
         three,
         Config(),
         1034,
         false,
         {}},
        {"no drives", {}, 0, Config(), 1031, true, {}},
        {"free space on healthy drives", {{0, 0}, {0, 1}, {0, 2}}, three, Config(), 1046, true, {}},
        {"free space with a failed drive", {{0, 0}, {0, 1}, {0, 2, 100000, 0, true}}, three, Config(), 1046, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeCache(4);
        const QErrorList list = Check(c.drives, c.dataMask, {{0, c.config}});
        const std::vector<QError> found = ErrorsOf(list, c.code);
        // One error is expected even when several drives could break the rule, and found[0] below
        // relies on it. On a mismatch the message prints the codes of the whole list.
        ASSERT_EQ(found.size(), c.expected ? 1u : 0u) << ::testing::PrintToString(CodesOf(list));
        if (!c.expected) continue;
        EXPECT_EQ(found[0].GetPhysicalDriveKeys(), c.driveKeys);
        // The array's number is taken from the array just read, so the expectation does not depend
        // on how the fake numbers its arrays.
        EXPECT_EQ(found[0].GetArrayKeys(), Keys{array_->GetNumber()});
    }
}

// The data mask says which drives the array itself holds as data drives, while map and spares
// belong to its first logical drive. Keeping the two apart lets a case break one rule without the
// other.
TEST_F(ArrayChecksTest, Spares) {
    const uint32_t two = Bit(0, 0) | Bit(0, 1);
    struct Case {
        const char* name;
        std::vector<DriveSpec> drives;
        uint32_t dataMask;
        uint32_t map;
        uint32_t spares;
        int code;
        bool expected;
        Keys driveKeys;
    };
    const std::vector<DriveSpec> four = {{0, 0}, {0, 1}, {0, 2}, {1, 0}};
    // A spare is held against two sets. Bit(0, 2) is in the logical drive's map but not in the
    // array's data mask, so it gives 1036 and no 1037. In the last case drives 20 and 21 are both
    // missing from the array, and the error names 20 alone.
    const std::vector<Case> cases = {
        {"a spare that is a data drive", four, two, two, Bit(0, 1), 1037, true, {1}},
        {"a spare in the first drive's map", four, two, two | Bit(0, 2), Bit(0, 2), 1036, true, {2}},
        {"... that the array does not hold", four, two, two | Bit(0, 2), Bit(0, 2), 1037, false, {}},
        {"one data drive and a spare", four, Bit(0, 0), Bit(0, 0), Bit(1, 0), 1042, true, {16}},
        {"two data drives and a spare", four, two, two, Bit(1, 0), 1042, false, {}},
        {"a smaller spare", {{0, 0}, {0, 1}, {1, 0, 900}}, two, two, Bit(1, 0), 1038, true, {16}},
        {"a smaller spare beside a failed data drive",
         {{0, 0}, {0, 1, 100000, 0, true}, {1, 0, 900}},
         two,
         two,
         Bit(1, 0),
         1038,
         false,
         {}},
        {"spares the array lacks", four, two, two, Bit(1, 4) | Bit(1, 5), 1040, true, {20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeCache(4);
        Config config;
        // RAID code 2 can carry spares. With code 0 the same maps would bring in 1059 as well.
        config.raid = 2;
        config.drives = c.map;
        config.spares = c.spares;
        const QErrorList list = Check(c.drives, c.dataMask, {{0, config}});
        const std::vector<QError> found = ErrorsOf(list, c.code);
        ASSERT_EQ(found.size(), c.expected ? 1u : 0u) << ::testing::PrintToString(CodesOf(list));
        if (c.expected) {
            EXPECT_EQ(found[0].GetPhysicalDriveKeys(), c.driveKeys);
        }
    }
}

// The offsets of the second drive are derived from the size per drive that the model reports for
// the first, so the cases stay one block from the border however the model rounds 4096 blocks.
TEST_F(ArrayChecksTest, LogicalDrivesAreComparedWithTheFirstAndLaidOutInOrder) {
    const uint32_t one = Bit(0, 0);
    // Sizes per drive as the model computes them.
    MakeCache(4);
    const uint32_t perDrive =
        Read({{0, 0, 1000000}}, one, {{0, Raid0Over(one, 4096)}})->GetLogicalDrives().Get(0)->GetSizePerDrive();
    // The cases use perDrive - 1 as a start. With 1 both drives would start at block 0, and with 0
    // the subtraction would wrap to the largest 32-bit number.
    ASSERT_GT(perDrive, 1u);
    struct Case {
        const char* name;
        uint32_t secondOffset;
        std::vector<int> layout;  // range codes
    };
    // The first drive fills blocks 0 to perDrive - 1. A second start at perDrive is therefore
    // adjacent, one less shares the last block and one more leaves a single block free.
    const std::vector<Case> cases = {
        {"adjacent", perDrive, {}},
        {"overlapping", perDrive - 1, {1044}},
        {"a gap", perDrive + 1, {1045}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeCache(4);
        // The second drive is listed first, so the layout is sorted by start.
        const QErrorList list =
            Check({{0, 0, 1000000}}, one, {{1, Raid0Over(one, 4096, c.secondOffset)}, {0, Raid0Over(one, 4096)}});
        // Only the two range codes are compared, because the same list can also report other
        // things about this array, such as its free space.
        std::vector<int> layout;
        for (int code : CodesOf(list))
            if (code == 1044 || code == 1045) layout.push_back(code);
        EXPECT_EQ(layout, c.layout);
        // A range error belongs to the join between two drives, so it names both of them.
        for (const int code : c.layout) EXPECT_EQ(ErrorsOf(list, code)[0].GetLogicalDriveKeys(), (Keys{0, 1}));
    }
}

// The first logical drive is the reference for the spare and data maps of the later ones. Each
// variant starts as a copy of the mirror and changes one thing, so that one code can be traced to
// one difference.
TEST_F(ArrayChecksTest, SpareAndDataMapsOfFurtherDrives) {
    const uint32_t two = Bit(0, 0) | Bit(0, 1);
    Config mirror;
    mirror.raid = 2;
    mirror.drives = two;
    mirror.spares = Bit(1, 0);
    mirror.blocks = 4096;
    Config striped = mirror;
    striped.raid = 0;
    // Offset 100000 lies far behind the 4096 blocks of the first drive, so the two do not overlap
    // and no 1044 is mixed in.
    striped.offset = 100000;
    Config otherSpares = mirror;
    otherSpares.spares = Bit(1, 1);
    otherSpares.offset = 100000;
    Config otherData = mirror;
    otherData.drives = Bit(0, 0) | Bit(0, 2);
    otherData.offset = 100000;
    struct Case {
        const char* name;
        Config second;
        std::vector<int> codes;  // of the second drive
    };
    const std::vector<Case> cases = {
        {"RAID 0 with the reference spares", striped, {1059}},
        {"other spares", otherSpares, {1039}},
        {"other data drives", otherData, {1043}},
        {"the same maps",
         [&] {
             Config c = mirror;
             c.offset = 100000;
             return c;
         }(),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeCache(4);
        // The array also holds drives 0:2, 1:0 and 1:1, so the other spare and the other data
        // drive exist in it and only the difference from the first logical drive is at issue.
        const QErrorList list = Check({{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}}, two, {{0, mirror}, {1, c.second}});
        std::vector<int> second;
        // Errors whose only logical drive key is 1 are collected. The gap between the two drives
        // is reported with the keys 0 and 1 together and so stays out of the comparison.
        for (QErrorListIterator it = list.GetIterator(); it.HasCurrent(); ++it)
            if (it.Current()->GetLogicalDriveKeys() == Keys{1}) second.push_back(it.Current()->GetCode());
        EXPECT_EQ(second, c.codes);
    }
    // The same RAID 0 drive in its own list too.
    MakeCache(4);
    // The array is read again because the loop ended with a different second drive. The list of a
    // single logical drive must then report the spares too, naming bus 1 target 0 as key 16.
    Check({{0, 0}, {0, 1}, {1, 0}}, two, {{0, mirror}, {1, striped}});
    const QErrorList own = BuildLogicalDriveFaultList(*array_->GetLogicalDrives().Get(1));
    ASSERT_EQ(ErrorsOf(own, 1059).size(), 1u);
    EXPECT_EQ(ErrorsOf(own, 1059)[0].GetPhysicalDriveKeys(), Keys{16});
}

TEST_F(ArrayChecksTest, TooManyDrivesAreMergedByCodeAndRulesReportedOnlyForTheirList) {
    std::vector<DriveSpec> fifteen;
    // Seven drives go on each bus: drive 6 is bus 0 target 6, drive 7 is bus 1 target 0 and drive
    // 14 is bus 2 target 0.
    for (uint8_t i = 0; i < 15; ++i) fifteen.push_back({uint8_t(i / 7), uint8_t(i % 7)});
    const uint32_t all = 0x7FFF;
    Config raid5;
    raid5.drives = all;
    // Fifteen drives with one drive's worth of parity leave fourteen for data, so 14 * 1024 blocks
    // come to 1024 per drive. That is why the next two drives start at 1024 and 2048.
    raid5.blocks = 14 * 1024;
    Config second = raid5;
    second.offset = 1024;
    Config raid4 = raid5;
    raid4.raid = 1;
    raid4.offset = 2048;
    const QErrorList list = Check(fifteen, all, {{0, raid5}, {1, second}, {2, raid4}});
    const std::vector<QError> five = ErrorsOf(list, 1069);
    // Drives 0 and 1 exceed the same limit and share one error with both keys. Drive 2 has another
    // RAID level with its own code, 1070, and so gets an error of its own.
    ASSERT_EQ(five.size(), 1u);
    EXPECT_EQ(five[0].GetLogicalDriveKeys(), (Keys{0, 1}));
    EXPECT_EQ(five[0].GetArrayKeys(), Keys{array_->GetNumber()});
    ASSERT_EQ(ErrorsOf(list, 1070).size(), 1u);
    EXPECT_EQ(ErrorsOf(list, 1070)[0].GetLogicalDriveKeys(), Keys{2});

    // Expansion states: 3 refuses with 1082 (reported), 1 with 1081 and 2 with
    // 1083 (not reported here).
    struct Case {
        uint8_t state;
        bool reported;
    };
    for (const Case& c : std::vector<Case>{{3, true}, {1, false}, {2, false}}) {
        SCOPED_TRACE(int(c.state));
        MakeCache(4);
        // The state block holds one byte per logical drive, indexed by the drive's number. It is
        // cleared first so that only drives 0 and 1 have a state other than 0.
        std::memset(states_, 0, sizeof states_);
        states_[0] = c.state;
        states_[1] = c.state;
        Config first;
        first.blocks = 4096;
        Config next = first;
        next.offset = 100000;
        const QErrorList rules =
            Check({{0, 0}, {0, 1}, {0, 2}}, Bit(0, 0) | Bit(0, 1) | Bit(0, 2), {{0, first}, {1, next}});
        const std::vector<QError> found = ErrorsOf(rules, 1082);
        // Unlike 1069, this error is not merged: two drives in state 3 give two errors, and the
        // second one names drive 1.
        ASSERT_EQ(found.size(), c.reported ? 2u : 0u) << ::testing::PrintToString(CodesOf(rules));
        if (c.reported) {
            EXPECT_EQ(found[1].GetLogicalDriveKeys(), Keys{1});
        }
        // States 1 and 2 make the transformation rule fail as well, but the array's list leaves
        // their codes out.
        EXPECT_TRUE(ErrorsOf(rules, 1081).empty());
        EXPECT_TRUE(ErrorsOf(rules, 1083).empty());
    }
}

TEST_F(ArrayChecksTest, AnArrayWithoutLogicalDrives) {
    Check({{0, 0}, {0, 1}}, Bit(0, 0) | Bit(0, 1), {});
    // The order of the codes matters in this comparison: 1048 for the missing logical drives comes
    // before 1046 for the free space. An array without drives gives 1031 first and has no free
    // space to report.
    EXPECT_EQ(CodesOf(BuildArrayFaultList(*array_)), (std::vector<int>{1048, 1046}));
    MakeCache(4);
    EXPECT_EQ(CodesOf(Check({}, 0, {})), (std::vector<int>{1031, 1048}));
}

// RAID code 6 and an empty drive map break two rules at once. The expected order shows that the
// data drives are checked before the RAID code.
TEST_F(ArrayChecksTest, TheLogicalDriveBuilderRunsEveryCheckInOrder) {
    Config bad;
    bad.raid = 6;
    bad.drives = 0;
    const auto array = Read({{0, 0}}, Bit(0, 0), {{4, bad}});
    const QErrorList list = BuildLogicalDriveFaultList(*array->GetLogicalDrives().Get(4));
    EXPECT_EQ(CodesOf(list), (std::vector<int>{1062, 1061}));
    for (QErrorListIterator it = list.GetIterator(); it.HasCurrent(); ++it)
        EXPECT_EQ(it.Current()->GetLogicalDriveKeys(), Keys{4});
}

}  // namespace
