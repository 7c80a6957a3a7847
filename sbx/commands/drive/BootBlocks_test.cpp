// The built-in blocks: message positions, markers and signatures.
#include "commands/drive/BootBlocks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the built-in drive blocks byte by byte against literal positions, so a shifted message or
// a changed constant shows up. Texts are read up to their zero terminator, which makes each text
// check a check of the terminator too.
std::string TextAt(const QBasicBuffer& block, int offset) {
    return std::string(reinterpret_cast<const char*>(block.GetData() + offset));
}

// The range is half open: `end` itself is not looked at.
bool AllZero(const QBasicBuffer& block, int first, int end) {
    for (int i = first; i < end; ++i)
        if (block.GetData()[i] != 0) return false;
    return true;
}

TEST(BootBlocksTest, MasterBootRecordHasItsMessagesEmptyTableAndSignature) {
    QBasicBuffer mbr = MakeMasterBootRecord();
    ASSERT_EQ(mbr.GetLength(), 512);
    EXPECT_EQ(TextAt(mbr, 139), "Invalid partition table");
    EXPECT_EQ(TextAt(mbr, 163), "Error loading operating system");
    EXPECT_EQ(TextAt(mbr, 194), "Missing operating system");
    // The last message starts at 194 and has 24 characters, so its terminator is at 218; the zeros
    // from there to 509 take in the partition table at 446.
    EXPECT_TRUE(AllZero(mbr, 218, 510));
    EXPECT_EQ(mbr.GetData()[510], 0x55);
    EXPECT_EQ(mbr.GetData()[511], 0xAA);
    EXPECT_EQ(mbr.GetData()[0], 0xFA);  // code starts by disabling interrupts
}

TEST(BootBlocksTest, BootRecordHasItsMessageMarkerAndSignature) {
    QBasicBuffer br = MakeBootRecord();
    ASSERT_EQ(br.GetLength(), 512);
    const std::string message = TextAt(br, 37);
    // The text runs from 37 to 189, which is 153 characters.
    EXPECT_EQ(message.size(), 153u);
    EXPECT_EQ(message.substr(0, 2), "\r\n");
    EXPECT_NE(message.find("Insert SYSTEM CONFIGURATION DISKETTE in Drive A:\r\n"), std::string::npos);
    EXPECT_EQ(br.GetData()[190], 0);
    EXPECT_TRUE(AllZero(br, 191, 506));
    // Read by length, because the marker has no terminator and the signature follows directly.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(br.GetData() + 506), 4), "MAPP");
    EXPECT_EQ(br.GetData()[510], 0x55);
    EXPECT_EQ(br.GetData()[511], 0xAA);
}

TEST(BootBlocksTest, FactoryBlockIsANoticeOf73CharactersPaddedWithBlanks) {
    QBasicBuffer block = MakeFactoryInitBlock();
    ASSERT_EQ(block.GetLength(), 212);
    for (int i = 0; i < 73; ++i) EXPECT_TRUE(block.GetData()[i] >= 0x20 && block.GetData()[i] < 0x7F) << i;
    EXPECT_NE(block.GetData()[72], ' ');
    for (int i = 73; i < 80; ++i) EXPECT_EQ(block.GetData()[i], ' ') << i;
    EXPECT_TRUE(AllZero(block, 80, 212));
}

}  // namespace
