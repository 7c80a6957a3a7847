// Derives the controller-kept size fields of a logical drive's configuration.
#include "ConfigBlock.h"

#include <algorithm>

namespace vlmsim::config {

// Computes drive counts, sizes and drive maps of a logical drive's configuration block. Derive
// checks a block against the controller's drives and its other volumes, and writes the derived
// fields once all checks pass. Describe goes the other way: it builds a block from a wanted volume
// and ends by calling Derive on it. Both rely on the same map and size helpers, so the layout
// written is the layout checked.
int DataDriveCount(int raid, int n) {
    switch (raid) {
        case 0: return n >= 1 ? n : 0;
        case 1:
        case 3: return n >= 3 ? n - 1 : 0;
        // Half of the drives hold data, so an odd number is refused: 6 drives give 3, 5 give 0.
        case 2: return n >= 2 && n % 2 == 0 ? n / 2 : 0;
        case 5: return n >= 4 ? n - 2 : 0;
        default: return 0;
    }
}

uint64_t SizePerDrive(int raid, uint32_t stripe, uint64_t size, int n) {
    int d = DataDriveCount(raid, n);
    // A refused level counts every drive as a data drive, so only n = 0 leaves nothing to divide
    // by.
    if (d == 0) d = n;
    if (d == 0 || stripe == 0) return 0;
    const uint64_t t = stripe;
    // With stripe 128 and 4 data drives, 1030 sectors are 8 whole stripes, 2 per drive, plus 6
    // sectors: 262. For 1000 sectors the 7 whole stripes do not divide evenly, so the count is
    // rounded up to 2 stripes, 256.
    if ((size / t) % uint64_t(d) == 0) return (size / (t * d)) * t + size % t;
    return t * (size / (t * d) + 1);
}

// The controller kind sets both the map's place and its bit layout. Bus 1, target 2 is bit 18 in
// the 128-bit map (16 targets per bus) but bit 9 in the 32-bit map (7 per bus).
std::vector<std::pair<int, int>> MapDrives(const Bytes& block, const Controller& c, bool spares) {
    std::vector<std::pair<int, int>> out;
    if (c.Extended()) {
        const uint8_t* map = &block[spares ? kBigSpareMap : kBigDriveMap];
        for (int p = 0; p < 128; ++p)
            if (map[p / 8] >> (p % 8) & 1) out.emplace_back(p / 16, p % 16);
    } else {
        const uint32_t map = GetLe32(&block[spares ? kSpareMap : kDriveMap]);
        for (int p = 0; p < 32; ++p)
            if (map >> p & 1) out.emplace_back(p / 7, p % 7);
    }
    return out;
}

void PutMapDrives(Bytes& block, const Controller& c, const std::vector<std::pair<int, int>>& drives, bool spares) {
    if (c.Extended()) {
        uint8_t* map = &block[spares ? kBigSpareMap : kBigDriveMap];
        // Clears the old map first, since the loop only adds bits.
        std::fill(map, map + 16, 0);
        for (auto [bus, target] : drives) {
            const int p = bus * 16 + target;
            if (p >= 0 && p < 128) map[p / 8] |= uint8_t(1 << (p % 8));
        }
    } else {
        uint32_t map = 0;
        for (auto [bus, target] : drives) {
            const int p = bus * 7 + target;
            // A drive whose bit falls outside the map is left out. Derive then refuses the block,
            // because the drive count no longer matches the map.
            if (p >= 0 && p < 32) map |= 1u << p;
        }
        PutLe32(&block[spares ? kSpareMap : kDriveMap], map);
    }
}

uint64_t RequestedSize(const Bytes& block) {
    const uint64_t big = GetLe64(&block[kBigBlocks]);
    // The 64-bit size counts only when bit 0 of the flag byte is set and the size is not zero;
    // otherwise cylinders x heads x sectors applies.
    if ((block[kBigValid] & 1) && big != 0) return big;
    return uint64_t(GetLe16(&block[kCylinders])) * block[kHeads] * block[kSectorsPerTrack];
}

std::string Derive(Bytes& block, const Controller& c, int number) {
    const int count = int(GetLe16(&block[kDriveCount]));
    const auto members = MapDrives(block, c, false);
    if (count != int(members.size())) return "drive count differs from the drive map";
    // A failed drive may stay in a logical drive it already belongs to (which
    // then runs degraded), but no logical drive takes a failed drive anew.
    std::vector<std::pair<int, int>> before;
    // For a number not yet configured the list stays empty, so every failed drive is refused.
    if (auto it = c.volumes.find(number); it != c.volumes.end()) before = MapDrives(it->second.config, c, false);
    for (auto [bus, target] : members) {
        const Drive* drive = c.FindDrive(bus, target);
        if (drive == nullptr) return "the drive map names an absent drive";
        const bool member = std::find(before.begin(), before.end(), std::make_pair(bus, target)) != before.end();
        if (drive->failed && !member) return "the drive map names a failed drive";
    }
    // Spares need only be present; their failed state is not checked.
    for (auto [bus, target] : MapDrives(block, c, true))
        if (c.FindDrive(bus, target) == nullptr) return "the spare map names an absent drive";
    const int raid = block[kRaidCode];
    const int data = DataDriveCount(raid, count);
    if (data == 0) return "RAID level refuses this number of drives";
    if (raid == 5 && !c.double_parity) return "double parity is not available";
    const uint64_t size = RequestedSize(block);
    if (size == 0) return "no size";
    uint32_t stripe = GetLe16(&block[kStripe]);
    if (stripe == 0) return "no stripe size";
    const uint64_t per_drive = SizePerDrive(raid, stripe, size, count);
    const uint64_t offset = GetLe32(&block[kDataOffset]);
    for (auto [bus, target] : members) {
        const Drive* drive = c.FindDrive(bus, target);
        // The min keeps the subtraction from wrapping when the reserved area is larger than the
        // drive.
        if (offset + per_drive > uint64_t(drive->blocks) - std::min(drive->blocks, drive->reserved))
            return "the logical drive does not fit on its drives";
    }
    // Two logical drives may not share sectors of one drive.
    for (const auto& [other, volume] : c.volumes) {
        // The volume's own earlier layout is skipped, so it can be configured again in the same
        // place.
        if (other == number) continue;
        const uint64_t o_offset = GetLe32(&volume.config[kDataOffset]);
        const uint64_t o_size = GetLe32(&volume.config[kBlocksPerDrive]);
        const auto o_members = MapDrives(volume.config, c, false);
        const bool shared = std::any_of(members.begin(), members.end(), [&](const auto& m) {
            return std::find(o_members.begin(), o_members.end(), m) != o_members.end();
        });
        // The ranges exclude their end: a volume covering sectors 0 to 999 does not collide with
        // one starting at 1000.
        if (shared && offset < o_offset + o_size && o_offset < offset + per_drive)
            return "the logical drive overlaps logical drive " + std::to_string(other);
    }
    // A refused block returns before this point with its fields untouched.
    PutLe16(&block[kRedundant], uint32_t(count - data));
    // The field has 32 bits, so a larger size is stored as 0xFFFFFFFF; the full value remains in
    // the 64-bit field.
    PutLe32(&block[kBlocksOnVolume], uint32_t(std::min<uint64_t>(size, 0xFFFFFFFFu)));
    PutLe32(&block[kBlocksPerDrive], uint32_t(std::min<uint64_t>(per_drive, 0xFFFFFFFFu)));
    return "";
}

Bytes Describe(const VolumeSpec& wanted, const Controller& c, int number, const std::string& origin) {
    Bytes block(kConfigSize, 0);
    // A signature of the controller and the drive number (FNV-1a), with the top
    // four bits 0xA as the configuration program makes them.
    uint32_t hash = 2166136261u;
    for (char ch : origin + "/" + c.serial + "/" + std::to_string(number)) hash = (hash ^ uint8_t(ch)) * 16777619u;
    // Keeps the low 28 bits of the hash: 0x12345678 becomes 0xA2345678.
    PutLe32(&block[kSignature], 0xA0000000u | (hash & 0x0FFFFFFFu));
    PutLe16(&block[4], 2);  // compat_port
    block[6] = 2;           // data_dist_mode
    PutLe16(&block[8], uint32_t(c.drives.size()));
    PutLe16(&block[kDriveCount], uint32_t(wanted.drives.size()));
    block[kRaidCode] = uint8_t(wanted.raid);
    PutLe16(&block[kStripe], wanted.stripe);
    PutLe16(&block[kOsCode], 0xFD00);
    block[72] = 4;  // parity_shift_fact
    block[86] = 1;
    PutLe32(&block[kDataOffset], wanted.offset);
    PutMapDrives(block, c, wanted.drives, false);
    const int n = int(wanted.drives.size());
    int data = DataDriveCount(wanted.raid, n);
    if (data == 0) data = n;
    uint64_t size = wanted.size;
    // Size 0 asks for all the room: the smallest member drive sets the limit. With 10000 usable
    // sectors, offset 0 and stripe 128, that is 78 stripes, and 2 data drives give 78 x 128 x 2 =
    // 19968.
    if (size == 0) {
        uint64_t usable = UINT64_MAX;
        for (auto [bus, target] : wanted.drives)
            if (const Drive* d = c.FindDrive(bus, target))
                usable = std::min<uint64_t>(usable, d->blocks - std::min(d->blocks, d->reserved));
        // Covers no drive found and an offset at or past the end; both give zero stripes instead
        // of a wrapped subtraction.
        if (usable == UINT64_MAX || usable <= wanted.offset) usable = wanted.offset;
        // The max avoids dividing by a zero stripe size.
        const uint64_t stripes = (usable - wanted.offset) / std::max<uint32_t>(wanted.stripe, 1);
        size = stripes * std::max<uint32_t>(wanted.stripe, 1) * uint64_t(data);
    }
    if (size > kGeometryLimit) {
        PutLe64(&block[kBigBlocks], size);
        block[kBigValid] |= 1;
        // The geometry is set to its maximum here, and RequestedSize reads the flagged 64-bit size
        // instead.
        PutLe16(&block[kCylinders], 65535);
        block[kHeads] = 255;
        block[kSectorsPerTrack] = 63;
    } else {
        // 64 heads x 32 sectors reach 134215680 sectors; beyond that 255 x 63 is needed to keep
        // the cylinders within 16 bits.
        const uint32_t heads = size > 64ull * 32 * 65535 ? 255 : 64;
        const uint32_t spt = heads == 255 ? 63 : 32;
        // Rounds down to whole cylinders, so the block may ask for slightly less than wanted:
        // 1000000 sectors become 488 x 2048 = 999424.
        const uint64_t cylinders = std::max<uint64_t>(1, size / (heads * spt));
        PutLe16(&block[kCylinders], uint32_t(cylinders));
        block[kHeads] = uint8_t(heads);
        block[kSectorsPerTrack] = uint8_t(spt);
    }
    // Must come last, because it reads the count, map, stripe, offset and size written above.
    Derive(block, c, number);
    return block;
}

}  // namespace vlmsim::config
