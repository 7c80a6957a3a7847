// Walks the present-drive maps of identify controller in bus and target order.
#include "DriveMap.h"

#include <algorithm>

namespace vlm::ciss {

// Keeps its own copy of the fields, so the map does not depend on the identify buffer afterwards.
// Both map forms are taken; the flag picks one at each look-up.
DriveMap DriveMap::FromIdentify(const ID_CTLR_BUF& id) {
    DriveMap m;
    m.flags_ = id.bController_flags;
    m.busCount_ = id.bScsi_chip_count;
    for (int b = 0; b < kMaxBuses; ++b) m.bigMaps_[b] = id.wBig_drive_present_map[b];
    m.map_ = id.dwDrive_present_bit_map;
    return m;
}

int DriveMap::Buses() const { return std::min<int>(busCount_, kMaxBuses); }

// The cap at 32 keeps the shifts of the 32-bit map defined: 200 buses would give 1400 bits.
int DriveMap::SmallMapBits() const { return std::min(kTargetsPerBus * int(busCount_), 32); }

// The loop tests whether a number was returned, not its value, so drive number 0 counts.
int DriveMap::Count() const {
    int count = 0;
    for (int p = 0; DriveNumberAt(p); ++p) ++count;
    return count;
}

std::optional<uint8_t> DriveMap::DriveNumberAt(int p) const {
    if (p < 0) return std::nullopt;
    int seen = 0;
    if (BigMaps()) {
        // seen advances on set bits only, as && skips the increment for clear ones. With maps
        // 0x0009 and 0x0004, position 2 is bus 1 target 2: 16 + 2 = 0x12, with 0x80 added 0x92.
        for (int b = 0; b < Buses(); ++b)
            for (int t = 0; t < kTargetsPerBigMap; ++t)
                if ((bigMaps_[b] >> t & 1) && seen++ == p)
                    return uint8_t((b * kTargetsPerBigMap + t) | kBigMapDriveBit);
        return std::nullopt;
    }
    for (int bit = 0; bit < SmallMapBits(); ++bit)
        if ((map_ >> bit & 1) && seen++ == p) return uint8_t(bit);
    return std::nullopt;
}

std::optional<uint8_t> DriveMap::PresentDrive(int bus, int target) const {
    if (bus < 0 || target < 0) return std::nullopt;
    if (BigMaps()) {
        // The bus is checked first because it indexes bigMaps_, the target because it is the shift
        // count.
        if (bus >= Buses() || target >= kTargetsPerBigMap || !(bigMaps_[bus] >> target & 1)) return std::nullopt;
        return uint8_t((bus * kTargetsPerBigMap + target) | kBigMapDriveBit);
    }
    // The same bit the enumeration numbers the drive by.
    const int bit = bus * kTargetsPerBus + target;
    // Without the target limit, bus 0 target 7 would give bit 7, which belongs to bus 1 target 0.
    if (target >= kTargetsPerBus || bit >= SmallMapBits() || !(map_ >> bit & 1)) return std::nullopt;
    return uint8_t(bit);
}

std::array<uint8_t, 4> DriveNumberDetails(uint8_t drive, bool remote) {
    if (remote) return {0, 0, 0, drive};
    return {drive, 0, 0, 0};
}

}  // namespace vlm::ciss
