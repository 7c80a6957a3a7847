// Signature blocks on a logical drive: sectors that begin with "HBlk", at the
// primary pair (sectors 1 and 2) or at a pair placed from the drive's size.
// Erasing one turns its tag into "DBlk" and leaves the rest of the sector.
#pragma once

#include <cstdint>
#include <vector>

class QCache;

class LogicalDriveSignature {
public:
    static constexpr char kTags[] = "HBlkDBlk";  // looked for, then written
    static constexpr uint32_t kPrimarySector = 1;

    LogicalDriveSignature(int number, QCache* cache) : number_(number), cache_(cache) {}
    LogicalDriveSignature(const LogicalDriveSignature&) = default;
    LogicalDriveSignature& operator=(const LogicalDriveSignature&) = default;
    bool IsValid() const { return true; }

    // The drive is accessible and carries a block at either pair.
    bool IsPresent() const;
    // Erases the blocks of the primary pair and of the secondary pair found.
    void Erase() const;

    // The first sector of each secondary pair in search order: for the size
    // rounded down to 255 x 63 and then to 64 x 32 sectors, one per
    // granularity while the metadata fits below that rounded size.
    static std::vector<uint32_t> SecondaryCandidates(uint32_t size);
    static uint32_t SizeIn255x63Cylinders(uint32_t size) { return size / 16065 * 16065; }
    static uint32_t SizeIn64x32Cylinders(uint32_t size) { return size / 2048 * 2048; }
    static uint32_t MetadataLength(uint32_t roundedSize, uint32_t granularity);

private:
    // A status read afresh that allows access.
    bool IsAccessible() const;
    bool HasBlockAt(uint32_t sector) const;
    bool FindPrimary() const;
    // The first sector of the secondary pair that holds a block; 0 for none.
    uint32_t FindSecondary() const;
    void EraseBlockAt(uint32_t sector) const;

    int32_t number_;
    QCache* cache_;
};
