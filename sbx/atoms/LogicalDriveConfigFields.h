// The fields of a logical drive's 512-byte configuration block, the atoms
// over them, their coded values and the rules on their values.
#pragma once

#include <cstdint>

#include "atoms/CachedDataAtoms.h"
#include "atoms/DriveBitmaps.h"
#include "values/DiskGeometry.h"

// A field of the configuration, bound to a logical drive.
template <class T, int offset>
using LogDrvConfigAtom = QLogicalDriveDataAtom<T, QCmdSetLogDrvConfig, offset>;
template <int offset>
using LogDrvConfigMapAtom = QLogicalDriveStructureDataAtom<STRUCT, 16, QCmdSetLogDrvConfig, offset>;

using ConfigSignatureAtom = LogDrvConfigAtom<unsigned long, 0>;           // cfg_sig
using CompatPortAtom = LogDrvConfigAtom<unsigned short, 4>;               // compat_port
using DataDistributionModeAtom = LogDrvConfigAtom<unsigned char, 6>;      // data_dist_mode
using ControllerDriveCountAtom = LogDrvConfigAtom<unsigned short, 8>;     // ctlr_phys_drv
using LogicalDriveDriveCountAtom = LogDrvConfigAtom<unsigned short, 10>;  // log_unit_phys_drv
using RaidCodeAtom = LogDrvConfigAtom<unsigned char, 12>;                 // low byte of fault_tol_mode
using RedundantDrivesAtom = LogDrvConfigAtom<unsigned short, 14>;         // redundant_drvs
using BigBlocksOnVolumeAtom = LogDrvConfigAtom<unsigned long long, 16>;   // big_blks_on_vol
using DataDriveMaskAtom = LogDrvConfigAtom<unsigned long, 46>;            // drv_asgn_map
using StripeSizeAtom = LogDrvConfigAtom<unsigned short, 50>;              // dist_factor, in sectors
using SpareDriveMaskAtom = LogDrvConfigAtom<unsigned long, 52>;           // spare_asgn_map
using GeometryCodeAtom = LogDrvConfigAtom<unsigned short, 62>;            // os
using ExtraInfoAtom = LogDrvConfigAtom<unsigned char, 65>;                // extra_info
using DataOffsetAtom = LogDrvConfigAtom<unsigned long, 66>;               // data_offs
using ParityShiftFactorAtom = LogDrvConfigAtom<unsigned char, 72>;        // parity_shift_fact
using BlocksOnVolumeAtom = LogDrvConfigAtom<unsigned long, 74>;           // blks_on_vol
using BlocksPerDriveAtom = LogDrvConfigAtom<unsigned long, 78>;           // blks_per_drv
using VersionMajorAtom = LogDrvConfigAtom<unsigned char, 82>;             // sysmodel_version_major
using VersionMinorAtom = LogDrvConfigAtom<unsigned char, 83>;             // sysmodel_version_minor
using FirstDefaultAtom = LogDrvConfigAtom<unsigned char, 84>;             // scratch byte 2
using SecondDefaultAtom = LogDrvConfigAtom<unsigned char, 85>;            // scratch byte 3
using ThirdAndFourthDefaultAtom = LogDrvConfigAtom<unsigned char, 86>;    // scratch byte 4
using BigDataDriveMapAtom = LogDrvConfigMapAtom<98>;                      // big_drv_map
using BigSpareDriveMapAtom = LogDrvConfigMapAtom<114>;                    // big_spare_map
using SnapshotSourceVolumeAtom = LogDrvConfigAtom<unsigned char, 130>;    // ss_source_vol
using SnapshotVolumeTypeAtom = LogDrvConfigAtom<unsigned char, 228>;      // ss_vol_type

// big_blks_on_vol_valid, bit 0 of scratch byte 5.
using BigBlocksValidByteAtom = QCachedNumericDataAtom<unsigned char, QCmdSetLogDrvConfig, 87>;
using CachedBigBlocksValidAtom = QCachedBitfieldDataAtom<unsigned char, QCmdSetLogDrvConfig, 87, 0, 1>;
using BigBlocksValidAtom = QLogicalDriveBitfieldDataAtom<unsigned char, QCmdSetLogDrvConfig, 87, 0, 1>;

