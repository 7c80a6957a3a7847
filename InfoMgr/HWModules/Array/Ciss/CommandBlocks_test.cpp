// BMIC block forms by command byte, the plug-in's own queries and the big
// pass-through chunk size.
#include "CommandBlocks.h"

#include <gtest/gtest.h>

#include <vector>

namespace vlm::ciss {
namespace {

// Cut to the block's length, so one comparison checks the length as well as the bytes. Elements
// are int because gtest would print uint8_t values as characters.
std::vector<int> Bytes(const CommandBlock& b) { return std::vector<int>(b.cdb.begin(), b.cdb.begin() + b.length); }

TEST(CommandBlocks, BmicBlockFormsFollowTheCommandByte) {
    struct Case {
        uint8_t command;
        std::vector<int> expected;  // 10 bytes; buffer 512, unit 3, blk_num 0x83000000
    };
    // One command for each form that builds a block; 0x42 stands for those in no row. Unit 3 and
    // the top byte 0x83 are both non-zero, so a form that copies a field it should leave out fails
    // the comparison.
    const Case cases[] = {
        {0x50, {0x26, 3, 0, 0, 0, 0, 0x50, 2, 0, 0}},    {0x11, {0x26, 0, 0, 0, 0, 0, 0x11, 2, 0, 0}},
        {0x15, {0x26, 0, 0x83, 0, 0, 0, 0x15, 2, 0, 0}}, {0xA0, {0x26, 0, 0x83, 0, 2, 0, 0xA0, 2, 0, 0}},
        {0xA6, {0x26, 0, 0x83, 0, 0, 0, 0xA6, 2, 0, 0}}, {0x51, {0x27, 0, 0, 0, 0, 0, 0x51, 2, 0, 0}},
        {0xF3, {0x27, 0, 0x83, 0, 0, 0, 0xF3, 2, 0, 0}}, {0x42, {0x00, 0, 0, 0, 0, 0, 0x42, 2, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.command));
        const auto b = BmicBlock(c.command, 512, 3, 0x83000000);
        // ASSERT rather than EXPECT, since the next line dereferences the optional.
        ASSERT_TRUE(b);
        EXPECT_EQ(Bytes(*b), c.expected);
    }
}

TEST(CommandBlocks, RefusedBmicCommandsBuildNoBlock) {
    // The whole kRefused row of kForms; a command added there belongs here too.
    for (uint8_t command : {0xD0, 0xD1, 0xD2, 0xD3, 0xF6, 0xF7, 0xFC}) {
        SCOPED_TRACE(int(command));
        EXPECT_FALSE(BmicBlock(command, 512, 0, 0));
    }
}

TEST(CommandBlocks, QueriesReadFiveHundredTwelveBytes) {
    EXPECT_EQ(Bytes(BmicQuery(kBmicIdentifyController)), (std::vector<int>{0x26, 0, 0, 0, 0, 0, 0x11, 2, 0, 0}));
    EXPECT_EQ(Bytes(BmicQuery(kBmicSenseConfiguration, 4)), (std::vector<int>{0x26, 4, 0, 0, 0, 0, 0x50, 2, 0, 0}));
    EXPECT_EQ(BmicQuery(kBmicSenseSubsystemInfo).length, 16);
    EXPECT_EQ(Bytes(Inquiry()), (std::vector<int>{0x12, 0, 0, 0, 0x60, 0}));
    // 8008 is 0x1F48, so only the two low bytes of the allocation length, 8 and 9, are non-zero.
    EXPECT_EQ(Bytes(ReportLuns(kReportPhysicalLuns, 8008)),
              (std::vector<int>{0xC3, 0, 0, 0, 0, 0, 0, 0, 0x1F, 0x48, 0, 0}));
}

TEST(CommandBlocks, BigPassthruChunkIsRaisedToKilobytes) {
    struct Case {
        uint32_t length, chunk;
    };
    // 131072 / 31 = 4228 goes up to 5120, and 65536 / 31 = 2114 up to 3072. The middle case
    // divides to exactly 2048 and must not gain another chunk.
    const Case cases[] = {{131072, 5120}, {31 * 2048, 2048}, {65536, 3072}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(BigPassthruMallocSize(c.length), c.chunk);
    }
}

}  // namespace
}  // namespace vlm::ciss
