/*
 * Runs drive sets through the mask and byte-map conversions in both directions, then asks a
 * reference without a cache for its defaults. The bitmaps are built straight from a target and a
 * bus count, so no controller takes part: 16 by 4 gives 64 positions and 7 by 4 gives 28, one on
 * each side of the 32 mask bits. Some bitmaps start with all bits set, which shows that positions
 * beyond the source are cleared and not merely left alone.
 */
#include "atoms/ControllerReference.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<unsigned char> Bytes(const STRUCT& map) { return {map.begin(), map.end()}; }

TEST(ControllerReferenceTest, MaskConversionsStopAtThirtyTwoPositions) {
    struct Case {
        unsigned targets;
        uint64_t before;
        uint32_t mask;
        uint64_t after;
        uint32_t back;
    };
    const Case cases[] = {
        // 64 positions: 32 to 63 are cleared, whatever they held.
        {16, ~uint64_t(0), 0x80000001u, 0x80000001u, 0x80000001u},
        // 28 positions: mask bits 28 to 31 have no place.
        {7, 0, 0xFFFFFFFFu, 0x0FFFFFFFu, 0x0FFFFFFFu},
        {16, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.targets << " targets, mask " << std::hex << c.mask);
        QDriveBitmap bitmap(c.targets, 4);
        bitmap.SetBits(uint32_t(c.before), uint32_t(c.before >> 32));
        ControllerReference::MaskToBitmap(c.mask, bitmap);
        EXPECT_EQ(bitmap.GetBits(), c.after);
        // A nonzero start value shows that the output is overwritten: in the all-zero case
        // leftover bits would remain if it were only added to.
        uint32_t back = 0xDEADBEEF;
        ControllerReference::BitmapToMask(bitmap, back);
        EXPECT_EQ(back, c.back);
    }
}

TEST(ControllerReferenceTest, AShortByteMapFillsItsPositionsAndClearsTheRest) {
    QDriveBitmap bitmap(16, 4);
    bitmap.SetBits(0xFFFFFFFFu, 0xFFFFFFFFu);
    const unsigned char three[] = {0x01, 0x80, 0xFF};
    ControllerReference::ByteMapToBitmap(STRUCT(three, 3), bitmap);
    // Byte 0 supplies the lowest positions, so 01 80 FF reads as 0xFF8001.
    EXPECT_EQ(bitmap.GetBits(), 0xFF8001u);

    STRUCT back;
    ControllerReference::BitmapToByteMap(bitmap, back);
    EXPECT_EQ(Bytes(back), (std::vector<unsigned char>{0x01, 0x80, 0xFF, 0, 0, 0, 0, 0}));

    // 28 positions take a 4-byte map, and only 28 bits of a longer one.
    QDriveBitmap narrow(7, 4);
    // The fifth 0xFF lies beyond 28 positions and must be ignored; the bytes not listed are zero.
    const unsigned char full[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ControllerReference::ByteMapToBitmap(STRUCT(full, 16), narrow);
    EXPECT_EQ(narrow.GetBits(), 0x0FFFFFFFu);
    STRUCT narrowBack;
    ControllerReference::BitmapToByteMap(narrow, narrowBack);
    EXPECT_EQ(Bytes(narrowBack), (std::vector<unsigned char>{0xFF, 0xFF, 0xFF, 0x0F}));
}

TEST(ControllerReferenceTest, WithoutACacheItIsNotValidAndHasNoBuses) {
    ControllerReference none;
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(none.GetBusCount(), 0);
    EXPECT_FALSE(none.HasExtendedTargets());
    EXPECT_EQ(none.GetMaxTargetsPerBus(), 7);
}

}  // namespace
