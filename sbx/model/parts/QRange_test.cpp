// Ranges and the cache ratio: bounds compared unsigned, equality with the
// data word, validity of the split.
#include "model/parts/QRange.h"

#include <gtest/gtest.h>

#include "model/parts/QCacheRatio.h"

namespace {

TEST(QRangeTest, BoundsAndMembership) {
    // Both default bounds are 4294967295; equal bounds are valid and give length 0.
    const QRange empty;
    EXPECT_TRUE(empty.IsValid());
    EXPECT_EQ(empty.GetLength(), 0u);
    EXPECT_EQ(empty.GetLow(), 4294967295u);

    const QRange range(10, 20);
    struct Case {
        uint32_t value;
        bool contained;
    };
    // The cases sit on both sides of each bound: the low bound 10 belongs to the range, the high
    // bound 20 does not.
    for (const Case& c : {Case{9, false}, Case{10, true}, Case{19, true}, Case{20, false}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(range.Contains(c.value), c.contained);
    }
    EXPECT_TRUE(range.EndsAt(20));
    EXPECT_EQ(range.GetLength(), 10u);
    EXPECT_FALSE(QRange(20, 10).IsValid());
    EXPECT_TRUE(QRange(0x7FFFFFFF, 0x80000000).IsValid());  // unsigned, not signed
    EXPECT_TRUE(QRange(0x80000000, 0xFFFFFFFF).Contains(0x90000000));
}

TEST(QRangeTest, EqualityAndOrder) {
    // The bounds agree, so only the data words 3 and 4 make these unequal.
    EXPECT_FALSE(QRangeWithData(0, 99, 3) == QRangeWithData(0, 99, 4));
    EXPECT_TRUE(QRangeWithData(0, 99, 3) == QRangeWithData(0, 99, 3));
    EXPECT_TRUE(QRange(0, 99) == QRange(0, 99));
    // Ranges with the same low bound are equivalent to operator<, though operator== tells them
    // apart; a std::set would keep only one of them.
    const QRange a(5, 10), b(5, 90);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(QRange(4, 100) < a);
    // The high bounds of 0 play no part in the order. Compared as signed numbers, 0x80000000 would
    // be negative and come first.
    EXPECT_TRUE(QRange(0x7FFFFFFF, 0) < QRange(0x80000000, 0));
    const QGranularRange granular(0, 64, 8);
    EXPECT_EQ(granular.GetGranularity(), 8u);
    EXPECT_FALSE(granular == QGranularRange(0, 64, 16));
    EXPECT_EQ(QRangeWithData().GetData(), 0u);
}

TEST(QRangeTest, SelfAssignmentChangesNothing) {
    QRangeWithData range(1, 2, 3);
    // Assigning through a reference reaches the same object without naming it on both sides.
    QRangeWithData& alias = range;
    range = alias;
    EXPECT_TRUE(range == QRangeWithData(1, 2, 3));
    QCacheRatio ratio(25, 75);
    QCacheRatio& same = ratio;
    ratio = same;
    EXPECT_EQ(ratio.GetReadPercent(), 25);
    EXPECT_EQ(ratio.GetWritePercent(), 75);
}

TEST(QCacheRatioTest, ValidWhenBothShareAtLeastZeroAndAtMostAllTogether) {
    struct Case {
        int32_t read, write;
        bool valid;
    };
    // 0x7FFFFFFF with 1 needs the 64-bit sum to be refused. 101 with -1 adds up to exactly 100, so
    // only the sign check refuses it.
    const Case cases[] = {{0, 0, true},   {50, 50, true}, {0, 100, true},         {60, 50, false},
                          {-1, 0, false}, {0, -1, false}, {0x7FFFFFFF, 1, false}, {101, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.read << "/" << c.write);
        EXPECT_EQ(QCacheRatio(c.read, c.write).IsValid(), c.valid);
    }
    EXPECT_TRUE(QCacheRatio(50, 50) == QCacheRatio(50, 50));
    EXPECT_TRUE(QCacheRatio(50, 50) != QCacheRatio(50, 40));
}

}  // namespace
