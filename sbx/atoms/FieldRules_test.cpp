// The rules on the values of the logical-drive, physical-drive, redundancy
// and switch fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "atoms/LogicalDriveConfigFields.h"
#include "atoms/LogicalDriveStatusFields.h"
#include "atoms/PhysicalDriveFields.h"
#include "atoms/RedundancyAccessFields.h"

namespace {

// Turns the first `count` bytes into text so that a failed comparison prints them side by side.
// The bytes come through the raw pointer, so `count` must stay within the STRUCT's length.
std::string Hex(const STRUCT& bytes, int count) {
    std::string text;
    // Room for a space, two hex digits and the terminating zero.
    char two[4];
    for (int i = 0; i < count; ++i) {
        std::snprintf(two, sizeof two, i ? " %02X" : "%02X", bytes.GetData()[i]);
        text += two;
    }
    return text;
}

TEST(LogicalDriveConfigRulesTest, SizesBeyondABiosGeometry) {
    struct Case {
        uint64_t size;
        std::string bytes16to23;
        unsigned char valid;
    };
    // The first two rows sit on either side of the limit: one block more turns the field from all
    // zero and not valid to filled and valid. In the last row the low four bytes are zero and the
    // fifth is 01, so the size has to be kept in 64 bits, lowest byte first.
    const Case cases[] = {
        {1052819775ull, "00 00 00 00 00 00 00 00", 0},
        {1052819776ull, "40 C1 C0 3E 00 00 00 00", 1},
        {0, "00 00 00 00 00 00 00 00", 0},
        {0x1'0000'0000ull, "00 00 00 00 01 00 00 00", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const LargeSizeFields fields = LargeSizeFieldsFor(c.size);
        // Copies the eight bytes as they lie in memory, so the check covers their stored order and
        // not just the number.
        const STRUCT bytes(&fields.bigBlocksOnVolume, 8);
        EXPECT_EQ(Hex(bytes, 8), c.bytes16to23);
        EXPECT_EQ(fields.valid, c.valid);
    }
}

TEST(LogicalDriveConfigRulesTest, SizeOfADriveReadFromTheController) {
    struct Case {
        bool valid;
        uint64_t big;
        uint32_t small;
        uint64_t size;
        bool fault;
    };
    // A flagged 64-bit size wins over the 32-bit one. Flagged but zero, it falls back to the
    // 32-bit size and reports the fault; without the flag the 64-bit size is ignored and nothing
    // is reported.
    const Case cases[] = {
        {true, 2000000000ull, 7, 2000000000ull, false},
        {true, 0, 4096, 4096, true},
        {false, 2000000000ull, 4096, 4096, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.big);
        const ConfiguredSize size = ConfiguredSizeOf(c.valid, c.big, c.small);
        EXPECT_EQ(size.size, c.size);
        EXPECT_EQ(size.flaggedWithoutSize, c.fault);
    }
}

TEST(LogicalDriveConfigRulesTest, CodedValues) {
    struct Case {
        uint16_t os;
        unsigned char extra;
        uint16_t reported;
    };
    // Code 2 becomes 0x501 with extra bytes 0x47 and 0x40 but stays 2 with 0x38, which lacks bit
    // 6. Codes 0x203 and 0xFD00 pass through unchanged although bit 6 is set.
    for (const Case& c : {Case{2, 0x47, 0x501}, Case{2, 0x38, 2}, Case{2, 0x40, 0x501}, Case{0x203, 0x40, 0x203},
                          Case{0xFD00, 0x47, 0xFD00}}) {
        SCOPED_TRACE(c.os);
        EXPECT_EQ(ReportedGeometryCode(c.os, c.extra), c.reported);
    }
    const std::vector<std::pair<int, const char*>> words = {{0, "RAID0"}, {1, "RAID4"},   {2, "RAID01"}, {3, "RAID5"},
                                                            {4, nullptr}, {5, "RAIDDPS"}, {6, nullptr},  {99, nullptr}};
    for (const auto& [code, word] : words) {
        SCOPED_TRACE(code);
        const char* found = RaidChoiceWord(static_cast<unsigned char>(code));
        // Building a std::string from a null pointer is undefined, so a code without a word is
        // compared as "(none)".
        EXPECT_EQ(std::string(found ? found : "(none)"), std::string(word ? word : "(none)"));
    }
    EXPECT_STREQ(SnapshotRoleChoiceWord(0), "DATA_VOLUME");
    EXPECT_STREQ(SnapshotRoleChoiceWord(1), "RESOURCE_VOLUME");
    EXPECT_EQ(SnapshotRoleChoiceWord(0x80), nullptr);
    // The two values differ only in their top hex digit, so that digit alone turns acceptance into
    // refusal here.
    EXPECT_TRUE(IsSystemConfigSignature(0xA1234567u));
    EXPECT_FALSE(IsSystemConfigSignature(0xB1234567u));
    // Byte 86: each default keeps the other's bits; the start values give 0x01.
    EXPECT_EQ(WithFourthDefault(WithThirdDefault(0xFF, 1), 0), 0x01);
    // The third default takes the low three bits: 0x0D is cut to 5, and 0xF8 with 5 gives 0xFD.
    // The fourth sits above it, so 3 becomes 0x18 and joins 0x05 as 0x1D, which the two getters
    // below split again into 5 and 3.
    EXPECT_EQ(WithThirdDefault(0xF8, 0x0D), 0xFD);
    EXPECT_EQ(WithFourthDefault(0x05, 3), 0x1D);
    EXPECT_EQ(ThirdDefaultOf(0x1D), 5);
    EXPECT_EQ(FourthDefaultOf(0x1D), 3);
}

TEST(PhysicalDriveRulesTest, TranslationFromTheBlockCount) {
    struct Case {
        uint32_t blocks;
        uint16_t blockSize;
        int heads;  // 0: none
        int sectors;
    };
    // The limit is on bytes, not blocks: 2097152 x 512 and 262144 x 4096 are both 2^30 bytes and
    // still get 64 heads and 32 sectors, while one block more gets 255 and 63. A block size of 0
    // yields no translation.
    const Case cases[] = {
        {2097152, 512, 64, 32},  {2097153, 512, 255, 63},  {262144, 4096, 64, 32},
        {262145, 4096, 255, 63}, {71132960, 512, 255, 63}, {71132960, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.blocks << " x " << c.blockSize);
        const auto translation = DriveTranslationOf(c.blocks, c.blockSize);
        // ASSERT ends the test on a mismatch, so the dereferences below are reached only with a
        // translation present.
        ASSERT_EQ(translation.has_value(), c.heads != 0);
        if (!translation) continue;
        EXPECT_EQ(translation->heads, c.heads);
        EXPECT_EQ(translation->sectors, c.sectors);
    }
}

TEST(PhysicalDriveRulesTest, MakerTransferAndWideValues) {
    // The accepted string and the next one differ by a single space: the model has to start at the
    // ninth character.
    EXPECT_TRUE(IsMakerDriveModel(STRING("TARVEX  BD0366A4C5")));
    EXPECT_FALSE(IsMakerDriveModel(STRING("TARVEX BD0366A4C5")));
    EXPECT_FALSE(IsMakerDriveModel(STRING("TARVEX")));
    EXPECT_FALSE(IsMakerDriveModel(STRING("SEAGATE ST336")));

    struct Case {
        unsigned char flags;
        unsigned char flags2;
        int transferClass;
    };
    // Where several bits are set the higher class wins: 0x48 gives 2 although 0x08 alone gives 1.
    // With 0xC8 the second byte decides further, 0x01 giving 4 and 0x09 giving 5.
    const Case cases[] = {
        {0x00, 0x00, 0}, {0x08, 0x00, 1}, {0x48, 0x00, 2}, {0x40, 0x00, 2},
        {0x80, 0x00, 3}, {0xC8, 0x01, 4}, {0xC8, 0x09, 5}, {0x04, 0x20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.flags) << "/" << int(c.flags2));
        EXPECT_EQ(TransferClassOf(c.flags, c.flags2), c.transferClass);
    }
    EXPECT_STREQ(TransferClassWord(2), "ULTRA_SCSI");
    // Class 5 is a valid result of TransferClassOf but has no word, so users of the word must
    // expect null.
    EXPECT_EQ(TransferClassWord(5), nullptr);
    // Either of bits 5 and 6 is enough; 0x9F has all the others set and still gives 0.
    for (const auto& [bits, wide] : std::vector<std::pair<int, int>>{{0x00, 0}, {0x20, 1}, {0x40, 1}, {0x9F, 0}})
        EXPECT_EQ(WideCapabilityOf(static_cast<unsigned char>(bits)), wide) << bits;
    EXPECT_EQ(WideFlagOf(0x04), 1);
    EXPECT_EQ(WideFlagOf(0xFB), 0);
    EXPECT_STREQ(WideWord(1), "WIDE");
    EXPECT_STREQ(WideWord(0), "NARROW");
}

TEST(PhysicalDriveRulesTest, MonitoringUpdateTouchesTheFirst42Entries) {
    STRUCT block(128);
    // The block is read as 64 entries of two bytes. Different fillers for the even and odd bytes
    // make a write to the wrong half of an entry show up.
    for (int i = 0; i < 128; ++i)
        *block[static_cast<unsigned short>(i)] = static_cast<unsigned char>(i % 2 ? 0x2A : 0x5C);
    *block[1] = 0xA5;  // bit 7 already set stays set
    // The update works in place, so the expected values need a copy taken beforehand.
    const STRUCT before = block;
    UpdateMnPParameters(block);
    const std::vector<int> off = {15, 19, 21, 22, 23, 24, 26, 27, 28, 29, 30, 31, 33, 34, 35, 36, 37, 38, 39, 40, 41};
    for (int i = 0; i < 64; ++i) {
        SCOPED_TRACE(i);
        const unsigned char was = before.GetData()[2 * i + 1];
        const unsigned char now = block.GetData()[2 * i + 1];
        EXPECT_EQ(block.GetData()[2 * i], before.GetData()[2 * i]);
        // Entries 42 to 63 must come through untouched, including bit 5, which the filler 0x2A has
        // set.
        if (i >= 42) {
            EXPECT_EQ(now, was);
            continue;
        }
        const bool unmonitored = std::find(off.begin(), off.end(), i) != off.end();
        EXPECT_EQ(IsUnmonitoredAttribute(i), unmonitored);
        // Bits 7 and 5 are cleared, then bit 7 is set for a monitored entry: 0x2A becomes 0x8A, or
        // 0x0A when unmonitored, and the 0xA5 of entry 0 becomes 0x85.
        EXPECT_EQ(now, static_cast<unsigned char>((was & ~0xA0) | (unmonitored ? 0 : 0x80)));
    }
}

TEST(PhysicalDriveRulesTest, ReservedAreaPartitionTable) {
    struct Case {
        uint32_t reserved;
        uint8_t heads;
        uint16_t sectors;
        std::string entry;
    };
    // An entry starts at block 32, one track in, and runs to the end of a whole cylinder. With 64
    // heads and 32 sectors a cylinder is 2048 blocks, so 2048 reserved blocks leave 2016 (E0 07),
    // while 2049 round up to 4096 and leave 4064 (E0 0F). For 0xFFFFFFF0 the rounded end is 2^32,
    // the count still fits as 0xFFFFFFE0, and the end cylinder is held at 1023, its top two bits
    // sharing the sector byte as E0.
    const Case cases[] = {
        {2048, 64, 32, "00 01 01 00 12 3F 20 00 20 00 00 00 E0 07 00 00"},
        {2049, 64, 32, "00 01 01 00 12 3F 20 01 20 00 00 00 E0 0F 00 00"},  // one block more takes a cylinder
        {0, 64, 32, std::string()},
        {2048, 0, 32, std::string()},
        // Near the top of 32 bits: counted without wrapping, up to the last cylinder.
        {0xFFFFFFF0u, 64, 32, "00 01 01 00 12 3F E0 FF 20 00 00 00 E0 FF FF FF"},
        // Whole cylinders over it hold more blocks than 32 bits say: no entry.
        {0xFFFFFFFFu, 255, 63, std::string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reserved);
        const STRUCT table = ReservedAreaPartitionTable(c.reserved, c.heads, c.sectors);
        // The loop below reads 64 bytes through the raw pointer, so a shorter table has to end the
        // test here.
        ASSERT_EQ(table.GetLength(), 64);
        // Without an entry the whole table must be zero; with one, just the three entries after
        // it.
        const int zeroFrom = c.entry.empty() ? 0 : 16;
        if (!c.entry.empty()) {
            EXPECT_EQ(Hex(table, 16), c.entry);
        }
        for (int i = zeroFrom; i < 64; ++i) EXPECT_EQ(table.GetData()[i], 0) << i;
    }
}

TEST(RedundancyRulesTest, FailureCodes) {
    // Codes do not follow the reasons one for one: 7 and 8 share 297, and both 11 and 255 give
    // 304. Reason 0 means no fault.
    const std::vector<std::pair<int, int>> cases = {{0, 0},   {1, 291},  {6, 296},  {7, 297},  {8, 297},
                                                    {9, 302}, {10, 303}, {11, 304}, {255, 304}};
    for (const auto& [reason, code] : cases)
        EXPECT_EQ(RedundancyFailureCode(static_cast<unsigned char>(reason)), code) << reason;
    EXPECT_TRUE(IsRedundancyCapable(0x01));
    EXPECT_TRUE(IsRedundancyCapable(0x02));
    // 0xFC sets every bit except the lowest two, each of which is enough by itself in the lines
    // above.
    EXPECT_FALSE(IsRedundancyCapable(0xFC));
}

// Builds one side of a pair. The partner slot is worked out from `first` and `second` only when
// the side is linked; otherwise it is 0.
RedundantPairDescription Pair(const char* identity, const char* partner, bool linked, unsigned char slot,
                              unsigned char first, unsigned char second) {
    RedundantPairDescription pair;
    pair.identity = STRUCT(identity, static_cast<unsigned short>(std::strlen(identity)));
    pair.partnerIdentity = STRUCT(partner, static_cast<unsigned short>(std::strlen(partner)));
    pair.linked = linked;
    pair.slot = slot;
    pair.partnerSlot = linked ? PartnerSlotOf(slot, first, second) : 0;
    return pair;
}

TEST(RedundancyRulesTest, PartnerSlotAndPairing) {
    // A slot equal to one of the two numbers gets the other as its partner; a slot equal to
    // neither gets 0.
    EXPECT_EQ(PartnerSlotOf(3, 3, 4), 4);
    EXPECT_EQ(PartnerSlotOf(4, 3, 4), 3);
    EXPECT_EQ(PartnerSlotOf(5, 3, 4), 0);
    struct Case {
        const char* name;
        RedundantPairDescription a, b;
        bool partners;
    };
    // In the row with slot 5, the first side's partner slot comes out as 0 and the second side
    // does sit in slot 0. That must not make them partners, as 0 here stands for no match.
    const Case cases[] = {
        {"by identity", Pair("CTLR-A", "CTLR-B", false, 1, 0, 0), Pair("CTLR-B", "CTLR-A", false, 2, 0, 0), true},
        {"by slot when both are linked", Pair("CTLR-A", "X", true, 3, 3, 4), Pair("CTLR-B", "Y", true, 4, 3, 4), true},
        {"a slot matching neither byte pairs by identity only", Pair("CTLR-A", "X", true, 5, 3, 4),
         Pair("CTLR-B", "Y", true, 0, 3, 4), false},
        {"the same slot match needs both linked", Pair("CTLR-A", "X", true, 3, 3, 4),
         Pair("CTLR-B", "Y", false, 4, 3, 4), false},
        {"identities compare as 32 bytes", Pair("CTLR-A", "X", false, 1, 0, 0),
         Pair("CTLR-B", "CTLR-A\0", false, 2, 0, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsRedundantPartner(c.a, c.b), c.partners);
    }
}

TEST(SwitchRulesTest, LinkState) {
    // The whole value counts, not just its top bit: 0x8001 gives 0. So does 0x0080, the same two
    // bytes in swapped order.
    EXPECT_EQ(SwitchLinkStateOf(0x8000), 1);
    EXPECT_EQ(SwitchLinkStateOf(0x8001), 0);
    EXPECT_EQ(SwitchLinkStateOf(0x0080), 0);
}

TEST(LogicalDriveStatusRulesTest, FaultsOfADriveBuiltFromTheController) {
    struct Case {
        const char* name;
        unsigned char status;
        bool parity;
        unsigned char volumeType;
        unsigned char replica;
        std::vector<int> faults;
        bool accessible;
        int replicaReads;
    };
    // Faults are compared in order, the status's own before the parity fault 785. `parity` false
    // adds 785 for statuses 3 and 13 but not for 1, 6 and 7. A replica state matters only for the
    // snapshot volume types, so the data volume with state 140 reports nothing.
    const Case cases[] = {
        {"degraded while parity initialises", 3, false, 0, 0, {272, 785}, true, 0},
        {"failed: no parity fault", 1, false, 0, 0, {271}, false, 0},
        {"wrong drive replaced: no parity fault", 6, false, 0, 0, {273}, false, 0},
        {"misconnected: no parity fault", 7, false, 0, 0, {300}, false, 0},
        {"status 13 has no fault of its own", 13, false, 0, 0, {785}, true, 0},
        {"status 2: none and not accessible", 2, true, 0, 0, {}, false, 0},
        {"not available", 11, true, 0, 0, {779}, false, 0},
        {"a data volume never reads its pairing state", 0, true, kDataVolume, 140, {}, true, 0},
        {"a source volume whose resource is obsolete", 0, true, kSnapshotSourceVolume, 140, {315}, true, 1},
        {"a source volume not available: no fault", 0, true, kSnapshotSourceVolume, 136, {}, true, 1},
        {"a resource volume cut from its source", 5, true, kSnapshotResourceVolume, 129, {778, 307}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int reads = 0;
        // The replica state is passed as a callable so that it is fetched only when needed; the
        // counter shows whether, and how often, that happened.
        const std::vector<int> faults = LogicalDriveStatusFaults(c.status, c.parity, c.volumeType, [&] {
            ++reads;
            return c.replica;
        });
        EXPECT_EQ(faults, c.faults);
        EXPECT_EQ(IsAccessibleLogicalDriveStatus(c.status), c.accessible);
        EXPECT_EQ(reads, c.replicaReads);
    }
    // Sweeping all byte values pins down that just these five statuses are inaccessible; any other
    // number, known or not, counts as accessible.
    for (int status = 0; status < 256; ++status) {
        const bool inaccessible = status == 1 || status == 2 || status == 6 || status == 7 || status == 11;
        EXPECT_EQ(IsAccessibleLogicalDriveStatus(static_cast<unsigned char>(status)), !inaccessible) << status;
    }
    const std::vector<std::pair<int, int>> replica = {{0, 0},     {1, 0},     {128, 306}, {129, 307},
                                                      {130, 308}, {132, 309}, {136, 0},   {138, 0},
                                                      {140, 315}, {142, 0},   {160, 0},   {192, 0}};
    for (const auto& [state, fault] : replica)
        EXPECT_EQ(ReplicaStateFault(static_cast<unsigned char>(state)), fault) << state;
}

TEST(LogicalDriveStatusRulesTest, NamesOrderAndProgress) {
    const std::string full = "ABCDEFGHIJKLMNOPQRSTUVWX";
    // All 24 bytes are text with no terminating zero, so the length has to end the name; in the
    // next line the first zero byte does, and the junk after it is dropped.
    EXPECT_EQ(AccessNameText(STRUCT(full.data(), 24)), full);
    EXPECT_EQ(AccessNameText(STRUCT("c0d1\0junk", 9)), "c0d1");
    EXPECT_EQ(AccessNameText(STRUCT(24)), "");
    EXPECT_STREQ(OsDriveStatusWord(true, 1), "ONLINE");
    // Status 1 gives ONLINE only when the first argument is true.
    EXPECT_STREQ(OsDriveStatusWord(false, 1), "UNKNOWN");
    EXPECT_STREQ(OsDriveStatusWord(true, 2), "UNKNOWN");

    unsigned char order[32];
    for (int i = 0; i < 32; ++i) order[i] = static_cast<unsigned char>(i);
    // Numbers that all stand at their own index give -1. After the swap, index 0 holds 1 and is
    // the first out of place, so the answer is 0.
    EXPECT_EQ(FirstReorderedNumber(STRUCT(order, 32)), -1);
    std::swap(order[0], order[1]);
    EXPECT_EQ(FirstReorderedNumber(STRUCT(order, 32)), 0);

    struct Case {
        uint64_t reference;
        unsigned long left;
        bool read;
        unsigned done;
    };
    // 250 of 1000 left gives 75, and 2 of 3 left gives 33, rounded down. A value that was not read
    // counts as 100 done whatever it holds, and more left than the reference gives 0 instead of
    // wrapping below zero.
    for (const Case& c : {Case{1000, 250, true, 75}, Case{1000, 0, true, 100}, Case{1000, 250, false, 100},
                          Case{3, 2, true, 33}, Case{1000, 1000, true, 0}, Case{1000, 5000, true, 0}}) {
        SCOPED_TRACE(c.left);
        EXPECT_EQ(RecoveryPercentDone(c.reference, FreshValue<unsigned long>{c.left, c.read}), c.done);
    }
}

}  // namespace
