// Copy-on-write command block: bounds, the data-valid rule of Get, sharing
// until the first Put, and the typed values.
#include "commands/buffers/QCOWBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "values/CommandTables.h"
#include "values/STRING.h"
#include "values/STRUCT.h"

namespace {

// Exercises the copy-on-write view through its public calls: where the cursor may stand, what fits
// at the end of the block, when a read is allowed, and when copies part. Reads need the data-valid
// flag, which a new block lacks, so most tests start from the helper that sets it. Since Put and
// Get leave the cursor in place, a value can be read back right after it is written. Reference
// counts show whether views still share a block.
QCOWBuffer ValidBuffer(int length) {
    QCOWBuffer buffer(length);
    buffer.SetDataValid(true);
    return buffer;
}

TEST(QCOWBufferTest, NewBufferIsNeitherFilledNorValidAndGetLeavesTargetAlone) {
    QCOWBuffer buffer(10);
    EXPECT_TRUE(buffer.IsValid());
    EXPECT_FALSE(buffer.IsFilled());
    EXPECT_FALSE(buffer.IsDataValid());
    // A marker value: with the flag still off, Get must not even fill it with the block's bytes.
    uint32_t value = 0x12345678;
    buffer.SetCursor(0).Get(value);
    EXPECT_EQ(value, 0x12345678u);
}

TEST(QCOWBufferTest, PutOfTwoDifferingBytesIsNotFilledAThirdIsAndFillBytesNeverCount) {
    QCOWBuffer buffer(8);
    buffer.SetCursor(0).Put(uint8_t{1});
    // Writes the fill byte itself, which leaves only the 1 and the 2 as differing bytes.
    buffer.SetCursor(1).Put(uint8_t{kBufferFillByte});
    buffer.SetCursor(2).Put(uint8_t{2});
    EXPECT_FALSE(buffer.IsFilled());
    buffer.SetCursor(3).Put(uint8_t{3});
    EXPECT_TRUE(buffer.IsFilled());
}

TEST(QCOWBufferTest, SetCursorOutsideTheBlockKeepsTheOldCursor) {
    QCOWBuffer buffer(16);
    buffer.SetCursor(5);
    // 16 is the first offset past the end, as valid ones run from 0 to 15.
    for (int offset : {16, -1, 1000}) {
        SCOPED_TRACE(offset);
        buffer.SetCursor(offset);
        EXPECT_EQ(buffer.GetCursor(), 5);
    }
}

TEST(QCOWBufferTest, PutAndGetAreAllOrNothingAtTheEndOfTheBlock) {
    struct Case {
        int cursor;
        bool written;
    };
    // A four-byte value ends at 512 from cursor 508 and just fits; from 509 it would end at 513.
    const Case cases[] = {{508, true}, {509, false}, {511, false}, {0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        QCOWBuffer buffer = ValidBuffer(512);
        buffer.SetCursor(c.cursor).Put(uint32_t{0x04030201});
        uint32_t readBack = 0;
        // After a refused Put the same cursor refuses the Get as well, so readBack keeps its 0.
        buffer.Get(readBack);
        EXPECT_EQ(readBack, c.written ? 0x04030201u : 0u);
        uint8_t last = 0;
        buffer.SetCursor(511).Get(last);
        // The value is stored low byte first, so its top byte 04 lands at 511. In the other cases
        // the fill byte there shows that no part of the value was written.
        EXPECT_EQ(last, c.cursor == 508 ? 0x04 : kBufferFillByte);
    }
}

TEST(QCOWBufferTest, UnsignedLongIsAFourByteField) {
    QCOWBuffer buffer = ValidBuffer(512);
    // Only the low half, 0x55667788, is stored; a full eight bytes would not fit at 508.
    buffer.SetCursor(508).Put(0x1122334455667788ul);
    unsigned long readBack = 0;
    buffer.Get(readBack);
    EXPECT_EQ(readBack, 0x55667788ul);  // fits in the last four bytes
    buffer.SetCursor(0).Put(0xAABBCCDDul);
    uint8_t next = 0;
    // Byte 4 is the first one after the field and must still hold the fill byte.
    buffer.SetCursor(4).Get(next);
    EXPECT_EQ(next, kBufferFillByte);
}

TEST(QCOWBufferTest, PutOnACopyUnsharesAndLeavesTheOriginalAlone) {
    QCOWBuffer a = ValidBuffer(4);
    a.SetCursor(0).Put(uint8_t{7});
    // Starts with a block of its own, which the assignment has to release.
    QCOWBuffer b(2);
    b = a;
    EXPECT_EQ(a.GetReferenceCount(), 2);
    // The write moves b to a private copy and gives up its share of a's block, so both counts drop
    // to 1.
    b.SetCursor(0).Put(uint8_t{9});
    uint8_t fromA = 0, fromB = 0;
    a.SetCursor(0).Get(fromA);
    b.SetCursor(0).Get(fromB);
    EXPECT_EQ(fromA, 7);
    EXPECT_EQ(fromB, 9);
    EXPECT_EQ(a.GetReferenceCount(), 1);
    EXPECT_EQ(b.GetReferenceCount(), 1);
}

TEST(QCOWBufferTest, DataValidFlagIsSharedUntilThePutThenSeparate) {
    QCOWBuffer a(4);
    QCOWBuffer b(a);
    a.SetDataValid(true);
    // The flag was set through a, after b was made, and is seen through b because it belongs to
    // the block.
    EXPECT_TRUE(b.IsDataValid());
    b.SetCursor(0).Put(uint8_t{1});
    EXPECT_TRUE(b.IsDataValid());  // the copy carries the flag
    b.SetDataValid(false);
    EXPECT_TRUE(a.IsDataValid());
}

TEST(QCOWBufferTest, CopiesShareOneBlockFreedOnceByTheLastOwner) {
    auto first = std::make_unique<QCOWBuffer>(32);
    auto second = std::make_unique<QCOWBuffer>(*first);
    // Its one-byte block is released by the assignment, which then raises the shared count from 2
    // to 3.
    QCOWBuffer third(1);
    third = *second;
    EXPECT_EQ(third.GetReferenceCount(), 3);
    first.reset();
    second.reset();
    EXPECT_EQ(third.GetReferenceCount(), 1);
    EXPECT_TRUE(third.IsValid());  // ASan reports a double free or a leak otherwise
}

TEST(QCOWBufferTest, SelfAssignmentKeepsTheBlock) {
    QCOWBuffer a = ValidBuffer(4);
    a.SetCursor(2);
    QCOWBuffer& alias = a;
    a = alias;
    EXPECT_EQ(a.GetReferenceCount(), 1);
    EXPECT_EQ(a.GetCursor(), 2);
}

TEST(QCOWBufferTest, StringGetEndsWithZeroAfterItsOwnLength) {
    QCOWBuffer buffer = ValidBuffer(32);
    const char text[] = "ABCDEFGHIJKLMNOP";
    buffer.SetCursor(0).Put(STRING(text));
    // The target's length of 8 limits the read to the first half of the 16 characters.
    STRING eight(8);
    buffer.SetCursor(0).Get(eight);
    EXPECT_EQ(eight.GetLength(), 8);
    EXPECT_STREQ(eight.GetBuffer(), "ABCDEFGH");
}

TEST(QCOWBufferTest, StructAndBasicBufferTakeTheirOwnLength) {
    QCOWBuffer buffer = ValidBuffer(8);
    const unsigned char bytes[4] = {1, 2, 3, 4};
    buffer.SetCursor(2).Put(STRUCT(bytes, 4));
    STRUCT out(3);
    // The cursor is still 2, where the four bytes were put, so a length of 3 reads 1, 2, 3.
    buffer.Get(out);
    EXPECT_EQ(out, STRUCT(bytes, 3));
    QBasicBuffer block(4);
    buffer.Get(block);
    EXPECT_EQ(std::memcmp(block.GetData(), bytes, 4), 0);
    STRUCT tooLong(7);
    buffer.Get(tooLong);  // 2 + 7 > 8: unchanged
    // A fresh STRUCT of the same length stands for the untouched state.
    EXPECT_EQ(tooLong, STRUCT(7));
}

TEST(QCOWBufferTest, RecordValuesCopyTheirWholeSize) {
    QCOWBuffer buffer = ValidBuffer(1090);
    ACLEntriesData acl;
    acl.count = 2;
    acl.rows[1].bAccess = 1;
    buffer.SetCursor(0).Put(acl);
    ACLEntriesData back;
    buffer.Get(back);
    EXPECT_EQ(back, acl);
    // One byte too many refuses the whole record, so byte 2 still holds what the first Put left
    // there.
    buffer.SetCursor(2).Put(acl);  // 2 + 1089 > 1090: nothing written
    uint8_t atTwo = 0;
    buffer.SetCursor(2).Get(atTwo);
    EXPECT_EQ(atTwo, 0);
}

TEST(QCOWBufferTest, BoolReadsAnyNonZeroByteAsTrue) {
    QCOWBuffer buffer = ValidBuffer(4);
    // 0x80 is neither 0 nor 1, so the read has to test for non-zero instead of copying the byte
    // into the bool.
    buffer.SetCursor(1).Put(uint8_t{0x80});
    bool value = false;
    buffer.Get(value);
    EXPECT_TRUE(value);
    // The cursor is still 1, so this replaces the 0x80.
    buffer.Put(false);
    buffer.Get(value);
    EXPECT_FALSE(value);
}

}  // namespace
