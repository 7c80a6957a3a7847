// The fields of the physical-drive, drive-tray, device-inquiry, boot-record,
// bus-parameter and monitoring commands, the atoms over them and the rules
// on their values.
#pragma once

#include <cstdint>
#include <optional>

#include "atoms/CachedDataAtoms.h"
#include "atoms/DirectDataAtoms.h"

// Identify physical drive (id_phys_drv_t): read-only; a Set changes only the cached copy.
template <class T, int offset>
using IdPhysicalDriveAtom = QPhysicalDriveDataAtom<T, QCmdIdPhysicalDrive, offset>;
template <int bit>
using IdPhysicalDriveFlagAtom = QPhysicalDriveBitfieldDataAtom<unsigned char, QCmdIdPhysicalDrive, 103, bit, 1>;
template <int bit>
using IdPhysicalDriveFlag2Atom = QPhysicalDriveBitfieldDataAtom<unsigned char, QCmdIdPhysicalDrive, 106, bit, 1>;

using DriveBlockSizeAtom = IdPhysicalDriveAtom<unsigned short, 2>;                           // blk_size; 0: no geometry
using DriveBlockCountAtom = IdPhysicalDriveAtom<unsigned long, 4>;                           // nr_blks
using DriveReservedBlocksAtom = IdPhysicalDriveAtom<unsigned long, 8>;                       // rsvd_blks
using DriveModelAtom = QPhysicalDriveStringDataAtom<STRING, 40, QCmdIdPhysicalDrive, 12>;    // drv_model
using DriveFirmwareAtom = QPhysicalDriveStringDataAtom<STRING, 8, QCmdIdPhysicalDrive, 92>;  // drv_fw
using DriveInquiryBitsAtom = IdPhysicalDriveAtom<unsigned char, 100>;                        // scsi_iq_bits
using DriveMakerStampAtom = IdPhysicalDriveAtom<unsigned char, 101>;   // tarvex_drv_stmp; 0: not prepared
using DriveLastFailureAtom = IdPhysicalDriveAtom<unsigned char, 102>;  // last_fail; 0: the drive has not failed
using DriveFlagsAtom = IdPhysicalDriveAtom<unsigned char, 103>;        // phys_drv_flags
using DriveWideFlagAtom = IdPhysicalDriveFlagAtom<2>;
using DriveFlags2Atom = QCachedNumericDataAtom<unsigned char, QCmdIdPhysicalDrive, 106>;  // phys_drv_flags2
using DriveUltra3FlagAtom = IdPhysicalDriveFlag2Atom<0>;
using DriveFastestClassFlagAtom = IdPhysicalDriveFlag2Atom<3>;
using DriveRedundancyFailureFlagAtom = IdPhysicalDriveFlag2Atom<5>;  // named by redundancy failure 302
using DriveBoxAtom = IdPhysicalDriveAtom<unsigned char, 114>;        // phys_box_on_bus; 255: none
using DriveBayAtom = IdPhysicalDriveAtom<unsigned char, 115>;        // phys_bay_in_box; 255: none

// SCSI inquiry of the controller.
using ControllerVendorIdAtom = QCachedStructureDataAtom<STRUCT, 8, QCmdScsiInquiry, 8>;
using ControllerProductIdAtom = QCachedStructureDataAtom<STRUCT, 16, QCmdScsiInquiry, 16>;

// Pass-through special inquiry of a non-disk device.
using DevicePeripheralTypeAtom = QPhysicalDriveDataAtom<unsigned char, QCmdPassThroughSpecialInquiry, 0>;
using DeviceVendorIdAtom = QPhysicalDriveStringDataAtom<STRING, 8, QCmdPassThroughSpecialInquiry, 25>;
using DeviceProductIdAtom = QPhysicalDriveStringDataAtom<STRING, 16, QCmdPassThroughSpecialInquiry, 33>;
using DeviceIdentificationAtom = QPhysicalDriveStringDataAtom<STRING, 64, QCmdPassThroughSpecialInquiry, 49>;
using DeviceStatusAtom = QPhysicalDriveDataAtom<unsigned short, QCmdPassThroughSpecialInquiry, 116>;
inline constexpr unsigned char kSequentialAccessDevice = 1;  // a tape
// Device status: 0 good, 1 not ready, medium error or unit attention, 2 failed.

