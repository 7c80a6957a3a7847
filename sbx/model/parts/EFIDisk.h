// The GUID partition table headers of a logical drive: the primary header in
// sector 1 and the alternate (backup) header it names, or the last sector.
// Clearing one writes "DEADDEAD" over its 8-byte signature and leaves the
// rest of the sector as it was.
#pragma once

#include <cstdint>

class QCache;

class EFIDisk {
public:
    static constexpr char kSignature[] = "EFI PART";
    static constexpr char kClearedSignature[] = "DEADDEAD";
    static constexpr uint32_t kPrimarySector = 1;
    static constexpr uint32_t kNoSector = 0xFFFFFFFF;
    static constexpr int kAlternateLocationOffset = 32;

    EFIDisk(int number, QCache* cache) : number_(number), cache_(cache) {}
    EFIDisk(const EFIDisk&) = default;
    EFIDisk& operator=(const EFIDisk&) = default;
    virtual ~EFIDisk() {
        number_ = 0;
        cache_ = nullptr;
    }
    virtual bool IsValid() const;

    // The status, read afresh, allows access and a header lies at sector 1
    // or at the last sector.
    bool HasHeader() const;
    // Clears the primary header and the alternate header it names (or the
    // one at the last sector).
    void ClearHeaders() const;

    // The drive's size in sectors minus 1; kNoSector for a size of 0.
    uint32_t LastSector() const;
    // The sector could be read and begins with "EFI PART".
    bool TestSector(uint32_t sector) const;
    // The 64-bit value at 32 of the sector, or the default when it cannot be read.
    uint64_t ReadAlternateLocation(uint32_t sector, uint64_t fallback) const;
    // Puts "DEADDEAD" over the first 8 bytes of a sector that could be read.
    void ClearSector(uint32_t sector) const;

private:
    bool IsAccessible() const;
    uint32_t Size() const;

    int32_t number_;
    QCache* cache_;
};
