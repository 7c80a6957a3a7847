// The blocks the program writes to a physical drive on its own.
#include "commands/drive/BootBlocks.h"

#include <cstring>

namespace {

constexpr char kFactoryNotice[] = "This drive was prepared for use in a disk array by the configuration tool";
static_assert(sizeof kFactoryNotice - 1 == kFactoryNoticeLength);

// Real-mode code loaded at 0000:7C00: moves itself to 0000:0600, finds the
// single active partition entry, loads that partition's first sector to
// 0000:7C00 (five tries), checks its 55 AA signature and jumps to it;
// otherwise prints the message for the failure (at 0600 + 139, 163 or 194)
// through the video BIOS and halts.
constexpr unsigned char kMbrCode[] = {
    0xfa, 0x31, 0xc0, 0x8e, 0xd0, 0xbc, 0x00, 0x7c, 0x8e, 0xc0, 0x8e, 0xd8, 0xbe, 0x00, 0x7c, 0xbf, 0x00,
    0x06, 0xb9, 0x00, 0x01, 0xfc, 0xf3, 0xa5, 0xea, 0x1d, 0x06, 0x00, 0x00, 0xfb, 0xbe, 0xbe, 0x07, 0xb9,
    0x04, 0x00, 0x31, 0xdb, 0x80, 0x3c, 0x80, 0x75, 0x08, 0x85, 0xdb, 0x75, 0x44, 0x89, 0xf3, 0xeb, 0x05,
    0x80, 0x3c, 0x00, 0x75, 0x3b, 0x83, 0xc6, 0x10, 0xe2, 0xe9, 0x85, 0xdb, 0x74, 0x32, 0x89, 0xde, 0xbf,
    0x05, 0x00, 0x8b, 0x14, 0x8b, 0x4c, 0x02, 0xbb, 0x00, 0x7c, 0xb8, 0x01, 0x02, 0xcd, 0x13, 0x73, 0x0c,
    0x31, 0xc0, 0xcd, 0x13, 0x4f, 0x75, 0xea, 0xbe, 0xa3, 0x06, 0xeb, 0x15, 0x81, 0x3e, 0xfe, 0x7d, 0x55,
    0xaa, 0x75, 0x05, 0xea, 0x00, 0x7c, 0x00, 0x00, 0xbe, 0xc2, 0x06, 0xeb, 0x03, 0xbe, 0x8b, 0x06, 0xac,
    0x84, 0xc0, 0x74, 0x09, 0xb4, 0x0e, 0xbb, 0x07, 0x00, 0xcd, 0x10, 0xeb, 0xf2, 0xfa, 0xf4, 0xeb, 0xfc,
};
static_assert(sizeof kMbrCode <= kMbrInvalidTableMessage);

constexpr char kMbrInvalidTable[] = "Invalid partition table";
constexpr char kMbrLoadError[] = "Error loading operating system";
constexpr char kMbrMissingSystem[] = "Missing operating system";

// Real-mode code loaded at 0000:7C00: prints the text at 7C00 + 37 through
// the video BIOS, waits for a key and restarts the bootstrap (INT 19h).
constexpr unsigned char kBootRecordCode[] = {
    0x31, 0xc0, 0x8e, 0xd8, 0xfc, 0xbe, 0x25, 0x7c, 0xac, 0x84, 0xc0, 0x74, 0x09, 0xb4,
    0x0e, 0xbb, 0x07, 0x00, 0xcd, 0x10, 0xeb, 0xf2, 0x30, 0xe4, 0xcd, 0x16, 0xcd, 0x19,
};
static_assert(sizeof kBootRecordCode <= kBootRecordMessage);

constexpr char kBootRecordText[] =
    "\r\nThe EISA Configuration Utility is not installed on the fixed disk.\r\n\r\n"
    "Insert SYSTEM CONFIGURATION DISKETTE in Drive A:\r\n"
    "and press any key to continue\r\n";
static_assert(kBootRecordMessage + sizeof kBootRecordText - 1 == 190);

constexpr char kBootRecordMarkerText[] = "MAPP";
constexpr unsigned char kBootSignature[] = {0x55, 0xAA};

void Place(QBasicBuffer& block, int offset, const void* bytes, std::size_t length) {
    std::memcpy(block.GetData() + offset, bytes, length);
}

}  // namespace

QBasicBuffer MakeFactoryInitBlock() {
    QBasicBuffer block = ZeroBlock(kFactoryInitLength);
    std::memset(block.GetData(), ' ', kFactoryNoticeFieldLength);
    Place(block, 0, kFactoryNotice, kFactoryNoticeLength);
    return block;
}

QBasicBuffer MakeMasterBootRecord() {
    QBasicBuffer block = ZeroBlock(kSectorLength);
    Place(block, 0, kMbrCode, sizeof kMbrCode);
    Place(block, kMbrInvalidTableMessage, kMbrInvalidTable, sizeof kMbrInvalidTable);
    Place(block, kMbrLoadErrorMessage, kMbrLoadError, sizeof kMbrLoadError);
    Place(block, kMbrMissingSystemMessage, kMbrMissingSystem, sizeof kMbrMissingSystem);
    Place(block, kSignatureOffset, kBootSignature, sizeof kBootSignature);
    return block;
}

QBasicBuffer MakeBootRecord() {
    QBasicBuffer block = ZeroBlock(kSectorLength);
    Place(block, 0, kBootRecordCode, sizeof kBootRecordCode);
    Place(block, kBootRecordMessage, kBootRecordText, sizeof kBootRecordText);
    Place(block, kBootRecordMarker, kBootRecordMarkerText, 4);
    Place(block, kSignatureOffset, kBootSignature, sizeof kBootSignature);
    return block;
}
