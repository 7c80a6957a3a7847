// Parsing of the firmware routing table as data.
#include "RealPci.h"

#include <cstring>

#include <gtest/gtest.h>

namespace vlm::drv {
namespace {

// Writes a routing table with the given entries at `at` and fixes its checksum.
void PutTable(std::vector<uint8_t>& area, size_t at, const std::vector<PciRoute>& entries) {
    // A 32-byte header is followed by 16 bytes per entry, so three entries make 80 bytes. The
    // length is stored low byte first at offsets 6 and 7.
    const size_t length = 32 + 16 * entries.size();
    std::memcpy(&area[at], "$PIR", 4);
    area[at + 4] = 0;
    area[at + 5] = 1;
    area[at + 6] = uint8_t(length);
    area[at + 7] = uint8_t(length >> 8);
    for (size_t i = 0; i < entries.size(); ++i) {
        // Within its 16 bytes an entry keeps the bus at offset 0, the device and function at 1 and
        // the slot at 14.
        area[at + 32 + 16 * i] = entries[i].bus;
        area[at + 33 + 16 * i] = entries[i].devfn;
        area[at + 46 + 16 * i] = entries[i].slot;
    }
    // The sum takes in the checksum byte itself, so subtracting it from that byte brings the whole
    // table to 0 modulo 256, whatever the byte held before.
    uint8_t sum = 0;
    for (size_t i = 0; i < length; ++i) sum = uint8_t(sum + area[at + i]);
    area[at + 31] = uint8_t(area[at + 31] - sum);
}

TEST(PciRoutingTable, EntriesComeBackInTableOrder) {
    std::vector<uint8_t> area(0x1000, 0);
    PutTable(area, 0x200, {{0, 0x08, 0, 0}, {2, 0x10, 3, 0}, {5, 0x00, 1, 0}});
    std::vector<PciRoute> routes;
    ASSERT_TRUE(ParsePciRoutingTable(area.data(), area.size(), routes));
    ASSERT_EQ(routes.size(), 3u);
    EXPECT_EQ(routes[1].bus, 2);
    EXPECT_EQ(routes[1].devfn, 0x10);
    EXPECT_EQ(routes[1].slot, 3);
    EXPECT_EQ(routes[2].slot, 1);
}

TEST(PciRoutingTable, RejectsTablesThatAreNotValid) {
    struct Case {
        const char* name;
        void (*spoil)(std::vector<uint8_t>&);
    };
    // Each case breaks one rule of a 48-byte table at 0x200. Byte 0x220 is the bus of the first
    // entry, so flipping a bit there upsets the sum. Setting the high length byte at 0x207 to 0x20
    // makes the length 0x2030, more than the 0x1000 bytes of the area.
    const Case cases[] = {
        {"no signature", [](std::vector<uint8_t>& a) { a[0x200] = 'X'; }},
        {"bad checksum", [](std::vector<uint8_t>& a) { a[0x220] ^= 1; }},
        {"length past the area", [](std::vector<uint8_t>& a) { a[0x207] = 0x20; }},
        {"not aligned",
         [](std::vector<uint8_t>& a) {
             // The whole table moves up by 4 bytes with its checksum still right, so its alignment
             // is the one thing left to reject it for. The ranges overlap, hence memmove.
             std::memmove(&a[0x204], &a[0x200], 0x40);
             std::memset(&a[0x200], 0, 4);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> area(0x1000, 0);
        PutTable(area, 0x200, {{1, 0x08, 2, 0}});
        c.spoil(area);
        std::vector<PciRoute> routes;
        EXPECT_FALSE(ParsePciRoutingTable(area.data(), area.size(), routes));
        EXPECT_TRUE(routes.empty());
    }
}

TEST(PciRoutingTable, SkipsASpoiledTableForALaterValidOne) {
    std::vector<uint8_t> area(0x1000, 0);
    PutTable(area, 0x100, {{9, 0x08, 9, 0}});
    // The bus changes from 9 to 8 while signature and length stay good, so the parser must go on
    // searching after a checksum failure.
    area[0x120] ^= 1;
    PutTable(area, 0x400, {{4, 0x20, 6, 0}});
    std::vector<PciRoute> routes;
    ASSERT_TRUE(ParsePciRoutingTable(area.data(), area.size(), routes));
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(routes[0].bus, 4);
}

TEST(PciConfigPath, NamesDeviceAndFunctionOfDomainZero) {
    // The low three bits of 0x0A are function 2 and the bits above them device 1; the bus is
    // printed in hexadecimal.
    EXPECT_EQ(PciConfigPath(0x0B, 0x0A), "/sys/bus/pci/devices/0000:0b:01.2/config");
}

}  // namespace
}  // namespace vlm::drv