using DataDrivesBitmap = QLogicalDriveBitmap<DataDriveMaskAtom, BigDataDriveMapAtom>;
using SpareDrivesBitmap = QLogicalDriveBitmap<SpareDriveMaskAtom, BigSpareDriveMapAtom>;

// The BIOS drive parameter table of a drive, the 16 bytes at 30. It has no
// virtual operations.
class QLogicalDriveGeometryAtom : public QCurrentCache {
public:
    static constexpr int kOffset = 30;

    QLogicalDriveGeometryAtom(uint8_t drive, QCache* cache) : drive_(drive) { atom_detail::MakeCurrent(cache); }
    ~QLogicalDriveGeometryAtom() = default;

    // Leaves `out` as it was when the block cannot be read.
    void Get(DiskGeometry& out);
    void Set(const DiskGeometry& geometry);
    QLogicalDriveGeometryAtom& operator=(const DiskGeometry& geometry) {
        Set(geometry);
        return *this;
    }
    // All zeros when the block cannot be read.
    DiskGeometry Value() {
        DiskGeometry geometry;
        Get(geometry);
        return geometry;
    }

private:
    uint8_t drive_;
};

// RAID codes of byte 12 and the service layer's choice words; null for a code
// that is not a level (4, 6 and above).
const char* RaidChoiceWord(unsigned char raidCode);

// Snapshot roles of ss_vol_type.
inline constexpr unsigned char kDataVolume = 0;
inline constexpr unsigned char kSnapshotResourceVolume = 1;  // its owner in ss_source_vol
inline constexpr unsigned char kSnapshotSourceVolume = 0x80;
// "DATA_VOLUME", "RESOURCE_VOLUME"; null for the other roles.
const char* SnapshotRoleChoiceWord(unsigned char volumeType);
// A source or resource volume, whose pairing has a state.
bool HasSnapshotPairing(unsigned char volumeType);

// Signatures the system makes carry 0xA in their top four bits.
bool IsSystemConfigSignature(uint32_t signature);

// The largest size that a BIOS geometry describes: 255 x 63 x 65535 sectors.
inline constexpr uint64_t kLargestBiosGeometrySize = 1052819775ull;

// What the preparation writes for a fitted size.
struct LargeSizeFields {
    uint64_t bigBlocksOnVolume;  // 0 unless the size is beyond a BIOS geometry
    unsigned char valid;         // big_blks_on_vol_valid
};
LargeSizeFields LargeSizeFieldsFor(uint64_t size);

// The size of a drive read from the controller, and whether the 64-bit size
// was flagged without a value (fault 789).
struct ConfiguredSize {
    uint64_t size;
    bool flaggedWithoutSize;
};
ConfiguredSize ConfiguredSizeOf(bool bigBlocksValid, uint64_t bigBlocksOnVolume, uint32_t blocksOnVolume);
inline constexpr int kFaultLargeSizeMissing = 789;

// The geometry code reported to callers: 0x501 for os 2 whose extra_info
// AND 0x78 is 0x40, else the stored code.
uint16_t ReportedGeometryCode(uint16_t os, unsigned char extraInfo);

// Byte 86: the third default in bits 0 to 2, the fourth in bits 3 to 7.
unsigned char WithThirdDefault(unsigned char byte, unsigned char third);
unsigned char WithFourthDefault(unsigned char byte, unsigned char fourth);
unsigned char ThirdDefaultOf(unsigned char byte);
unsigned char FourthDefaultOf(unsigned char byte);

// The values a new drive starts with.
inline constexpr uint16_t kNewDriveGeometryCode = kDefaultGeometryCode;
inline constexpr uint16_t kNewDriveCompatPort = 2;
inline constexpr unsigned char kNewDriveDataDistributionMode = 2;
inline constexpr unsigned char kNewDriveParityShiftFactor = 4;
// Writes them into the drive's cached configuration, in order: RAID code 0,
// an empty data-drive map, the geometry code, the stripe size (the RAID
// table's default for RAID 0), the three fixed fields and blks_per_drv 0.
void WriteNewDriveFields(uint8_t drive, uint16_t defaultStripeSize, QCache* cache);
