// Counted byte blocks: assignment rules and comparison.
#include "values/STRUCT.h"

#include <gtest/gtest.h>

namespace {

// Uses one run of sixteen distinct bytes as the source for assignments and comparisons, so a
// shifted or short copy is noticed.
const unsigned char kSixteen[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

TEST(STRUCTTest, AssignmentToEmptyTakesTheSourceLengthAndToNonEmptyKeepsItsOwn) {
    struct Case {
        unsigned short targetLength;
        unsigned short expectedLength;
    };
    // The target is empty, shorter than the source and longer than it, in that order.
    const Case cases[] = {{0, 16}, {4, 4}, {20, 20}};
    const STRUCT source(kSixteen, 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.targetLength);
        STRUCT target(c.targetLength);
        target = source;
        ASSERT_EQ(target.GetLength(), c.expectedLength);
        // Bytes past the sixteenth must be zero in the target of 20.
        for (unsigned short i = 0; i < c.expectedLength; ++i) EXPECT_EQ(*target[i], i < 16 ? kSixteen[i] : 0) << i;
        EXPECT_TRUE(target.IsValid());
    }
}

TEST(STRUCTTest, EmptySourceLeavesTheTargetAsItWas) {
    STRUCT target(kSixteen, 8);
    target = STRUCT();
    EXPECT_EQ(target, STRUCT(kSixteen, 8));
}

TEST(STRUCTTest, EqualityNeedsEqualLengthsAndBytes) {
    EXPECT_EQ(STRUCT(), STRUCT());
    EXPECT_TRUE(STRUCT().IsValid());
    EXPECT_NE(STRUCT(kSixteen, 4), STRUCT(kSixteen, 5));
    // Same length but shifted by one: 1, 2, 3, 4 against 2, 3, 4, 5.
    EXPECT_NE(STRUCT(kSixteen, 4), STRUCT(kSixteen + 1, 4));
    EXPECT_EQ(STRUCT(kSixteen, 4), STRUCT(STRUCT(kSixteen, 4)));
}

}  // namespace
