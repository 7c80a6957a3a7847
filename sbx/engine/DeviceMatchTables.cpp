// The rows of the device-match tables, set by a static initialiser: each row
// is cleared, then its fields are set.
#include "engine/DeviceMatchTables.h"

#include <cstring>

#include "nexa/MakerInquiryIds.h"

// Holds the rows that decide which creator a discovered device is offered to. The wanted values
// stand in constant arrays below, and one static initialiser copies them into these three tables
// through FillTable and Fill. The tables themselves stay writable because TableCreators sets and
// empties their creator slots around each walk. Row order is shared with the creator arrays, so a
// row's position decides the class built for it. Static initialisers in other source files must
// not rely on the rows being filled yet.
DeviceMatchRecord LocalControllerTable[kLocalControllerRows];
DeviceMatchRecord HostAdapterTable[kHostAdapterRows];
DeviceMatchRecord RemoteDeviceTable[kRemoteDeviceRows];

namespace {

// The constant part of a DeviceMatchRecord; the creator slot is left out because it changes at run
// time.
struct Row {
    int32_t boardId;
    int32_t pciClass;
    int16_t pciVendor;
    int16_t pciDevice;
    int32_t pciSubsystem;
    uint8_t scsiType;
    // A text that is not null must have at least kInquiryVendorLength characters, blanks included,
    // because Fill copies that many bytes. The same holds for the product and its length.
    const char* inquiryVendor;   // null: zero bytes
    const char* inquiryProduct;  // null: zero bytes
};

// Two wildcards are needed because the PCI vendor and device fields are 16 bits wide and the other
// ids 32.
constexpr int32_t kAny = kMatchAnyId;
constexpr int16_t kAnyId = kMatchAnyPciId;
// The subsystem value of the remote rows, stored though remote matching ignores it.
constexpr int32_t kRemoteBoard = 0x0E114030;

// Rows 0 and 1 hold the same number in different columns: as a board id it matches an EISA board,
// as a subsystem a PCI device. A new row needs a higher count in the header and a creator at the
// same position.
constexpr Row kLocalRows[kLocalControllerRows] = {
    {0x0E114030, kAny, kAnyId, kAnyId, kAny, 0, nullptr, nullptr},
    {kAny, kPciClassOtherMassStorage, kAnyId, kAnyId, 0x0E114030, 0, nullptr, nullptr},
    {kAny, kPciClassOtherMassStorage, kAnyId, kAnyId, 0x0E114033, 0, nullptr, nullptr},
    {kAny, kPciClassOtherMassStorage, kAnyId, kAnyId, 0x0E114031, 0, nullptr, nullptr},
    {kAny, kPciClassOtherMassStorage, kAnyId, kAnyId, 0x0E114032, 0, nullptr, nullptr},
    {kAny, kPciClassOtherMassStorage, kAnyId, kAnyId, 0x0E114034, 0, nullptr, nullptr},
    {kAny, kPciClassRaid, kAnyId, kAnyId, 0x0E114040, 0, nullptr, nullptr},
    {kAny, kPciClassRaid, kAnyId, kAnyId, 0x0E114050, 0, nullptr, nullptr},
    {kAny, kPciClassRaid, kAnyId, kAnyId, 0x0E114051, 0, nullptr, nullptr},
    {kAny, kPciClassRaid, kAnyId, kAnyId, 0x0E114058, 0, nullptr, nullptr},
    {kAny, kPciClassRaid, kAnyId, kAnyId, 0x0E114070, 0, nullptr, nullptr},
    {kAny, kPciClassRaid, kAnyId, kAnyId, 0x0E114080, 0, nullptr, nullptr},
    {kAny, kPciClassRaid, kAnyId, kAnyId, 0x0E114082, 0, nullptr, nullptr},
    {kAny, kPciClassRaid, kAnyId, kAnyId, 0x0E114083, 0, nullptr, nullptr},
    {kAny, kPciClassRaid, kAnyId, kAnyId, 0x0E11409A, 0, nullptr, nullptr},
    {kAny, kPciClassRaid, kAnyId, kAnyId, 0x0E11409B, 0, nullptr, nullptr},
};

// Rows 5 to 9 repeat the subsystems of local rows 11 to 15, so one such controller is found by
// both walks: 0x0E114080 is local row 11 and adapter row 5. The casts are needed because
// 0xF0950E11 does not fit a signed 32-bit value, and braces refuse the narrowing.
constexpr Row kAdapterRows[kHostAdapterRows] = {
    {0x0E117200, kAny, kAnyId, kAnyId, kAny, 0, nullptr, nullptr},
    {kAny, kPciClassOtherNetwork, kAnyId, kAnyId, 0x0E11A0EC, 0, nullptr, nullptr},
    {kAny, kPciClassFibreChannel, kAnyId, kAnyId, 0x0E11A0FC, 0, nullptr, nullptr},
    {kAny, kPciClassFibreChannel, kAnyId, kAnyId, int32_t(0xF0950E11), 0, nullptr, nullptr},
    {kAny, kPciClassFibreChannel, kAnyId, kAnyId, int32_t(0xF09510DF), 0, nullptr, nullptr},
    {kAny, kPciClassRaid, kAnyId, kAnyId, 0x0E114080, kCissHostAdapterType, nullptr, nullptr},
    {kAny, kPciClassRaid, kAnyId, kAnyId, 0x0E114082, kCissHostAdapterType, nullptr, nullptr},
    {kAny, kPciClassRaid, kAnyId, kAnyId, 0x0E114083, kCissHostAdapterType, nullptr, nullptr},
    {kAny, kPciClassRaid, kAnyId, kAnyId, 0x0E11409A, kCissHostAdapterType, nullptr, nullptr},
    {kAny, kPciClassRaid, kAnyId, kAnyId, 0x0E11409B, kCissHostAdapterType, nullptr, nullptr},
    {kAny, kPciClassFibreChannel, kAnyId, kAnyId, kAny, 0, nullptr, nullptr},
};

// The external controllers differ just in their product text, so the rest is fixed here.
constexpr Row RemoteRow(const char* product) {
    return {kRemoteBoard, kPciClassOtherMassStorage, kAnyId,           kAnyId,
            kRemoteBoard, kArrayControllerType,      maker::kVendorId, product};
}

// The switch row is written out because it takes any peripheral type and has a vendor text of its
// own, in mixed case.
constexpr Row kRemoteRows[kRemoteDeviceRows] = {
    RemoteRow(maker::kProductArrayController),
    RemoteRow(maker::kProductQbx7700),
    RemoteRow(maker::kProductDiskTower6200),
    {kAny, kAny, kAnyId, kAnyId, kAny, kMatchAnyType, kSwitchVendorId, kSwitchProductId},
    RemoteRow(maker::kProductVantraKm),
    RemoteRow(maker::kProductVtK3300),
    RemoteRow(kProductVtCluster3300),
    RemoteRow(maker::kProductDiskTower6200S),
};

void Fill(DeviceMatchRecord& record, const Row& row) {
    // Clearing first leaves the texts of null entries as zero bytes and keeps a zero after a
    // copied product text, which the copy itself does not write.
    std::memset(&record, 0, sizeof record);
    record.boardId = row.boardId;
    record.pciClass = row.pciClass;
    record.pciVendor = row.pciVendor;
    record.pciDevice = row.pciDevice;
    record.pciSubsystem = row.pciSubsystem;
    record.scsiType = row.scsiType;
    if (row.inquiryVendor != nullptr) std::memcpy(record.inquiryVendor, row.inquiryVendor, kInquiryVendorLength);
    if (row.inquiryProduct != nullptr) std::memcpy(record.inquiryProduct, row.inquiryProduct, kInquiryProductLength);
    record.creator = nullptr;
}

// N is deduced from both arguments, so a table and a row array of different sizes do not compile.
template <size_t N>
void FillTable(DeviceMatchRecord (&table)[N], const Row (&rows)[N]) {
    for (size_t i = 0; i < N; ++i) Fill(table[i], rows[i]);
}

// The value is of no interest; the constant exists so that its initialiser runs the three fills at
// start-up.
const bool kTablesFilled = [] {
    FillTable(LocalControllerTable, kLocalRows);
    FillTable(HostAdapterTable, kAdapterRows);
    FillTable(RemoteDeviceTable, kRemoteRows);
    return true;
}();

}  // namespace
