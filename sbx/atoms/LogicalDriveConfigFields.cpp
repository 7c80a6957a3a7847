/*
 * Reads and writes the geometry in a logical drive's configuration block, turns stored codes into
 * words and sizes, and fills in a new drive's starting values. The rule functions work on plain
 * values and touch no cache, so callers read the fields first and pass them in. Only the geometry
 * atom and WriteNewDriveFields reach the block itself.
 */
#include "atoms/LogicalDriveConfigFields.h"

// Passes only the drive number, because the constructor has already made the cache current.
void QLogicalDriveGeometryAtom::Get(DiskGeometry& out) {
    atom_detail::ReadField(atom_detail::LogicalDriveCommand<QCmdSetLogDrvConfig>(drive_), kOffset, out);
}

void QLogicalDriveGeometryAtom::Set(const DiskGeometry& geometry) {
    atom_detail::WriteField(atom_detail::LogicalDriveCommand<QCmdSetLogDrvConfig>(drive_), kOffset, geometry);
}

// The code is not the RAID level: 1 gives RAID4, 3 gives RAID5 and 5 gives RAIDDPS. Callers must
// test for null before using the word.
const char* RaidChoiceWord(unsigned char raidCode) {
    switch (raidCode) {
        case 0: return "RAID0";
        case 1: return "RAID4";
        case 2: return "RAID01";
        case 3: return "RAID5";
        case 5: return "RAIDDPS";
        default: return nullptr;
    }
}

// A snapshot source volume (0x80) also gets null here, although HasSnapshotPairing is true for it.
const char* SnapshotRoleChoiceWord(unsigned char volumeType) {
    switch (volumeType) {
        case kDataVolume: return "DATA_VOLUME";
        case kSnapshotResourceVolume: return "RESOURCE_VOLUME";
        default: return nullptr;
    }
}

bool HasSnapshotPairing(unsigned char volumeType) {
    return volumeType == kSnapshotResourceVolume || volumeType == kSnapshotSourceVolume;
}

// The shift leaves just the top four bits, so 0xA1234567 passes and 0xB1234567 does not.
bool IsSystemConfigSignature(uint32_t signature) { return (signature >> 28) == 0xA; }

LargeSizeFields LargeSizeFieldsFor(uint64_t size) {
    // The limit itself still fits: 1052819775 gives {0, 0}, and 1052819776 gives {1052819776, 1}.
    if (size > kLargestBiosGeometrySize) return {size, 1};
    return {0, 0};
}

// The flag decides before the 64-bit value is looked at, so a stale value without its flag is
// ignored. A flag with value 0 falls back to the 32-bit count and reports it: (true, 0, 5000)
// gives {5000, true}. Fields from LargeSizeFieldsFor never lead there, since it sets the flag only
// with a nonzero size.
ConfiguredSize ConfiguredSizeOf(bool bigBlocksValid, uint64_t bigBlocksOnVolume, uint32_t blocksOnVolume) {
    if (!bigBlocksValid) return {blocksOnVolume, false};
    if (bigBlocksOnVolume == 0) return {blocksOnVolume, true};
    return {bigBlocksOnVolume, false};
}

uint16_t ReportedGeometryCode(uint16_t os, unsigned char extraInfo) {
    // The mask keeps bits 3 to 6, of which only bit 6 may be set: with os 2, extraInfo 0xC7 gives
    // 0x501, but 0x48 gives 2.
    return os == 2 && (extraInfo & 0x78) == 0x40 ? uint16_t{0x501} : os;
}

unsigned char WithThirdDefault(unsigned char byte, unsigned char third) {
    // Masking `third` keeps a larger value out of the fourth default's bits: byte 0x2A with 5
    // becomes 0x2D, and 9 would be stored as 1.
    return static_cast<unsigned char>((byte & ~0x07) | (third & 0x07));
}

unsigned char WithFourthDefault(unsigned char byte, unsigned char fourth) {
    // The cast drops what the shift pushes past bit 7, so only 0 to 31 survive: byte 0x2D with 6
    // becomes 0x35, while 33 would read back as 1.
    return static_cast<unsigned char>((byte & 0x07) | (fourth << 3));
}

unsigned char ThirdDefaultOf(unsigned char byte) { return byte & 0x07; }

unsigned char FourthDefaultOf(unsigned char byte) { return byte >> 3; }

