/*
 * Turns raw fields of drive answers into geometry, transfer class, width and enclosure position,
 * and fills or edits two blocks: a partition table and a set of monitoring flags. The rules keep
 * no state between calls; only the enclosure lookup reads fields itself, through the cache it is
 * given, and the box it finds addresses its last read. The partition table needs heads and sectors
 * first, such as the translation rule yields. The template lines at the end make the compiler
 * build the atoms here, whether or not anything else uses them.
 */
#include "atoms/PhysicalDriveFields.h"

#include <cstring>

#include "nexa/MakerInquiryIds.h"

std::optional<DriveTranslation> DriveTranslationOf(uint32_t blocks, uint16_t blockSize) {
    // Without this test the division below would be by zero.
    if (blockSize == 0) return std::nullopt;
    // The limit is counted in blocks because blocks times blockSize can pass 32 bits. With
    // 512-byte blocks it is 2097152: exactly that many gives 64 and 32, one more gives 255 and 63.
    const uint32_t blocksPerGiB = (uint32_t{1} << 30) / blockSize;
    if (blocks > blocksPerGiB) return DriveTranslation{255, 63};
    return DriveTranslation{64, 32};
}

bool IsMakerDriveModel(const STRING& model) {
    // The length is tested first so that memcmp does not read past a short model text.
    return model.GetLength() >= int(maker::kVendorIdLength) &&
           std::memcmp(model.GetBuffer(), maker::kVendorId, maker::kVendorIdLength) == 0;
}

int TransferClassOf(unsigned char flags, unsigned char flags2) {
    // The tests run from the highest class down and the first set bit wins: flags 0xC8 with flags2
    // 0 gives 3, though bits 6 and 3 are set too.
    if (flags2 & 0x08) return 5;
    if (flags2 & 0x01) return 4;
    if (flags & 0x80) return 3;
    if (flags & 0x40) return 2;
    if (flags & 0x08) return 1;  // bit 6 is clear here
    return 0;
}

const char* TransferClassWord(int transferClass) {
    static const char* const kWords[] = {"NORMAL", "FAST_SCSI", "ULTRA_SCSI", "ULTRA2_SCSI", "ULTRA3_SCSI"};
    // Both ends are checked before indexing, so -1 and 5 alike give null, which callers must
    // expect.
    return transferClass >= 0 && transferClass < 5 ? kWords[transferClass] : nullptr;
}

int WideCapabilityOf(unsigned char inquiryBits) { return (inquiryBits & 0x60) != 0 ? 1 : 0; }

int WideFlagOf(unsigned char flags) { return (flags >> 2) & 1; }

const char* WideWord(int wide) { return wide ? "WIDE" : "NARROW"; }

EnclosurePosition EnclosurePositionOf(uint8_t bus, uint8_t target, bool familyReportsPositions, QCache* cache) {
    EnclosurePosition position{};
    position.box = DriveBoxAtom(bus, target, cache).Value();
    position.bay = DriveBayAtom(bus, target, cache).Value();
    position.known = false;
    // The box is a key of this read, so it must be known first, and the && order keeps 255 from
    // being used as one. Box and bay are filled in even when known stays false.
    if (familyReportsPositions && position.box != kNoEnclosure &&
        BusReportsBaysAtom(bus, position.box, cache).Value() != 0)
        position.known = position.bay != kNoEnclosure;
    return position;
}

bool IsUnmonitoredAttribute(int attribute) {
    switch (attribute) {
        case 15:
        case 19:
        case 21:
        case 22:
        case 23:
        case 24:
        case 26:
        case 27:
        case 28:
        case 29:
        case 30:
        case 31:
        case 33:
        case 34:
        case 35:
        case 36:
        case 37:
        case 38:
        case 39:
        case 40:
        case 41: return true;
        // Between 15 and 41 this leaves 16, 17, 18, 20, 25 and 32 monitored.
        default: return false;
    }
}

void UpdateMnPParameters(STRUCT& block) {
    constexpr int kUpdatedAttributes = 42;
    // The second test stops at the end of a block shorter than 84 bytes; the last byte touched is
    // 83.
    for (int i = 0; i < kUpdatedAttributes && 2 * i + 1 < block.GetLength(); ++i) {
        unsigned char& flags = *block[static_cast<unsigned short>(2 * i + 1)];
        // Bit 5 is cleared for both kinds: 0x21 becomes 0x81 for attribute 0, and 0xA1 becomes
        // 0x01 for attribute 15.
        flags &= static_cast<unsigned char>(~0x20);
        if (IsUnmonitoredAttribute(i))
            flags &= static_cast<unsigned char>(~0x80);
        else
            flags |= 0x80;
    }
}

