// Drive bitmaps: positions, set algebra, iteration and the drive index.
#include "values/QDriveBitmap.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Turns a bitmap into its list of (bus, target) pairs by the same Begin, HasMore and Next steps a
// caller would use, so the tests can compare visits and their order. Around it, the tests place
// bits at the edges of the 32-bit and 64-bit words and of the capacity, and check that algebra,
// shifts and iteration agree on them. The final test is separate and covers the one-byte drive
// index.
std::vector<std::pair<unsigned, unsigned>> Walk(const QDriveBitmap& bitmap) {
    std::vector<std::pair<unsigned, unsigned>> drives;
    const BusTargetRange end = bitmap.End();
    for (BusTargetRange r = bitmap.Begin(); r.HasMore(end); r.Next()) drives.emplace_back(r.GetBus(), r.GetTarget());
    return drives;
}

TEST(QDriveBitmapTest, LastPositionOfASixteenByFourBitmapIsBit63) {
    QDriveBitmap bitmap(16, 4);
    EXPECT_EQ(bitmap.GetSize(), 64u);
    // 3 x 16 + 15 = 63, the top bit of the high 32-bit word.
    bitmap.Set(3, 15);
    EXPECT_EQ(bitmap.Count(), 1u);
    uint32_t low = 0, high = 0;
    bitmap.ToUint64(low, high);
    EXPECT_EQ(low, 0u);
    EXPECT_EQ(high, 0x80000000u);
    EXPECT_TRUE(bitmap.Test(3, 15));
}

TEST(QDriveBitmapTest, EightBusesOfSixteenReachPosition127InTheLastWord) {
    QDriveBitmap bitmap(16, 8);
    EXPECT_EQ(bitmap.GetSize(), 128u);
    bitmap.Set(7, 15);
    // 4 x 16 = 64 is the first position of the second 64-bit word, so it shows in word 2 while
    // GetBits, which covers 0 to 63, stays 0.
    bitmap.Set(4, 0);
    EXPECT_EQ(bitmap.Count(), 2u);
    EXPECT_EQ(bitmap.GetWord(2), 1u);
    EXPECT_EQ(bitmap.GetWord(3), 0x80000000u);
    EXPECT_EQ(bitmap.GetBits(), 0u);
    EXPECT_EQ(Walk(bitmap), (std::vector<std::pair<unsigned, unsigned>>{{4, 0}, {7, 15}}));

    QDriveBitmap other(16, 8);
    other.Set(7, 15);
    EXPECT_EQ((bitmap & other).Count(), 1u);
    // Built with the same 16 by 8 dimensions, since equality compares them along with the bits.
    QDriveBitmap bus4(16, 8);
    bus4.Set(4, 0);
    EXPECT_EQ(bitmap.Minus(other), bus4);
    EXPECT_TRUE((bitmap ^ bitmap).IsEmpty());

    // The 64-bit words see only positions 0 to 63; SetBits clears the rest.
    bitmap.SetBits(1, 0);
    EXPECT_EQ(Walk(bitmap), (std::vector<std::pair<unsigned, unsigned>>{{0, 0}}));
}

TEST(QDriveBitmapTest, ShiftsCarryAcrossTheWords) {
    QDriveBitmap bitmap(16, 8);
    bitmap.Set(3, 15);  // position 63
    bitmap <<= 1;
    EXPECT_TRUE(bitmap.Test(4, 0));
    // The bit went from 63 to 64 in the step before; 63 more bring it to 127, the last position,
    // and the shift right by 127 returns it to 0.
    bitmap <<= 63;
    EXPECT_TRUE(bitmap.Test(7, 15));
    bitmap >>= 127;
    EXPECT_TRUE(bitmap.Test(0, 0));
    EXPECT_EQ(bitmap.Count(), 1u);
    bitmap <<= 128;
    EXPECT_TRUE(bitmap.IsEmpty());
}

TEST(QDriveBitmapTest, EqualityNeedsTheSameDimensions) {
    QDriveBitmap seven(7, 2), eight(8, 2);
    seven.SetBits(5, 0);
    // Both hold the same bits, but position 2 or 0 in a bitmap of another shape is not the same
    // bitmap.
    eight.SetBits(5, 0);
    EXPECT_NE(seven, eight);
    QDriveBitmap copy(seven);
    EXPECT_EQ(copy, seven);
}

TEST(QDriveBitmapTest, ComplementCoversTheWholeCapacityAndMinusOfItIsEmpty) {
    QDriveBitmap empty(7, 2);
    QDriveBitmap all = ~empty;
    // The size is only 14; the complement also sets the 114 positions outside it.
    EXPECT_EQ(all.Count(), QDriveBitmap::kCapacity);
    QDriveBitmap some(7, 2);
    some.Set(1, 3);
    EXPECT_TRUE(some.Minus(all).IsEmpty());
}

