// Owned command block: the filled rule and the bounded sub-range.
#include "commands/buffers/QBasicBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks the owned block from creation to copy: fresh blocks hold only the fill byte, the filled
// rule needs three differing bytes, and bad lengths give an invalid buffer. Sub-ranges are
// compared byte for byte with what lies inside the source block, and copies must not share
// storage.
TEST(QBasicBufferTest, NewBlockHoldsFillByteAndIsNotFilled) {
    QBasicBuffer buffer(16);
    ASSERT_TRUE(buffer.IsValid());
    for (int i = 0; i < buffer.GetLength(); ++i) EXPECT_EQ(buffer.GetData()[i], kBufferFillByte);
    EXPECT_FALSE(buffer.IsFilled());
}

TEST(QBasicBufferTest, FilledWhenMoreThanTwoBytesDifferFromFillByte) {
    struct Case {
        std::vector<unsigned char> bytes;
        bool filled;
    };
    // The rule counts differing bytes wherever they stand, so two are too few in a block of any
    // length, and a three-byte block must differ throughout.
    const Case cases[] = {
        {{0xDD, 0xDD, 0xDD, 0xDD}, false},
        {{0x00, 0x01, 0xDD, 0xDD}, false},
        {{0x00, 0x01, 0x02, 0xDD}, true},
        {{0x00, 0xDD, 0x01, 0xDD, 0x02}, true},  // fill bytes in between do not count
        {{0x00, 0x01}, false},                   // fewer than 3 bytes: never filled
        {{0x00, 0x01, 0x02}, true},
        {{0x00, 0x01, 0xDD}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(IsBlockFilled(c.bytes.data(), int(c.bytes.size())), c.filled);
    }
}

TEST(QBasicBufferTest, LengthZeroOrNegativeGivesInvalidBuffer) {
    EXPECT_FALSE(QBasicBuffer(0).IsValid());
    EXPECT_FALSE(QBasicBuffer(-4).IsValid());
    // A negative length is stored as 0, so loops and copies over GetLength() never see a negative
    // bound.
    EXPECT_EQ(QBasicBuffer(-4).GetLength(), 0);
}

TEST(QBasicBufferTest, SubBufferIsCutToTheBlock) {
    QBasicBuffer block(8);
    // Each byte holds its own index, so the expected values name the offsets that were copied.
    for (int i = 0; i < 8; ++i) block.GetData()[i] = static_cast<unsigned char>(i);
    struct Case {
        unsigned short offset, length;
        std::vector<unsigned char> expected;
    };
    // Offset 6 with length 5 keeps 8 - 6 = 2 bytes. The largest unsigned short values check that
    // the range arithmetic doesn't wrap.
    const Case cases[] = {
        {2, 3, {2, 3, 4}},  {0, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {6, 5, {6, 7}},  // runs past the end: only the bytes inside
        {8, 2, {}},      // starts at the end
        {65535, 65535, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.length);
        QBasicBuffer part = block.SubBuffer(c.offset, c.length);
        ASSERT_EQ(part.GetLength(), int(c.expected.size()));
        EXPECT_EQ(std::vector<unsigned char>(part.GetData(), part.GetData() + part.GetLength()), c.expected);
    }
}

TEST(QBasicBufferTest, CopyHasItsOwnBytes) {
    QBasicBuffer original(4);
    original.GetData()[0] = 1;
    QBasicBuffer copy(original);
    // Written after the copy was made, so a shared block would show the 2 in the original as well.
    copy.GetData()[0] = 2;
    EXPECT_EQ(original.GetData()[0], 1);
    EXPECT_EQ(copy.GetData()[0], 2);
}

}  // namespace