// Fields not named here, such as the signature, the spare map and the big-blocks flag, keep their
// contents, so the caller must deal with them.
void WriteNewDriveFields(uint8_t drive, uint16_t defaultStripeSize, QCache* cache) {
    RaidCodeAtom(drive, cache) = static_cast<unsigned char>(0);
    DataDrivesBitmap map(drive, cache);
    map.Clear();
    // Must follow Clear, so that the emptied map is what gets stored.
    map.Store();
    GeometryCodeAtom(drive, cache) = kNewDriveGeometryCode;
    StripeSizeAtom(drive, cache) = defaultStripeSize;
    CompatPortAtom(drive, cache) = kNewDriveCompatPort;
    DataDistributionModeAtom(drive, cache) = kNewDriveDataDistributionMode;
    ParityShiftFactorAtom(drive, cache) = kNewDriveParityShiftFactor;
    BlocksPerDriveAtom(drive, cache) = 0ul;
}

// Every atom of the configuration, built once so that each field's bounds
// are checked.
template class QCachedNumericDataAtom<unsigned long, QCmdSetLogDrvConfig, 0>;
template class QLogicalDriveDataAtom<unsigned long, QCmdSetLogDrvConfig, 0>;
template class QLogicalDriveDataAtom<unsigned short, QCmdSetLogDrvConfig, 4>;
template class QLogicalDriveDataAtom<unsigned char, QCmdSetLogDrvConfig, 6>;
template class QLogicalDriveDataAtom<unsigned short, QCmdSetLogDrvConfig, 8>;
template class QLogicalDriveDataAtom<unsigned short, QCmdSetLogDrvConfig, 10>;
template class QLogicalDriveDataAtom<unsigned char, QCmdSetLogDrvConfig, 12>;
template class QLogicalDriveDataAtom<unsigned short, QCmdSetLogDrvConfig, 14>;
template class QLogicalDriveDataAtom<unsigned long long, QCmdSetLogDrvConfig, 16>;
// Bytes 30 to 45 have no line here: QLogicalDriveGeometryAtom, a plain class, covers them.
template class QLogicalDriveDataAtom<unsigned long, QCmdSetLogDrvConfig, 46>;
template class QLogicalDriveDataAtom<unsigned short, QCmdSetLogDrvConfig, 50>;
template class QLogicalDriveDataAtom<unsigned long, QCmdSetLogDrvConfig, 52>;
template class QLogicalDriveDataAtom<unsigned short, QCmdSetLogDrvConfig, 62>;
template class QLogicalDriveDataAtom<unsigned char, QCmdSetLogDrvConfig, 65>;
template class QLogicalDriveDataAtom<unsigned long, QCmdSetLogDrvConfig, 66>;
template class QLogicalDriveDataAtom<unsigned char, QCmdSetLogDrvConfig, 72>;
template class QLogicalDriveDataAtom<unsigned long, QCmdSetLogDrvConfig, 74>;
template class QLogicalDriveDataAtom<unsigned long, QCmdSetLogDrvConfig, 78>;
template class QLogicalDriveDataAtom<unsigned char, QCmdSetLogDrvConfig, 82>;
template class QLogicalDriveDataAtom<unsigned char, QCmdSetLogDrvConfig, 83>;
template class QLogicalDriveDataAtom<unsigned char, QCmdSetLogDrvConfig, 84>;
template class QLogicalDriveDataAtom<unsigned char, QCmdSetLogDrvConfig, 85>;
template class QLogicalDriveDataAtom<unsigned char, QCmdSetLogDrvConfig, 86>;
template class QCachedNumericDataAtom<unsigned char, QCmdSetLogDrvConfig, 87>;
template class QCachedBitfieldDataAtom<unsigned char, QCmdSetLogDrvConfig, 87, 0, 1>;
template class QLogicalDriveBitfieldDataAtom<unsigned char, QCmdSetLogDrvConfig, 87, 0, 1>;
// The two 16-byte maps are adjacent, 98 to 113 and 114 to 129, and end just before the source
// volume at 130.
template class QLogicalDriveStructureDataAtom<STRUCT, 16, QCmdSetLogDrvConfig, 98>;
template class QLogicalDriveStructureDataAtom<STRUCT, 16, QCmdSetLogDrvConfig, 114>;
template class QLogicalDriveDataAtom<unsigned char, QCmdSetLogDrvConfig, 130>;
template class QLogicalDriveDataAtom<unsigned char, QCmdSetLogDrvConfig, 228>;
template class QLogicalDriveBitmap<DataDriveMaskAtom, BigDataDriveMapAtom>;
template class QLogicalDriveBitmap<SpareDriveMaskAtom, BigSpareDriveMapAtom>;