// Drive-tray LEDs: the duration only changes the cached command, the map is sent at once.
using BlinkDurationAtom = QCachedNumericDataAtom<unsigned long, QCmdBlinkDriveTrayLEDs, 0>;  // tenths of a second
using CachedBlinkMapAtom = QCachedStructureDataAtom<STRUCT, 256, QCmdBlinkDriveTrayLEDs, 8>;
using BlinkMapAtom = QWriteThruCachedStructureDataAtom<STRUCT, 256, QCmdBlinkDriveTrayLEDs, 8>;

// Boot record of a physical drive: the partition table.
using CachedDrivePartitionTableAtom = QCachedStructureDataAtom<STRUCT, 64, QCmdPhysDrvMBR, 446>;
using DrivePartitionTableAtom = QPhysicalDriveStructureDataAtom<STRUCT, 64, QCmdPhysDrvMBR, 446>;

// Bus parameters, keyed by the bus and the drive's box.
using BusParameterByteAtom = QCachedNumericDataAtom<unsigned char, QCmdSenseBusParameters, 265>;
using CachedBusReportsBaysAtom = QCachedBitfieldDataAtom<unsigned char, QCmdSenseBusParameters, 265, 2, 1>;
using BusReportsBaysAtom = QBusBitfieldDataAtom<unsigned char, QCmdSenseBusParameters, 265, 2, 1>;

// Monitoring and performance parameters: 64 two-byte attribute entries.
using CachedMnPParametersAtom = QCachedStructureDataAtom<STRUCT, 128, QCmdMnPParameters, 0>;
using MnPParametersAtom = QPhysicalDriveStructureDataAtom<STRUCT, 128, QCmdMnPParameters, 0>;

// The address a drive model's atom carries until it is pointed at a drive.
inline constexpr uint8_t kPlaceholderBus = 187;
inline constexpr uint8_t kPlaceholderTarget = 187;

// A physical-drive atom without a cache, pointed at (bus, target).
template <class Atom>
Atom BoundPhysicalDriveAtom(uint8_t bus, uint8_t target) {
    Atom atom(kPlaceholderBus, kPlaceholderTarget, nullptr);
    atom.SetAddress(bus, target);
    return atom;
}

// The BIOS-style translation of a drive: 255 heads and 63 sectors above one
// GiB of blocks, else 64 and 32; none when the block size is 0.
struct DriveTranslation {
    uint8_t heads;
    uint16_t sectors;
};
std::optional<DriveTranslation> DriveTranslationOf(uint32_t blocks, uint16_t blockSize);

// The maker's drives: the first 8 bytes of the model text are "TARVEX  ".
bool IsMakerDriveModel(const STRING& model);

// Transfer-rate class 0 to 5 from phys_drv_flags and phys_drv_flags2, and
// the service layer's words ("NORMAL" .. "ULTRA3_SCSI"; null for class 5).
int TransferClassOf(unsigned char flags, unsigned char flags2);
const char* TransferClassWord(int transferClass);
// 1 when scsi_iq_bits tells 16- or 32-bit wide transfers.
int WideCapabilityOf(unsigned char inquiryBits);
// Bit 2 of phys_drv_flags.
int WideFlagOf(unsigned char flags);
// "WIDE" for 1, "NARROW" for 0.
const char* WideWord(int wide);

inline constexpr unsigned char kNoEnclosure = 255;

// Where a drive sits in its enclosure. The bus parameters are read, keyed
// (bus, box), only when the controller family reports positions and the
// drive has a box.
struct EnclosurePosition {
    unsigned char box;
    unsigned char bay;
    bool known;
};
EnclosurePosition EnclosurePositionOf(uint8_t bus, uint8_t target, bool familyReportsPositions, QCache* cache);

// Attributes whose monitoring the update switches off.
bool IsUnmonitoredAttribute(int attribute);
// The update of the 128-byte block: for attributes 0 to 41 clears bit 5 of
// byte 2i+1 and sets bit 7 (clears it for the unmonitored ones); the later
// entries stay as read.
void UpdateMnPParameters(STRUCT& block);

// The 64-byte partition table over a drive's reserved area: one entry of
// type 0x12 from head 1, sector 1, the other three zero. All zero without a
// reserved area or a translation, and when the area's whole cylinders hold
// more blocks than the entry's 32-bit size can say.
STRUCT ReservedAreaPartitionTable(uint32_t reservedBlocks, uint8_t heads, uint16_t sectors);