TEST(QDriveBitmapTest, SetAlgebraAndShifts) {
    QDriveBitmap a(16, 4), b(16, 4);
    a.SetBits(0b1100, 0);
    b.SetBits(0b1010, 0);
    uint32_t low = 0, high = 0;
    (a & b).ToUint64(low, high);
    EXPECT_EQ(low, 0b1000u);
    (a | b).ToUint64(low, high);
    EXPECT_EQ(low, 0b1110u);
    (a ^ b).ToUint64(low, high);
    EXPECT_EQ(low, 0b0110u);
    QDriveBitmap shifted(a);
    // Positions 2 and 3 move to 33 and 34, which are bits 1 and 2 of the high word. The shift
    // right by 64 then drops both.
    shifted <<= 31;
    shifted.ToUint64(low, high);
    EXPECT_EQ(high, 0b110u);
    shifted >>= 64;
    EXPECT_TRUE(shifted.IsEmpty());
}

TEST(QDriveBitmapTest, RangeVisitsSetDrivesBusByBus) {
    QDriveBitmap bitmap(7, 2);
    EXPECT_EQ(bitmap.Begin(), bitmap.End());
    // Set in reverse on purpose: bus 1 target 0 is position 7 and bus 0 target 5 is position 5, so
    // the walk returns them the other way round.
    bitmap.Set(1, 0);
    bitmap.Set(0, 5);
    EXPECT_EQ(Walk(bitmap), (std::vector<std::pair<unsigned, unsigned>>{{0, 5}, {1, 0}}));
}

TEST(QDriveBitmapTest, RangeOutlivesTheBitmapItCameFrom) {
    auto bitmap = std::make_unique<QDriveBitmap>(16, 4);
    bitmap->Set(2, 1);
    BusTargetRange begin = bitmap->Begin();
    BusTargetRange end = bitmap->End();
    // Both ranges hold their own copy of the bits, so they still work, and still compare, after
    // the bitmap is destroyed.
    bitmap.reset();
    ASSERT_TRUE(begin.HasMore(end));
    EXPECT_EQ(begin.GetBus(), 2u);
    // The only drive is at position 33, so this step runs through clear bits to position 64, where
    // the range equals its end.
    begin.Next();
    EXPECT_FALSE(begin.HasMore(end));
}

TEST(QDriveBitmapTest, ValidOnlyWithinEightBusesAndSixteenTargets) {
    struct Case {
        unsigned targets, buses;
        bool valid;
    };
    // 16 by 8 is the largest valid shape; the two failing cases exceed one limit by one each.
    const Case cases[] = {{16, 4, true}, {7, 2, true}, {16, 8, true}, {16, 9, false}, {17, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.targets << "x" << c.buses);
        EXPECT_EQ(QDriveBitmap(c.targets, c.buses).IsValid(), c.valid);
    }
}

TEST(QDriveBitmapTest, PositionsBeyondTheCapacityAreIgnored) {
    // 20 targets per bus: bus 7 lies beyond position 127.
    QDriveBitmap bitmap(20, 8);
    // 7 x 20 + 10 = 150, inside the size of 160 but beyond the 128 positions stored.
    bitmap.Set(7, 10);
    // Refused for the target alone: position 20 exists, but it belongs to bus 1 target 0.
    bitmap.Set(0, 20);
    EXPECT_TRUE(bitmap.IsEmpty());
    EXPECT_FALSE(bitmap.Test(7, 10));
    bitmap.SetBits(0xFFFFFFFF, 0xFFFFFFFF);
    // SetBits fills positions 0 to 63 only. After every word is set the walk visits 128, not 160,
    // because the end position is bounded by the capacity.
    EXPECT_EQ(Walk(bitmap).size(), 64u);
    for (unsigned word = 0; word < QDriveBitmap::kWords; ++word) bitmap.SetWord(word, 0xFFFFFFFF);
    EXPECT_EQ(Walk(bitmap).size(), QDriveBitmap::kCapacity);
    bitmap.SetWord(QDriveBitmap::kWords, 0);  // no such word
    EXPECT_EQ(bitmap.GetWord(QDriveBitmap::kWords), 0u);
    EXPECT_EQ(bitmap.Count(), QDriveBitmap::kCapacity);
}

TEST(MakeDriveIndexTest, IndexFollowsTheControllerAddressing) {
    struct Case {
        unsigned bus, target;
        DriveAddressing addressing;
        unsigned expected;
    };
    // Without extended targets the index uses 7 per bus and no base, so 1 x 7 + 2 = 9 whatever
    // count is given. With them, 16 per bus and the base of 128 apply, and the last case passes
    // 255 and wraps.
    const Case cases[] = {
        {1, 2, {false, 7}, 9},   {1, 2, {false, 16}, 9},  // byte 53 counts only with extended targets
        {1, 2, {true, 16}, 146}, {0, 0, {true, 16}, 128}, {15, 15, {true, 16}, (15 * 16 + 15 + 128) % 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bus << ":" << c.target << " ext " << c.addressing.extendedTargets);
        EXPECT_EQ(MakeDriveIndex(c.bus, c.target, c.addressing), c.expected);
    }
}

}  // namespace
