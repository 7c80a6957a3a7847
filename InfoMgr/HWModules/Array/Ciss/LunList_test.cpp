// LUN-list bounds, the logical-LUN filter by parent and logical-drive numbers.
#include "LunList.h"

#include <gtest/gtest.h>

namespace vlm::ciss {
namespace {

// Writes the length word big-endian and leaves bytes 4 to 7 zero. A LUN is copied only when it
// fits whole, so the length word may claim more than `room` holds. `room` must be at least 4,
// which is what the shortest case passes.
std::vector<uint8_t> Answer(uint32_t listBytes, const std::vector<LunAddr>& luns, size_t room) {
    std::vector<uint8_t> a(room, 0);
    a[0] = uint8_t(listBytes >> 24);
    a[1] = uint8_t(listBytes >> 16);
    a[2] = uint8_t(listBytes >> 8);
    a[3] = uint8_t(listBytes);
    for (size_t i = 0; i < luns.size() && 8 + 8 * i + 8 <= room; ++i)
        std::copy(luns[i].begin(), luns[i].end(), a.begin() + 8 + 8 * i);
    return a;
}

// Byte 3 is the top byte of the little-endian value: its 0x40 sets bit 30, which the volume-id
// mask removes. Byte 4 alone makes kRemoteLd remote.
const LunAddr kHostLd0{0, 0, 0, 0x40, 0, 0, 0, 0};
const LunAddr kHostLd1{1, 0, 0, 0x40, 0, 0, 0, 0};
const LunAddr kRemoteLd{5, 0, 1, 0x40, 1, 0, 0, 0};

TEST(LunList, ParsingIsBoundedByLengthWordAnswerSizeAndLimit) {
    struct Case {
        const char* name;
        uint32_t listBytes;
        size_t room;
        size_t limit;
        size_t expected;
    };
    // The smallest of three bounds wins: 0xFFFFFFF8 claims 536870911 entries, but 32 bytes of room
    // less the 8-byte header leave 3. A length of 12 gives 12 / 8 = 1 entry.
    const Case cases[] = {
        {"length word counts the entries", 16, 8 + 3 * 8, 32, 2},
        {"a huge length word is cut to the answer's room", 0xFFFFFFF8, 8 + 3 * 8, 1000, 3},
        {"and to the entry limit", 0xFFFFFFF8, 8 + 40 * 8, 32, 32},
        {"a partial entry does not count", 12, 8 + 8, 32, 1},
        {"an answer shorter than the header has no entries", 8, 4, 32, 0},
    };
    const std::vector<LunAddr> luns(40, kHostLd1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = Answer(c.listBytes, luns, c.room);
        const auto parsed = ParseLunList(a.data(), a.size(), c.limit);
        EXPECT_EQ(parsed.size(), c.expected);
        if (!parsed.empty()) {
            EXPECT_EQ(parsed[0], kHostLd1);
        }
    }
}

TEST(LunList, FilterKeepsHostOrRemoteVolumesInOrder) {
    // The remote LUN stands between the two host ones, so the first check covers order as well as
    // selection.
    const std::vector<LunAddr> all{kHostLd0, kRemoteLd, kHostLd1};
    EXPECT_EQ(FilterLogicalLuns(all, kParentHostController, 32), (std::vector<LunAddr>{kHostLd0, kHostLd1}));
    EXPECT_EQ(FilterLogicalLuns(all, kParentRemoteDevice, 32), (std::vector<LunAddr>{kRemoteLd}));
    EXPECT_TRUE(FilterLogicalLuns(all, 0, 32).empty());
}

TEST(LunList, LogicalDriveNumberIsVolumeIdOrItsLow16Bits) {
    struct Case {
        LunAddr lun;
        uint32_t volume;
        uint32_t drive;
    };
    // 31 is the last id used whole. {5, 0, 1, 0x40} reads as 0x40010005, masks to 0x00010005 and,
    // being above 31, gives drive 5.
    const Case cases[] = {
        {kHostLd1, 1, 1},
        {{31, 0, 0, 0x40, 0, 0, 0, 0}, 31, 31},
        {{5, 0, 1, 0x40, 1, 0, 0, 0}, 0x00010005, 5},  // above 31
        {{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, 0x3FFFFFFF, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        EXPECT_EQ(VolumeId(c.lun), c.volume);
        EXPECT_EQ(LogicalDriveNumber(c.lun), c.drive);
    }
}

TEST(LunList, RemoteCandidatesHaveZeroByte6AndLowBitsOfByte7) {
    // 0xC0 sets only the top two bits of byte 7, which the test for a candidate ignores.
    EXPECT_TRUE(IsRemoteCandidate({1, 0, 0, 0, 0, 0, 0, 0xC0}));
    EXPECT_FALSE(IsRemoteCandidate({1, 0, 0, 0, 0, 0, 1, 0}));
    EXPECT_FALSE(IsRemoteCandidate({1, 0, 0, 0, 0, 0, 0, 0x01}));
    EXPECT_FALSE(IsRemoteCtlr({}));
    EXPECT_TRUE(IsRemoteCtlr({0, 0, 0, 0, 0, 0, 0, 1}));
}

}  // namespace
}  // namespace vlm::ciss
