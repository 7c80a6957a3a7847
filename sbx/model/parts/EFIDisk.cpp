/*
 * Finds and invalidates partition-table headers by reading and writing single 512-byte sectors
 * through the drive's cache. HasHeader checks the status before it reads a sector, whereas
 * ClearHeaders goes straight to the sectors. Both recognise a header by its signature alone, so a
 * header with a cleared signature is no longer found.
 */
#include "model/parts/EFIDisk.h"

#include <cstring>

#include "atoms/LogicalDriveConfigFields.h"
#include "atoms/LogicalDriveStatusFields.h"
#include "commands/cache/QCache.h"

bool EFIDisk::IsValid() const { return cache_ != nullptr && cache_->IsValid(); }

bool EFIDisk::IsAccessible() const {
    // A status that could not be read allows nothing.
    const auto status = ReadFresh<FreshLogicalDriveStatusAtom>(static_cast<uint8_t>(number_), cache_);
    return status.read && IsAccessibleLogicalDriveStatus(status.value);
}

uint32_t EFIDisk::Size() const {
    // The atom below is given no cache, so the current one must be set first; it stays set after
    // the call.
    QCurrentCache::Set(cache_);
    return static_cast<uint32_t>(BlocksOnVolumeAtom(static_cast<uint8_t>(number_), nullptr).Value());
}

uint32_t EFIDisk::LastSector() const {
    const uint32_t size = Size();
    return size == 0 ? kNoSector : size - 1;
}

bool EFIDisk::TestSector(uint32_t sector) const {
    SectorDirectAtom atom(static_cast<uint8_t>(number_), sector, cache_);
    STRUCT data(512);
    atom.Get(data);
    // The buffer counts only if the read succeeded. Eight bytes are compared, leaving out the
    // terminating zero of kSignature.
    return atom.TakeValueRead() && std::memcmp(data.GetData(), kSignature, 8) == 0;
}

uint64_t EFIDisk::ReadAlternateLocation(uint32_t sector, uint64_t fallback) const {
    SectorDirectAtom atom(static_cast<uint8_t>(number_), sector, cache_);
    STRUCT data(512);
    atom.Get(data);
    if (!atom.TakeValueRead()) return fallback;
    uint64_t location = 0;
    std::memcpy(&location, data.GetData() + kAlternateLocationOffset, sizeof location);
    return location;
}

void EFIDisk::ClearSector(uint32_t sector) const {
    SectorDirectAtom atom(static_cast<uint8_t>(number_), sector, cache_);
    STRUCT data(512);
    // The whole sector is read first because all 512 bytes are written back; without a successful
    // read, the bytes after the signature would be lost.
    atom.Get(data);
    if (!atom.TakeValueRead()) return;
    std::memcpy(data.GetData(), kClearedSignature, 8);
    atom.Set(data);
}

bool EFIDisk::HasHeader() const {
    if (!IsAccessible()) return false;
    if (TestSector(kPrimarySector)) return true;
    const uint32_t last = LastSector();
    return last != kNoSector && TestSector(last);
}

void EFIDisk::ClearHeaders() const {
    uint64_t alternate = 0;
    if (TestSector(kPrimarySector)) {
        alternate = ReadAlternateLocation(kPrimarySector, 0);
        ClearSector(kPrimarySector);
    }
    // A location beyond the drive comes from a damaged header: the backup
    // header is then looked for at the last sector.
    if (alternate >= Size()) alternate = 0;
    if (alternate == 0) {
        const uint32_t last = LastSector();
        if (last == kNoSector) return;
        alternate = last;
    }
    // Narrowing loses nothing here, as the value is below the 32-bit size. With 4096 sectors,
    // 0x100000001 has already become 4095; narrowed before the range check, it would have meant
    // sector 1.
    const auto sector = static_cast<uint32_t>(alternate);
    // The signature is tested again so that a sector holding ordinary data is not overwritten.
    if (TestSector(sector)) ClearSector(sector);
}