namespace {

void PutLittleEndian32(unsigned char* at, uint32_t value) {
    // Shifting gives the same byte order on every host: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

STRUCT ReservedAreaPartitionTable(uint32_t reservedBlocks, uint8_t heads, uint16_t sectors) {
    STRUCT table(64);
    if (reservedBlocks == 0 || heads == 0 || sectors == 0) return table;
    // Whole cylinders over the area, counted in 64 bits: a 32-bit sum wraps
    // for counts near the top and gives a table that misses the area.
    const uint64_t tracks = (uint64_t(reservedBlocks) + sectors - 1u) / sectors;
    const uint64_t cylinders = (tracks + heads - 1u) / heads;
    // The first track is left out because the entry starts at head 1. For 5000 reserved blocks, 64
    // heads and 32 sectors: 157 tracks, 3 cylinders, 6144 - 32 = 6112 blocks.
    const uint64_t blocks = uint64_t(sectors) * cylinders * heads - sectors;
    if (blocks > UINT32_MAX) return table;  // the entry's 32-bit size cannot hold it
    const auto last = static_cast<uint32_t>(cylinders - 1u);
    unsigned char* entry = table.GetData();
    entry[0] = 0;     // boot indicator
    entry[1] = 1;     // start head
    entry[2] = 1;     // start sector
    entry[3] = 0;     // start cylinder
    entry[4] = 0x12;  // type
    entry[5] = static_cast<unsigned char>(heads - 1);
    // Bits 8 and 9 of the last cylinder share this byte with the sector: last 0x2A5 with 63
    // sectors gives 0xBF here and 0xA5 in the next byte.
    entry[6] = static_cast<unsigned char>(((last >> 2) & 0xC0) | (sectors & 0x3F));
    entry[7] = static_cast<unsigned char>(last & 0xFF);
    // The start block, counted from 0, is one track in, which matches the start head above.
    PutLittleEndian32(entry + 8, sectors);
    PutLittleEndian32(entry + 12, static_cast<uint32_t>(blocks));
    return table;
}

// Every atom of these commands, built once so that each field's bounds are checked.
template class QPhysicalDriveDataAtom<unsigned short, QCmdIdPhysicalDrive, 2>;
template class QPhysicalDriveDataAtom<unsigned long, QCmdIdPhysicalDrive, 4>;
template class QPhysicalDriveDataAtom<unsigned long, QCmdIdPhysicalDrive, 8>;
template class QPhysicalDriveStringDataAtom<STRING, 40, QCmdIdPhysicalDrive, 12>;
template class QPhysicalDriveStringDataAtom<STRING, 8, QCmdIdPhysicalDrive, 92>;
template class QPhysicalDriveDataAtom<unsigned char, QCmdIdPhysicalDrive, 100>;
template class QPhysicalDriveDataAtom<unsigned char, QCmdIdPhysicalDrive, 101>;
template class QPhysicalDriveDataAtom<unsigned char, QCmdIdPhysicalDrive, 103>;
template class QCachedBitfieldDataAtom<unsigned char, QCmdIdPhysicalDrive, 103, 2, 1>;
template class QPhysicalDriveBitfieldDataAtom<unsigned char, QCmdIdPhysicalDrive, 103, 2, 1>;
template class QCachedNumericDataAtom<unsigned char, QCmdIdPhysicalDrive, 106>;
template class QCachedBitfieldDataAtom<unsigned char, QCmdIdPhysicalDrive, 106, 0, 1>;
template class QCachedBitfieldDataAtom<unsigned char, QCmdIdPhysicalDrive, 106, 3, 1>;
template class QCachedBitfieldDataAtom<unsigned char, QCmdIdPhysicalDrive, 106, 5, 1>;
template class QPhysicalDriveBitfieldDataAtom<unsigned char, QCmdIdPhysicalDrive, 106, 0, 1>;
template class QPhysicalDriveBitfieldDataAtom<unsigned char, QCmdIdPhysicalDrive, 106, 3, 1>;
template class QPhysicalDriveBitfieldDataAtom<unsigned char, QCmdIdPhysicalDrive, 106, 5, 1>;
template class QPhysicalDriveDataAtom<unsigned char, QCmdIdPhysicalDrive, 114>;
template class QPhysicalDriveDataAtom<unsigned char, QCmdIdPhysicalDrive, 115>;
template class QCachedStructureDataAtom<STRUCT, 8, QCmdScsiInquiry, 8>;
template class QCachedStructureDataAtom<STRUCT, 16, QCmdScsiInquiry, 16>;
template class QPhysicalDriveDataAtom<unsigned char, QCmdPassThroughSpecialInquiry, 0>;
template class QPhysicalDriveStringDataAtom<STRING, 8, QCmdPassThroughSpecialInquiry, 25>;
// These text fields adjoin (25 + 8 = 33, 33 + 16 = 49), so widening one runs into the next.
template class QPhysicalDriveStringDataAtom<STRING, 16, QCmdPassThroughSpecialInquiry, 33>;
template class QPhysicalDriveStringDataAtom<STRING, 64, QCmdPassThroughSpecialInquiry, 49>;
template class QPhysicalDriveDataAtom<unsigned short, QCmdPassThroughSpecialInquiry, 116>;
template class QCachedNumericDataAtom<unsigned long, QCmdBlinkDriveTrayLEDs, 0>;
template class QCachedStructureDataAtom<STRUCT, 256, QCmdBlinkDriveTrayLEDs, 8>;
template class QCachedStructureDataAtom<STRUCT, 64, QCmdPhysDrvMBR, 446>;
template class QPhysicalDriveStructureDataAtom<STRUCT, 64, QCmdPhysDrvMBR, 446>;
template class QCachedNumericDataAtom<unsigned char, QCmdSenseBusParameters, 265>;
template class QCachedBitfieldDataAtom<unsigned char, QCmdSenseBusParameters, 265, 2, 1>;
template class QBusBitfieldDataAtom<unsigned char, QCmdSenseBusParameters, 265, 2, 1>;
template class QCachedStructureDataAtom<STRUCT, 128, QCmdMnPParameters, 0>;
template class QPhysicalDriveStructureDataAtom<STRUCT, 128, QCmdMnPParameters, 0>;
