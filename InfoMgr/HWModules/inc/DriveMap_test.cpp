// Drive numbering with and without big drive maps, and the bounds of the walk.
#include "DriveMap.h"

#include <gtest/gtest.h>

#include <vector>

namespace vlm::ciss {
namespace {

// Builds an identify answer that is zero except for the fields DriveMap reads. Maps left out of
// `big` stay 0, and entries past the eighth are dropped to stay inside the array.
ID_CTLR_BUF Identify(uint8_t flags, uint8_t buses, uint32_t map, std::vector<uint16_t> big = {}) {
    ID_CTLR_BUF id{};
    id.bController_flags = flags;
    id.bScsi_chip_count = buses;
    id.dwDrive_present_bit_map = map;
    for (size_t b = 0; b < big.size() && b < 8; ++b) id.wBig_drive_present_map[b] = big[b];
    return id;
}

// Collects positions from 0 until one has no drive. The condition tests the optional itself, so
// drive number 0 does not end the loop.
std::vector<int> Numbers(const DriveMap& m) {
    std::vector<int> out;
    for (int p = 0; auto n = m.DriveNumberAt(p); ++p) out.push_back(*n);
    return out;
}

// Checks the order of the numbers and that the walk stops at the bus count, at 8 buses and at 32
// bits.
TEST(DriveMap, NumbersPresentDrivesInMapOrder) {
    struct Case {
        const char* name;
        ID_CTLR_BUF id;
        std::vector<int> numbers;
    };
    // 0x85 sets bits 0, 2 and 7, all within the 14 bits of two buses. 0x181 sets bits 0, 7 and 8,
    // but one bus has only 7 bits, so drive 0 alone remains. Bus 7 target 15 gives 127, and with
    // 0x80 that is 0xFF, the highest number a big map can yield.
    const Case cases[] = {
        {"big maps, bus 0 targets 0 and 3, bus 1 target 2", Identify(0x08, 2, 0, {0x0009, 0x0004}), {0x80, 0x83, 0x92}},
        {"small map of two buses", Identify(0x00, 2, 0x00000085), {0, 2, 7}},
        {"small map bits beyond 7 x bus count do not exist", Identify(0x00, 1, 0x00000181), {0}},
        {"small map never reads past 32 bits", Identify(0x00, 200, 0x80000001), {0, 31}},
        {"big maps walk at most 8 buses", Identify(0x08, 12, 0, {0, 0, 0, 0, 0, 0, 0, 0x8000}), {0xFF}},
        {"big maps of buses beyond the bus count are ignored", Identify(0x08, 1, 0, {0x0001, 0x0001}), {0x80}},
        {"no buses, no drives", Identify(0x08, 0, 0xFFFFFFFF, {0xFFFF}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DriveMap m = DriveMap::FromIdentify(c.id);
        EXPECT_EQ(Numbers(m), c.numbers);
        EXPECT_EQ(m.Count(), int(c.numbers.size()));
        // The position just past the last drive must be empty, which is what ends Count and
        // Numbers.
        EXPECT_FALSE(m.DriveNumberAt(int(c.numbers.size())));
    }
}

// Looks drives up by bus and target and expects the numbers the position walk gives for the same
// maps.
TEST(DriveMap, PresenceUsesTheEnumerationsNumbering) {
    struct Case {
        const char* name;
        ID_CTLR_BUF id;
        int bus, target;
        int expected;  // -1 absent
    };
    // In the small map bus 1 target 2 is bit 9, which 0x85 leaves clear; bit 2 belongs to bus 0.
    // Target 7 on bus 0 must not be taken for bit 7.
    const Case cases[] = {
        {"big map present", Identify(0x08, 2, 0, {0x0009, 0x0004}), 1, 2, 0x92},
        {"big map absent", Identify(0x08, 2, 0, {0x0009, 0x0004}), 1, 3, -1},
        {"big map bus beyond count", Identify(0x08, 1, 0, {0x0001, 0x0001}), 1, 0, -1},
        {"big map bus beyond 8", Identify(0x08, 12, 0, {0xFFFF}), 9, 0, -1},
        {"small map bus 1 uses bit 7 + target", Identify(0x00, 2, 0x00000085), 1, 0, 7},
        {"small map bus 1 target 2 is absent although bit 2 is set", Identify(0x00, 2, 0x00000085), 1, 2, -1},
        {"small map target beyond 6", Identify(0x00, 2, 0x00000085), 0, 7, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto n = DriveMap::FromIdentify(c.id).PresentDrive(c.bus, c.target);
        // -1 can stand for absent because drive numbers are unsigned bytes.
        EXPECT_EQ(n ? int(*n) : -1, c.expected);
    }
}

TEST(DriveMap, DriveNumberGoesFirstOnHostAndLastBehindRemote) {
    EXPECT_EQ(DriveNumberDetails(0x83, false), (std::array<uint8_t, 4>{0x83, 0, 0, 0}));
    EXPECT_EQ(DriveNumberDetails(0x83, true), (std::array<uint8_t, 4>{0, 0, 0, 0x83}));
}

}  // namespace
}  // namespace vlm::ciss
