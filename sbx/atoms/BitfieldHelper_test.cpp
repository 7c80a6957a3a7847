/*
 * Checks BitfieldHelper on single bytes: each table row reads a field, then replaces it in a copy
 * of the same byte and compares the whole result, so a changed neighbouring bit fails too.
 */
#include "atoms/BitfieldHelper.h"

#include <gtest/gtest.h>

namespace {

TEST(BitfieldHelperTest, ExtractsAndReplacesOnlyTheField) {
    struct Case {
        unsigned char byte;
        unsigned bit, width;
        unsigned char extracted;
        unsigned char value;
        unsigned char after;
    };
    // Row five: 0xB6 >> 1 is 0x5B, masked with 7 gives 3; writing 5 clears 0x0E and ors in 0x0A,
    // giving 0xBA.
    const Case cases[] = {
        {0x04, 2, 1, 1, 0, 0x00}, {0xFB, 2, 1, 0, 1, 0xFF},  {0xF0, 0, 1, 0, 1, 0xF1}, {0x80, 7, 1, 1, 0, 0x00},
        {0xB6, 1, 3, 3, 5, 0xBA}, {0x0F, 34, 1, 1, 0, 0x0B},  // shift counts are taken modulo 32
    };
    BitfieldHelper<unsigned char> helper;
    EXPECT_TRUE(helper.IsValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte " << int(c.byte) << " bit " << c.bit << " width " << c.width);
        EXPECT_EQ(helper.Extract(c.byte, c.bit, c.width), c.extracted);
        unsigned char target = c.byte;
        helper.SetBits(target, c.value, c.bit, c.width);
        EXPECT_EQ(target, c.after);
    }
}

}  // namespace
