// RAID levels: the factory, the normaliser, the drive-count rules per level
// and the ownership of a RAID-table entry's level.
#include "model/node/families/RaidLevel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <typeinfo>

#include "model/node/families/RaidLevelEntry.h"
#include "values/QError.h"

namespace {

// Preset in every error before a check; it differs from all the codes in the table, so finding it
// afterwards proves the check wrote nothing.
constexpr int kUntouched = 7;

TEST(RaidLevelTest, FactoryMakesALevelOnlyForItsFiveCodes) {
    struct Case {
        unsigned code;
        bool made;
    };
    // Code 4 is the gap inside the range, and 256 would turn into 0 if the factory narrowed its
    // argument to a byte.
    for (const Case& c : {Case{0, true}, Case{1, true}, Case{2, true}, Case{3, true}, Case{4, false}, Case{5, true},
                          Case{6, false}, Case{99, false}, Case{256, false}}) {
        SCOPED_TRACE(c.code);
        const auto level = CreateRaidLevel(c.code);
        ASSERT_EQ(level != nullptr, c.made);
        if (level) {
            EXPECT_EQ(level->GetCode(), int(c.code));
            EXPECT_EQ(RaidCodeOf(*level), c.code);
        }
    }
}

TEST(RaidLevelTest, NormaliserFoldsCodesAboveFiveInto99) {
    struct Case {
        unsigned char code;
        unsigned char normalized;
    };
    // 5 and 6 are the two sides of the limit; 4 is kept even though no level exists for it.
    for (const Case& c : {Case{0, 0}, Case{4, 4}, Case{5, 5}, Case{6, 99}, Case{99, 99}, Case{255, 99}}) {
        SCOPED_TRACE(int(c.code));
        EXPECT_EQ(NormalizeRaidCode(c.code), c.normalized);
    }
}

TEST(RaidLevelTest, DriveCountsAgainstEachLevelsBounds) {
    struct Case {
        unsigned code;
        unsigned drives;
        bool meetsMinimum;
        int minimumError;  // assigned when the minimum fails
        unsigned dataDrives;
        bool exceeds;
        int maximumError;  // assigned when the maximum is exceeded
    };
    // The first column is the controller's code, not the RAID number: 1 makes Raid4, 2 makes Raid1
    // and 3 makes Raid5. The rows sit on or next to a bound. For code 3, 2 drives fail the minimum
    // with 1050, 14 pass both checks, and 15 meet the minimum but exceed the maximum with 1069,
    // while the data count is still 14.
    const Case cases[] = {
        {0, 0, false, 1067, 0, false, kUntouched},       {0, 1, true, kUntouched, 1, false, kUntouched},
        {0, 32768, true, kUntouched, 32768, true, 1072}, {2, 2, true, kUntouched, 1, false, kUntouched},
        {2, 3, false, 1052, 0, false, kUntouched},  // at least 2, but odd
        {2, 4, true, kUntouched, 2, false, kUntouched},  {2, 32768, true, kUntouched, 16384, true, 1071},
        {1, 2, false, 1051, 0, false, kUntouched},       {1, 14, true, kUntouched, 13, false, kUntouched},
        {1, 15, true, kUntouched, 14, true, 1070},       {3, 2, false, 1050, 0, false, kUntouched},
        {3, 3, true, kUntouched, 2, false, kUntouched},  {3, 14, true, kUntouched, 13, false, kUntouched},
        {3, 15, true, kUntouched, 14, true, 1069},       {5, 3, false, 1100, 0, false, kUntouched},
        {5, 4, true, kUntouched, 2, false, kUntouched},  {5, 32768, true, kUntouched, 32766, true, 1099},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << ", " << c.drives << " drives");
        const auto level = CreateRaidLevel(c.code);
        ASSERT_NE(level, nullptr);
        // Separate errors, so a code written by one check cannot be taken for the other's.
        QError minimum(kUntouched), maximum(kUntouched);
        EXPECT_EQ(level->CheckMinimumDrives(c.drives, minimum), c.meetsMinimum);
        EXPECT_EQ(minimum.GetCode(), c.minimumError);
        EXPECT_EQ(level->GetDataDriveCount(c.drives), c.dataDrives);
        EXPECT_EQ(DataDriveCountOf(*level, c.drives), c.dataDrives);
        EXPECT_EQ(level->ExceedsMaximumDrives(c.drives, maximum), c.exceeds);
        EXPECT_EQ(maximum.GetCode(), c.maximumError);
    }
}

TEST(RaidLevelTest, ParityAndFaultToleranceAndMoreThanThreeDrives) {
    struct Case {
        unsigned code;
        bool parity;
        bool tolerant;
    };
    // Code 2 is the row that tells the two properties apart: mirroring tolerates a fault without
    // parity.
    for (const Case& c :
         {Case{0, false, false}, Case{1, true, true}, Case{2, false, true}, Case{3, true, true}, Case{5, true, true}}) {
        SCOPED_TRACE(c.code);
        const auto level = CreateRaidLevel(c.code);
        EXPECT_EQ(level->HasParity(), c.parity);
        EXPECT_EQ(level->IsFaultTolerant(), c.tolerant);
    }
    EXPECT_FALSE(IsMoreThanThreeDrives(3));
    EXPECT_TRUE(IsMoreThanThreeDrives(4));
    // A negative count would pass as a huge number if the parameter were unsigned.
    EXPECT_FALSE(IsMoreThanThreeDrives(-5));
}

TEST(RaidLevelEntryTest, EveryEntryOwnsALevelOfItsOwn) {
    const private_ConcreteRAID::Raid5 given;
    RaidLevelEntry source(&given, {16, 32, 64}, 32);
    ASSERT_NE(source.GetLevel(), nullptr);
    EXPECT_NE(source.GetLevel(), &given);
    // Kept as an identity: later comparisons with it show whether the source still holds the very
    // same object.
    const public_RAID::Raid* held = source.GetLevel();
    {
        // The inner scope destroys the copy before the source is looked at again. Had the two
        // shared a level, the source would now point to a freed one.
        RaidLevelEntry copy(source);
        ASSERT_NE(copy.GetLevel(), nullptr);
        EXPECT_NE(copy.GetLevel(), held);
        // Cloning through the base pointer must keep the concrete type.
        EXPECT_EQ(typeid(*copy.GetLevel()), typeid(private_ConcreteRAID::Raid5));
        EXPECT_EQ(copy.GetStripeSizes(), source.GetStripeSizes());
        EXPECT_EQ(copy.GetDefaultStripeSize(), 32);
    }
    EXPECT_EQ(source.GetLevel(), held);
    EXPECT_EQ(source.GetLevel()->GetCode(), 3);  // still alive: the sanitizer would see a freed one

    // Assigning through a reference to the same object exercises the self-assignment path, which
    // must leave the level in place, not replace it with a clone.
    RaidLevelEntry& alias = source;
    source = alias;
    EXPECT_EQ(source.GetLevel(), held);

    // A null level is allowed and gives a row without one; the assignments below take the target
    // from empty to filled and back.
    RaidLevelEntry target(nullptr, {}, 0);
    EXPECT_EQ(target.GetLevel(), nullptr);
    target = source;
    EXPECT_NE(target.GetLevel(), held);
    EXPECT_EQ(target.GetLevel()->GetCode(), 3);
    // Assigning an empty row must drop the old level and also reset the sizes and the default.
    target = RaidLevelEntry();
    EXPECT_EQ(target.GetLevel(), nullptr);
    EXPECT_TRUE(target.GetStripeSizes().empty());
    EXPECT_EQ(target.GetDefaultStripeSize(), 0);
}

}  // namespace
