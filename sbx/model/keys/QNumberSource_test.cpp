// Number sources and volume identifiers.
#include "model/keys/QNumberSource.h"

#include <gtest/gtest.h>

#include "model/parts/UniqueVolumeId.h"

namespace {

constexpr uint16_t kOwner = 7;

class QNumberSourceTest : public testing::Test {
protected:
    void SetUp() override { source_.SetOwner(kOwner); }
    QLogicalDriveNumberSource source_;
};

TEST_F(QNumberSourceTest, FirstFreeIsTheLowestNumberNobodyHolds) {
    EXPECT_EQ(source_.FirstFree(), 0);
    source_.Use(0, kOwner);
    source_.Use(2, kOwner);
    EXPECT_EQ(source_.FirstFree(), 1);
    EXPECT_EQ(source_.CountUsed(), 2);
    // Numbers 0 and 2 now have two uses and the others one, yet CountUsed counts each number once.
    for (uint8_t n = 0; n < 32; ++n) source_.Use(n, kOwner);
    EXPECT_EQ(source_.FirstFree(), kNoFreeNumber);
    EXPECT_EQ(source_.CountUsed(), 32);
    // The answer "none free" is neither counted nor released.
    source_.Use(kNoFreeNumber, kOwner);
    source_.Release(kNoFreeNumber, kOwner);
    EXPECT_EQ(source_.CountUsed(), 32);
    source_.Reset();
    EXPECT_EQ(source_.CountUsed(), 0);
    // Reset clears the counts but leaves the owner key, so the same activation can go on counting.
    EXPECT_EQ(source_.GetOwner(), kOwner);
}

TEST_F(QNumberSourceTest, StaleKeysAndEmptyCountsChangeNothing) {
    source_.Use(5, kOwner + 1);
    EXPECT_EQ(source_.CountUsed(), 0);
    source_.Use(5, kOwner);
    source_.Release(5, kOwner + 1);
    EXPECT_EQ(source_.CountUsed(), 1);
    source_.Release(5, kOwner);
    source_.Release(5, kOwner);  // at 0 it stays at 0
    source_.Use(5, kOwner);
    EXPECT_EQ(source_.CountUsed(), 1);
    // Had the extra release wrapped the count to 255, this one would leave 254 and the number
    // would still be held.
    source_.Release(5, kOwner);
    EXPECT_EQ(source_.CountUsed(), 0);
}

TEST_F(QNumberSourceTest, AFullCountStaysFull) {
    // The count stops at 255, so 254 releases leave 1. A wrapping count would stand at 0 after 256
    // uses.
    for (int i = 0; i < 256; ++i) source_.Use(4, kOwner);
    for (int i = 0; i < 254; ++i) source_.Release(4, kOwner);
    EXPECT_EQ(source_.CountUsed(), 1) << "the number must still be held";
    EXPECT_NE(source_.FirstFree(), 4);
}

TEST(UniqueVolumeIdTest, TopBitsAre1010AndTheRestComesFromTimeAndBytes) {
    struct Case {
        uint32_t seconds;
        uint8_t a, b;
        uint32_t id;
    };
    // Each expected id is the low 28 bits of the seconds XORed with a << 20 and b << 12, under a
    // top digit of 0xA. In the last row 0x5000000 ^ 0x1234000 gives 0x4234000.
    const Case cases[] = {
        {0x12345678, 0, 0, 0xA2345678},
        {0xFFFFFFFF, 0, 0, 0xAFFFFFFF},
        {0x00000000, 0xFF, 0xFF, 0xAFFFF000},
        {0x65000000, 0x12, 0x34, 0xA4234000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.seconds);
        uint8_t buffer[4] = {};
        EXPECT_EQ(MakeUniqueVolumeIdAt(buffer, c.a, c.b, c.seconds), buffer);
        // The id is stored lowest byte first. The top byte is widened before its shift because
        // 0xA0 << 24 does not fit a signed int.
        const uint32_t id = buffer[0] | buffer[1] << 8 | buffer[2] << 16 | uint32_t{buffer[3]} << 24;
        EXPECT_EQ(id, c.id);
    }
    uint8_t now[4] = {};
    MakeUniqueVolumeId(now, 1, 2);
    // No time is passed in here, so only the fixed top four bits can be checked.
    EXPECT_EQ(now[3] >> 4, 0xA);
}

}  // namespace
