// Logical-drive geometry: the limits per geometry code, the normalisation of
// codes, and the 16-byte fixed-disk parameter record a size is fitted into.
#pragma once

#include <cstdint>

// The largest size of the codes 0xFD00 and 0xFE00 and of large logical drives.
inline constexpr uint32_t LargeLogicalDriveLimit = 4294967295u;

inline constexpr uint16_t kDefaultGeometryCode = 0xFD00;
inline constexpr uint16_t kMaxBootGeometryCode = 0xFE00;
inline constexpr uint16_t kNoGeometryCode = 0xFF00;  // has no rows: nothing fits

// One row of limits; sizes in 512-byte sectors. A fixed minimum of 0 stands
// for the product of the three minimums.
struct GeometryRow {
    uint16_t code;
    uint32_t fixedMinimum;
    uint8_t minimumHeads;
    uint8_t maximumHeads;
    uint8_t minimumSectors;
    uint8_t maximumSectors;
    uint32_t minimumCylinders;
    uint32_t maximumCylinders;

    uint32_t MinimumSize() const;
    uint32_t MaximumSize() const;
};

inline constexpr int kGeometryRowCount = 38;
extern const GeometryRow GeometryTable[kGeometryRowCount];

uint16_t NormalizeGeometryCode(uint16_t code);
// Some row carries exactly this code (no normalisation).
bool HasGeometryRows(uint16_t code);
bool IsKnownGeometryCode(uint16_t code);
uint16_t GetGeometryCodeFamily(uint16_t code);
// Bounds over the rows of the normalised code.
uint32_t GetMaximumGeometrySize(uint16_t code);  // 0 without rows
uint32_t GetMinimumGeometrySize(uint16_t code);  // 4294967295 without rows
uint16_t GetMaximumCylinders(uint16_t code);     // 0 without rows
uint16_t GetMinimumCylinders(uint16_t code);     // 65535 without rows

// Walks the rows in table order.
class GeometryRowIterator {
public:
    GeometryRowIterator() = default;
    bool IsValid() const { return index_ < kGeometryRowCount; }
    const GeometryRow& Current() const { return GeometryTable[index_]; }
    void Next() { ++index_; }

private:
    int index_ = 0;
};

// The fixed-disk parameter record, little-endian; its 16 bytes add up to 0
// modulo 256. A new record is all zeros.
class DiskGeometry {
public:
    static constexpr int kSize = 16;

    DiskGeometry() = default;
    // Zeroes the record and fills it for this translation.
    void Set(uint8_t heads, uint8_t sectors, uint32_t cylinders);
    // Fits the largest geometry of the code within the size; answers the
    // usable size, 0 (the record untouched) when nothing fits.
    uint32_t FitSize(uint32_t size, uint16_t code);
    // The same with heads and sectors imposed.
    uint32_t FitSizeKeepingHeadsAndSectors(uint32_t size, uint8_t heads, uint8_t sectors, uint16_t code);

    uint16_t GetCylinders() const;
    uint8_t GetHeads() const { return bytes_[2]; }
    uint8_t GetSectors() const { return bytes_[14]; }
    const uint8_t* GetBytes() const { return bytes_; }

private:
    uint8_t bytes_[kSize] = {};
};

static_assert(sizeof(DiskGeometry) == DiskGeometry::kSize);
