// The save and transformation rules of logical drives on an array, the change
// classification that asks them, and the stripe-size suggestion, over the
// fake call table: expansion-configuration states and transformation memory
// the simulated controller does not let a test choose.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "model/node/arrays/ArrayFakeTest.h"
#include "atoms/LogicalDriveConfigFields.h"
#include "model/node/checks/LogicalDriveRules.h"
#include "model/node/arrays/QLogicalDriveSummary.h"
#include "model/node/families/RaidLevel.h"
#include "model/node/arrays/StripeSizeSuggester.h"

namespace {

using namespace array_test;

// Puts the save and transformation rules, the change classification, the RAID table check and the
// stripe-size suggester to a simulated controller. A test usually sets the personality, the states
// or the expansion memory, calls MakeCache, reads an array with recorded logical drives, edits a
// live drive and compares the verdict and the error code. These fixture values outlast a table
// row, so a loop whose rows change one of them sets it again at the start of each round. Where a
// rule has several reasons to refuse, the expected code shows which test came first.
class RuleFakeTest : public ArrayFakeTest {};

// The result a check should return and the code it should leave. Rows that hold carry 0, but the
// dual-parity test does not read the code in that case.
struct Verdict {
    bool holds;
    int code;
};

// Specs for targets 0 to count - 1. The loop counter is a uint8_t, so a count above 255 would
// never end the loop.
std::vector<DriveSpec> Drives(unsigned count) {
    std::vector<DriveSpec> specs;
    for (uint8_t t = 0; t < count; ++t) specs.push_back({0, t});
    return specs;
}

// One bit for each of the first count drives: Mask(3) is 7 and Mask(4) is 15. The count has to
// stay below 32, as a shift by the full width of the type is undefined.
uint32_t Mask(unsigned count) { return (1u << count) - 1; }

// The same drives as Mask(count), in the form SetDriveBitmap takes: Bitmap(4) holds bits 0 to 3.
QDriveBitmap Bitmap(unsigned count) {
    QDriveBitmap bitmap(7, QDriveBitmap::kMaskBuses);
    bitmap.SetBits(Mask(count), 0);
    return bitmap;
}

// RAID 5 over three drives of four, as the controller reported it.
Config Raid5() { return Config(); }

// RAID 0 over three drives, 32768 blocks on each.
Config Raid0(uint16_t stripe) {
    Config c;
    c.raid = 0;
    c.stripe = stripe;
    // Blocks and cylinders have to be changed together: 98304 blocks in 24 cylinders make 4096
    // blocks a cylinder, the ratio the other configurations here keep too.
    c.blocks = 3 * 32768;
    c.cylinders = 24;
    return c;
}

// Each row reads a fresh array, applies one change to logical drive 0 and asks both rules about
// the same drive. Rows with equal verdicts are conditions both rules refuse or accept; rows that
// differ show what only the transformation rule demands, namely a suitable state, unchanged heads
// and sectors, and enough memory for a new stripe size.
TEST_F(RuleFakeTest, SaveAndTransformationRules) {
    using Change = std::function<void(RuleFakeTest&, QArray&, QLogicalDrive&)>;
    struct Case {
        const char* name;
        Config config;
        unsigned arrayDrives;
        Change change;
        Verdict save;
        Verdict transform;
    };
    // Builds a change that sets the expansion state of logical drive 0, the drive every row asks
    // about. State 4 has no entry of its own and is expected to end in 1083, like state 2.
    const auto state = [](uint8_t value) {
        return [value](RuleFakeTest& t, QArray&, QLogicalDrive&) { t.states_[0] = value; };
    };
    const auto none = [](RuleFakeTest&, QArray&, QLogicalDrive&) {};
    // Starts at block 5000 on four drives, so that a later row can lower both the start and the
    // number of drives. RAID 5 over four drives has three data drives, hence 3 * 32768 blocks.
    Config decreasing = Raid5();
    decreasing.drives = Mask(4);
    decreasing.blocks = 3 * 32768;
    decreasing.cylinders = 24;
    decreasing.offset = 5000;
    const std::vector<Case> cases = {
        {"unchanged", Raid5(), 4, none, {true, 0}, {true, 0}},
        {"state 1", Raid5(), 4, state(1), {true, 0}, {false, 1081}},
        {"state 2", Raid5(), 4, state(2), {true, 0}, {false, 1083}},
        {"state 3", Raid5(), 4, state(3), {true, 0}, {false, 1082}},
        {"a state the table lacks", Raid5(), 4, state(4), {true, 0}, {false, 1083}},
        {"no expansion configuration: an accessible drive",
         Raid5(),
         4,
         [](RuleFakeTest& t, QArray&, QLogicalDrive&) {
             *t.personality_.usesCache = false;
             // State 2 alone makes the transformation rule fail with 1083, as an earlier row
             // shows. Passing here proves that the state is ignored once usesCache is off.
             t.states_[0] = 2;
         },
         {true, 0},
         {true, 0}},
        {"an unchanged level is not asked of the table",
         Raid5(),
         4,
         [](RuleFakeTest& t, QArray&, QLogicalDrive&) {
             // The recorded level disappears from the offer while the drive keeps it. Both rules
             // still pass, so the offer matters only for a level that differs from the recorded
             // one; the next row covers that with 1067.
             t.personality_.offered->RemoveLevel(private_ConcreteRAID::Raid5());
         },
         {true, 0},
         {true, 0}},
        {"a new level the controller does not offer",
         Raid5(),
         4,
         [](RuleFakeTest& t, QArray&, QLogicalDrive& d) {
             // The level has to be withdrawn and also chosen: the row before shows that a missing
             // level does no harm to a drive that does not move to it.
             t.personality_.offered->RemoveLevel(private_ConcreteRAID::Raid0());
             d.SetRaidCode(0);
         },
         {false, 1067},
         {false, 1067}},
        {"a new level the array has too few drives for",
         Raid5(),
         3,
         [](RuleFakeTest&, QArray&, QLogicalDrive& d) { d.SetRaidCode(2); },
         {false, 1052},
         {false, 1052}},
        {"a stripe size the level does not allow",
         Raid5(),
         4,
         [](RuleFakeTest&, QArray&, QLogicalDrive& d) { d.SetStripeSize(512); },
         {false, 1063},
         {false, 1063}},
        {"a stripe size of 0",
         Raid5(),
         4,
         [](RuleFakeTest&, QArray&, QLogicalDrive& d) { d.SetStripeSize(0); },
         {false, 1063},
         {false, 1063}},
        {"a failed drive before the space test",
         Raid5(),
         3,
         [](RuleFakeTest& t, QArray& a, QLogicalDrive&) { a.GetDrives().Add(t.NewDrive(0, 2, 100000, true)); },
         {false, 299},
         {false, 299}},
        {"more than the array holds",
         Raid5(),
         4,
         [](RuleFakeTest&, QArray&, QLogicalDrive& d) { d.SetRequestedSize(1000000); },
         {false, 1047},
         {false, 1047}},
        {"a higher overlapping start on more drives",
         Raid5(),
         4,
         [](RuleFakeTest&, QArray&, QLogicalDrive& d) {
             // The width grows from three drives to four while the start moves up to block 1000,
             // inside the old range, and both rules refuse with 1065. The next row makes the same
             // move without the extra drive and passes, so it is the combination that is refused.
             d.SetDriveBitmap(Bitmap(4));
             DataOffsetAtom(d.GetNumber(), d.GetCache()) = 1000ul;
         },
         {false, 1065},
         {false, 1065}},
        {"a higher overlapping start on as many drives",
         Raid5(),
         4,
         [](RuleFakeTest&, QArray&, QLogicalDrive& d) { DataOffsetAtom(d.GetNumber(), d.GetCache()) = 1000ul; },
         {true, 0},
         {true, 0}},
        {"a lower overlapping start on fewer drives",
         decreasing,
         4,
         [](RuleFakeTest&, QArray&, QLogicalDrive& d) {
             // The mirror image of 1065: the start falls from 5000 to 1000 and the width from four
             // drives to three, which gives 1066.
             d.SetDriveBitmap(Bitmap(3));
             DataOffsetAtom(d.GetNumber(), d.GetCache()) = 1000ul;
         },
         {false, 1066},
         {false, 1066}},
        {"more cylinders",
         Raid5(),
         4,
         [](RuleFakeTest&, QArray&, QLogicalDrive& d) { d.SetRequestedSize(2 * 65536); },
         {true, 0},
         {true, 0}},
        {"other heads and sectors",
         Raid5(),
         4,
         [](RuleFakeTest&, QArray&, QLogicalDrive& d) { d.SetGeometryCode(0xFE00); },
         {true, 0},
         {false, 1064}},
        {"stripe 16 to 32 over three data drives, memory 64",
         Raid0(16),
         3,
         [](RuleFakeTest&, QArray&, QLogicalDrive& d) { d.SetStripeSize(32); },
         {true, 0},
         {false, 1075}},
        {"stripe 16 to 32 over three data drives, memory 96",
         Raid0(16),
         3,
         [](RuleFakeTest& t, QArray&, QLogicalDrive& d) {
             // The controller reports half its memory, so 48 stands for 96 blocks. Stripes 16 and
             // 32 have the common multiple 32, and three data drives need 3 * 32 = 96, which just
             // fits. The default of 32 gives 64 and fails in the row before.
             t.expansionMemory_ = 48;
             d.SetStripeSize(32);
         },
         {true, 0},
         {true, 0}},
        {"an unchanged stripe needs no memory",
         Raid0(16),
         3,
         [](RuleFakeTest& t, QArray&, QLogicalDrive&) { t.expansionMemory_ = 0; },
         {true, 0},
         {true, 0}},
        {"a recorded stripe of 0",
         Raid0(0),
         3,
         [](RuleFakeTest& t, QArray&, QLogicalDrive& d) {
             // Even the largest memory value used here does not help: with a recorded stripe of 0
             // the change is refused with 1075 all the same.
             t.expansionMemory_ = 0x7FFFFFFF;
             d.SetStripeSize(32);
         },
         {true, 0},
         {false, 1075}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The changes write through the personality's pointers and into the fixture's fields, so
        // all three are restored before the cache is made. Otherwise a level removed by one row
        // would be missing in the next.
        personality_ = TestPersonality();
        std::memset(states_, 0, sizeof states_);
        expansionMemory_ = 32;
        MakeCache(4);
        const auto array = Read(Drives(c.arrayDrives), Mask(c.arrayDrives), {{0, c.config}});
        QLogicalDrive& drive = Drive(*array, 0);
        ASSERT_TRUE(drive.IsConfigured());
        c.change(*this, *array, drive);
        // Starts with code 7, so that the 0 expected from a passing rule shows that the rule
        // cleared the error and did not merely leave it alone.
        QError error(7);
        EXPECT_EQ(drive.PassesSaveRule(error), c.save.holds);
        EXPECT_EQ(error.GetCode(), c.save.code);
        // A new error keeps the code left by the save rule from being taken for the transformation
        // rule's own.
        error = QError(7);
        EXPECT_EQ(drive.PassesTransformationRule(error), c.transform.holds);
        EXPECT_EQ(error.GetCode(), c.transform.code);
    }
}

// The memory a stripe change needs rests on the least common multiple of both stripe sizes. 48 and
// 96 give 96, not their product, while 0xFFFF and 0xFFFE share no factor and give 0xFFFD0002,
// which no longer fits a signed 32-bit integer.
TEST_F(RuleFakeTest, WidthsThatShareNoFactorGiveTheirTrueMultiple) {
    struct Case {
        uint32_t a, b;
        uint64_t multiple;
    };
    for (const Case& c :
         std::vector<Case>{{48, 96, 96}, {251, 257, 64507}, {0xFFFF, 0xFFFE, 0xFFFD0002ull}, {7, 7, 7}}) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(LogicalDriveTransformationRule::CommonMultiple(c.a, c.b), c.multiple);
    }
    // On one data drive: stripes 251 and 257 need 64507 blocks of memory; the
    // controller reports half of what it has.
    const uint16_t sizes[] = {251, 257};
    // The two values lie on either side of the limit: 2 * 32254 = 64508 covers the 64507 blocks
    // needed, 2 * 32253 = 64506 is one short.
    for (const auto& [reported, holds] : std::vector<std::pair<uint32_t, bool>>{{32254, true}, {32253, false}}) {
        SCOPED_TRACE(reported);
        personality_ = TestPersonality();
        // Both odd sizes have to be in the level's table, so that the verdict depends on the
        // memory and not on a stripe size the level does not allow.
        personality_.family->AddLevel(private_ConcreteRAID::Raid0(), sizes, 2, 251);
        expansionMemory_ = reported;
        MakeCache(4);
        Config config = Raid0(251);
        config.drives = 1;
        config.blocks = 32768;
        config.cylinders = 8;
        const auto array = Read(Drives(1), 1, {{0, config}});
        QLogicalDrive& drive = Drive(*array, 0);
        drive.SetStripeSize(257);
        QError error;
        EXPECT_EQ(drive.PassesTransformationRule(error), holds);
        EXPECT_EQ(error.GetCode(), holds ? 0 : 1075);
    }
}

// A drive that is not configured yet can be saved but has nothing on the disks to transform, so it
// gets 1081, the code of state 1.
TEST_F(RuleFakeTest, ANewDriveIsNeverTransformable) {
    UseSources();
    const auto array = Read(Drives(3), Mask(3), {{0, Raid5()}});
    array->GetLogicalDrives().Add(array->NewLogicalDrive());
    QLogicalDrive& fresh = Drive(*array, 1);
    ASSERT_FALSE(fresh.IsConfigured());
    // Far from where it started, yet a new drive has no offsets to keep.
    DataOffsetAtom(fresh.GetNumber(), fresh.GetCache()) = 90000ul;
    QError error(7);
    EXPECT_TRUE(fresh.PassesSaveRule(error));
    EXPECT_EQ(error.GetCode(), 0);
    EXPECT_FALSE(fresh.PassesTransformationRule(error));
    EXPECT_EQ(error.GetCode(), 1081);
    // A new drive of a level the array is too small for is refused before the table is asked.
    personality_.offered->RemoveLevel(private_ConcreteRAID::Raid5());
    // Code 3 is the level just taken out of the offer. A missing level gives 1067 in the rule
    // table above, so 1050 shows that the drive count was tested first.
    fresh.SetRaidCode(3);
    EXPECT_FALSE(fresh.PassesSaveRule(error));
    EXPECT_EQ(error.GetCode(), 1050);
}

// Widening a RAID 0 drive from three drives to four leads to one of three status bits, depending
// on which rule still accepts it. State 2 stops only the transformation rule, and a failed drive
// stops both.
TEST_F(RuleFakeTest, AddingDataDrivesIsClassifiedByTheRules) {
    struct Case {
        const char* name;
        std::function<void(RuleFakeTest&, QArray&)> condition;
        int bit;
    };
    const std::vector<Case> cases = {
        {"the transformation rule accepts", [](RuleFakeTest&, QArray&) {}, QLogicalDriveSummary::kTransformed},
        {"only the save rule accepts", [](RuleFakeTest& t, QArray&) { t.states_[0] = 2; },
         QLogicalDriveSummary::kRecreate},
        {"neither accepts", [](RuleFakeTest& t, QArray& a) { a.GetDrives().Add(t.NewDrive(0, 0, 100000, true)); },
         QLogicalDriveSummary::kModified},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(states_, 0, sizeof states_);
        MakeCache(4);
        const auto array = Read(Drives(4), Mask(4), {{0, Raid0(32)}});
        QLogicalDrive& drive = Drive(*array, 0);
        c.condition(*this, *array);
        drive.SetDriveBitmap(Bitmap(4));
        uint8_t changed = 0;
        drive.IsChanged(changed);
        EXPECT_EQ(changed, 1);
        const uint8_t status = drive.GetSummary().GetStatus();
        // Masks out the three outcome bits and compares them as a whole, so the expected one must
        // be set and the other two clear, whatever else the status holds.
        EXPECT_EQ(status & (1u << QLogicalDriveSummary::kTransformed | 1u << QLogicalDriveSummary::kRecreate |
                            1u << QLogicalDriveSummary::kModified),
                  1u << c.bit);
    }
}

// The family is asked before the controller's offer: with neither the code is 1100, and with the
// family alone it is 1101.
TEST_F(RuleFakeTest, DualParityNeedsTheFamilyAndTheController) {
    struct Case {
        const char* name;
        bool family, offered;
        Verdict verdict;
    };
    for (const Case& c : std::vector<Case>{{"neither", false, false, {false, 1100}},
                                           {"the family only", true, false, {false, 1101}},
                                           {"both", true, true, {true, 0}}}) {
        SCOPED_TRACE(c.name);
        personality_ = TestPersonality();
        const uint16_t sizes[] = {32};
        if (c.family) personality_.family->AddLevel(private_ConcreteRAID::DoubleParityShield(), sizes, 1, 32);
        if (c.offered) personality_.offered->AddLevel(private_ConcreteRAID::DoubleParityShield(), sizes, 1, 32);
        MakeCache(4);
        QError error(7);
        EXPECT_EQ(services_->CheckRaidTable(private_ConcreteRAID::DoubleParityShield(), error), c.verdict.holds);
        // Unlike the drive rules, CheckRaidTable leaves the error untouched when it succeeds, so
        // the 7 it was given has to survive.
        EXPECT_EQ(error.GetCode(), c.verdict.holds ? 7 : c.verdict.code);
    }
}

TEST_F(RuleFakeTest, StripeSizeSuggestions) {
    // These defaults differ from the stripe sizes recorded below (32, 64 and 256), so each result
    // shows whether it came from the table or from the array's drives.
    personality_.family->SetDefaultStripeSize(private_ConcreteRAID::Raid0(), 128);
    personality_.family->SetDefaultStripeSize(private_ConcreteRAID::Raid5(), 16);
    MakeCache(4);
    const StripeSizeSuggester suggester(services_.get());
    EXPECT_TRUE(suggester.IsValid());
    EXPECT_FALSE(StripeSizeSuggester(nullptr).IsValid());
    EXPECT_TRUE(suggester.IsSame(StripeSizeSuggester(services_.get())));

    Config raid5 = Raid5();
    raid5.stripe = 64;
    Config second = raid5;
    // Each further drive starts where the one before ends, at one and then two times perDrive, so
    // the recorded ranges do not overlap.
    second.offset = raid5.perDrive;
    Config mirror = Raid5();
    mirror.raid = 2;
    mirror.stripe = 256;
    mirror.offset = 2 * raid5.perDrive;
    const auto mixed = Read(Drives(4), Mask(4), {{0, raid5}, {1, second}, {2, mirror}});
    Config other = second;
    other.stripe = 32;
    // Numbers 3 and 4 leave 0 to 2 to the array above, which is still in use in the table below.
    const auto differing = Read(Drives(4), Mask(4), {{3, raid5}, {4, other}});
    const auto empty = Read(Drives(4), Mask(4), {});
    struct Case {
        const char* name;
        const QArray* array;
        uint8_t raid;
        uint16_t suggestion;
    };
    // A stripe size shared by the array's drives of the same level wins. With no such drive, or
    // with 32 and 64 side by side, the level's default is used, and drives of other levels do not
    // count: the mirror at 256 leaves RAID 5 at 64. A level without a table entry gives 0.
    for (const Case& c : std::vector<Case>{{"empty array", empty.get(), 3, 16},
                                           {"RAID 5 drives at 64", mixed.get(), 3, 64},
                                           {"a RAID 1 drive at 256", mixed.get(), 2, 256},
                                           {"no RAID 0 drive", mixed.get(), 0, 128},
                                           {"RAID 5 drives at 32 and 64", differing.get(), 3, 16},
                                           {"a level the table lacks", empty.get(), 5, 0}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(suggester.Suggest(c.raid, *c.array), c.suggestion);
    }
    EXPECT_EQ(suggester.GetDefaultStripeSize(5), 0);
    EXPECT_EQ(suggester.GetDefaultStripeSize(3), 16);
    EXPECT_TRUE(suggester.IsStripeSizeAllowed(3, 64));
    EXPECT_FALSE(suggester.IsStripeSizeAllowed(3, 512));
    // 0 is the answer for "no default", so it must not pass as an allowed stripe size either.
    EXPECT_FALSE(suggester.IsStripeSizeAllowed(0, 0));
}

}  // namespace
