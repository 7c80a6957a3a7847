// Fields of the 512-byte logical-drive configuration block and the sizes a
// controller derives from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Machine.h"

namespace vlmsim::config {

constexpr size_t kSignature = 0;
constexpr size_t kDriveCount = 10;  // log_unit_phys_drv
constexpr size_t kRaidCode = 12;
constexpr size_t kRedundant = 14;
constexpr size_t kBigBlocks = 16;
constexpr size_t kCylinders = 30;
constexpr size_t kHeads = 32;
constexpr size_t kSectorsPerTrack = 44;
constexpr size_t kDriveMap = 46;
constexpr size_t kStripe = 50;
constexpr size_t kSpareMap = 52;
constexpr size_t kOsCode = 62;
constexpr size_t kDataOffset = 66;
constexpr size_t kBlocksOnVolume = 74;
constexpr size_t kBlocksPerDrive = 78;
constexpr size_t kBigValid = 87;
constexpr size_t kBigDriveMap = 98;
constexpr size_t kBigSpareMap = 114;

// Largest size a BIOS geometry describes: 255 x 63 x 65535.
constexpr uint64_t kGeometryLimit = 1052819775ull;

// Data drives of a RAID code for n drives; 0 when the level refuses n (or the
// code is not a level).
int DataDriveCount(int raid, int n);
// Sectors used on each data drive for a volume of `size` sectors: whole
// stripes per data drive, the last one rounded up.
uint64_t SizePerDrive(int raid, uint32_t stripe, uint64_t size, int n);

// Drives named by the data-drive (or spare) map of a block, in bus/target order.
std::vector<std::pair<int, int>> MapDrives(const Bytes& block, const Controller& c, bool spares);
// Writes the drives into the block's map of the controller's kind.
void PutMapDrives(Bytes& block, const Controller& c, const std::vector<std::pair<int, int>>& drives, bool spares);

// The volume size the block asks for: the 64-bit size when flagged, else the geometry.
uint64_t RequestedSize(const Bytes& block);

// Checks a block that configures a logical drive and fills the fields the
// controller derives (volume size, size per drive, redundant drives). Returns
// "" or the reason for refusal.
std::string Derive(Bytes& block, const Controller& c, int number);

// A block for a logical drive described in the machine file; `origin` names
// the controller (its section), so that signatures differ between controllers.
Bytes Describe(const VolumeSpec& wanted, const Controller& c, int number, const std::string& origin);

}  // namespace vlmsim::config
