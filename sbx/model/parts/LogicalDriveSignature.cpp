/*
 * Finds tagged 512-byte sectors on one logical drive and rewrites their tags. IsPresent and Erase
 * first ask IsAccessible, and touch no sector if the status forbids it. Both then probe the
 * primary pair and the pairs that SecondaryCandidates derives from the drive's block count.
 * Sectors are read and written through atoms that share cache_.
 */
#include "model/parts/LogicalDriveSignature.h"

#include <cstring>

#include "atoms/LogicalDriveConfigFields.h"
#include "atoms/LogicalDriveStatusFields.h"

namespace {

constexpr uint32_t kGranularities[] = {64, 128, 256, 512, 16, 32};

}  // namespace

uint32_t LogicalDriveSignature::MetadataLength(uint32_t roundedSize, uint32_t granularity) {
    // Adding 38 before dividing by 39 rounds up. For 2088450 blocks at granularity 64: 32632 units
    // need 837 groups, so the length is 128 + 4 * 837 = 3476, and the candidate sector is 3476 / 2
    // + 1 = 1739.
    return 128 + 4 * ((roundedSize / granularity + 38) / 39);
}

std::vector<uint32_t> LogicalDriveSignature::SecondaryCandidates(uint32_t size) {
    std::vector<uint32_t> candidates;
    for (const uint32_t rounded : {SizeIn255x63Cylinders(size), SizeIn64x32Cylinders(size)}) {
        for (const uint32_t granularity : kGranularities) {
            const uint32_t length = MetadataLength(rounded, granularity);
            // Ends this rounding altogether, later granularities included. A size rounded to 0
            // still has length 128, so it adds nothing.
            if (length >= rounded) break;
            candidates.push_back(length / 2 + 1);
        }
    }
    return candidates;
}

bool LogicalDriveSignature::IsAccessible() const {
    // A status that could not be read allows nothing.
    const auto status = ReadFresh<FreshLogicalDriveStatusAtom>(static_cast<uint8_t>(number_), cache_);
    return status.read && IsAccessibleLogicalDriveStatus(status.value);
}

bool LogicalDriveSignature::HasBlockAt(uint32_t sector) const {
    SectorDirectAtom atom(static_cast<uint8_t>(number_), sector, cache_);
    STRUCT data(512);
    atom.Get(data);
    return atom.TakeValueRead() && std::memcmp(data.GetData(), kTags, 4) == 0;
}

bool LogicalDriveSignature::FindPrimary() const { return HasBlockAt(kPrimarySector) || HasBlockAt(kPrimarySector + 1); }

uint32_t LogicalDriveSignature::FindSecondary() const {
    QCurrentCache::Set(cache_);
    const auto size = static_cast<uint32_t>(BlocksOnVolumeAtom(static_cast<uint8_t>(number_), nullptr).Value());
    for (const uint32_t sector : SecondaryCandidates(size))
        if (HasBlockAt(sector) || HasBlockAt(sector + 1)) return sector;
    // 0 cannot be a real result: a length is at least 128, so a candidate is at least 65.
    return 0;
}

bool LogicalDriveSignature::IsPresent() const { return IsAccessible() && (FindPrimary() || FindSecondary() != 0); }

void LogicalDriveSignature::Erase() const {
    if (!IsAccessible()) return;
    if (FindPrimary()) {
        EraseBlockAt(kPrimarySector);
        EraseBlockAt(kPrimarySector + 1);
    }
    if (const uint32_t sector = FindSecondary()) {
        EraseBlockAt(sector);
        EraseBlockAt(sector + 1);
    }
}

void LogicalDriveSignature::EraseBlockAt(uint32_t sector) const {
    SectorDirectAtom atom(static_cast<uint8_t>(number_), sector, cache_);
    STRUCT data(512);
    atom.Get(data);
    // A pair counts as found when either sector is tagged, so each sector is checked again here
    // and an untagged one is left unwritten.
    if (!atom.TakeValueRead() || std::memcmp(data.GetData(), kTags, 4) != 0) return;
    std::memcpy(data.GetData(), kTags + 4, 4);
    atom.Set(data);
}
