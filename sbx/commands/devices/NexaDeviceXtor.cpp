// The extractors' walks over EISA slots, PCI enumeration indexes and the
// targets behind a host controller, and their match tests.
#include "commands/devices/NexaDeviceXtor.h"

#include <cstring>

namespace {

// Process-wide by design: one blank context for every living extractor, made
// by the first one built with a call table and freed with the last one.
struct ExtractorBlankContext {
    // Stays null as long as no living extractor has been built with a call table.
    std::unique_ptr<NexaContext> blank;
    // Counts every extractor, including copies and null extractors without a table.
    unsigned users = 0;
};
ExtractorBlankContext g_extractorBlankContext;

// Offsets of the two remote-device layouts (see NexaCallTable.h).
inline constexpr size_t kFibreTypeOffset = offsetof(ControllerContext, device) + 4;
// Both layouts hold a type byte, eight vendor bytes and then the product. The fibre one starts
// four bytes later: 4, 5 and 13 against 0, 1 and 9.
inline constexpr size_t kFibreVendorOffset = offsetof(ControllerContext, device) + 5;
inline constexpr size_t kFibreProductOffset = offsetof(ControllerContext, device) + 13;
inline constexpr size_t kScsiTypeOffset = offsetof(ControllerContext, device);
inline constexpr size_t kScsiVendorOffset = offsetof(ControllerContext, device) + 1;
inline constexpr size_t kScsiProductOffset = offsetof(ControllerContext, device) + 9;

const char* At(const ControllerContext& context, size_t offset) {
    return reinterpret_cast<const char*>(&context) + offset;
}

bool TypeMatches(const DeviceMatchRecord& record, uint8_t type) {
    return record.scsiType == kMatchAnyType || record.scsiType == type;
}

// The lengths bound the comparison, so the context's text needs no terminator. Case and padding
// blanks count.
bool InquiryMatches(const DeviceMatchRecord& record, const ControllerContext& context, size_t typeOffset,
                    size_t vendorOffset, size_t productOffset) {
    return TypeMatches(record, static_cast<uint8_t>(*At(context, typeOffset))) &&
           std::strncmp(record.inquiryVendor, At(context, vendorOffset), kInquiryVendorLength) == 0 &&
           std::strncmp(record.inquiryProduct, At(context, productOffset), kInquiryProductLength) == 0;
}

bool IsWildcard(const DeviceMatchRecord& record) {
    // Leaves out the terminator, so only the start of each field has to equal the wildcard text.
    const size_t length = sizeof kInquiryWildcard - 1;
    return std::strncmp(record.inquiryVendor, kInquiryWildcard, length) == 0 &&
           std::strncmp(record.inquiryProduct, kInquiryWildcard, length) == 0;
}

}  // namespace

NexaDeviceXtor::NexaDeviceXtor(NEXA_HANDLE host, const DeviceMatchRecord* records, uint8_t recordCount,
                               const NexaSlotFunction* table)
    : host_(host), records_(records), recordCount_(recordCount), table_(table) {
    Attach();
}

NexaDeviceXtor::NexaDeviceXtor(const NexaDeviceXtor& other)
    : host_(other.host_), records_(other.records_), recordCount_(other.recordCount_), table_(other.table_) {
    // The destructor lowers the user count for copies too, so a copy has to be counted or the
    // blank context would be freed while extractors remain.
    Attach();
}

void NexaDeviceXtor::Attach() {
    ++g_extractorBlankContext.users;
    // A later extractor reuses the existing blank context, even if its own table is a different
    // one.
    if (!g_extractorBlankContext.blank && table_ != nullptr)
        g_extractorBlankContext.blank = std::make_unique<NexaContext>(table_);
}

NexaDeviceXtor::~NexaDeviceXtor() {
    if (--g_extractorBlankContext.users == 0) g_extractorBlankContext.blank.reset();
}

const NexaContext* NexaDeviceXtor::SharedBlankContext() { return g_extractorBlankContext.blank.get(); }

void NexaDeviceXtor::Blank(NexaContext& context) const {
    // Overwrites the whole context, so nothing from an earlier slot, position or target is left in
    // it. The other branch serves an extractor without a table while no blank context exists.
    if (g_extractorBlankContext.blank)
        context = *g_extractorBlankContext.blank;
    else
        context = NexaContext(table_);
}

namespace {

std::unique_ptr<NexaDeviceXtor> CloneOf(const std::unique_ptr<NexaDeviceXtor>& xtor) {
    // An empty owner is copied as a null extractor, so the copy always has something to call Next
    // on.
    return xtor ? xtor->Clone() : std::make_unique<NexaNullDeviceXtor>();
}

}  // namespace

NexaXtorOwner::NexaXtorOwner(const NexaXtorOwner& other) : xtor_(CloneOf(other.xtor_)) {}

NexaXtorOwner& NexaXtorOwner::operator=(const NexaXtorOwner& other) {
    // The clone is made before the old extractor is released, and assigning an owner to itself
    // keeps the extractor it has.
    if (this != &other) xtor_ = CloneOf(other.xtor_);
    return *this;
}

NexaNullDeviceXtor::NexaNullDeviceXtor() : NexaDeviceXtor(0, nullptr, 0, nullptr) {}

bool NexaNullDeviceXtor::Next(NexaContext&, uint8_t&) { return false; }

std::unique_ptr<NexaDeviceXtor> NexaNullDeviceXtor::Clone() const {
    return std::make_unique<NexaNullDeviceXtor>(*this);
}

bool NexaEisaDeviceXtor::Next(NexaContext& context, uint8_t& recordIndex) {
    while (slot_ <= kLastEisaSlot) {
        Blank(context);
        ControllerContext& record = context.Record();
        // The slot moves on before the call, so an empty slot, an unknown board and a match all
        // leave the next call to start at the following slot.
        const uint32_t slot = slot_++;
        if (CallSlot<PFN_GetEisaId>(table_, kSlotGetEisaId, host_, &record, slot) == 0) continue;
        const int32_t boardId = static_cast<int32_t>(record.device.eisa.dwBoardId);
        // The first row with the board's id wins. As the slot has already moved on, a second row
        // with the same id does not yield the board again.
        for (uint8_t i = 0; i < recordCount_; ++i) {
            if (records_[i].boardId != boardId) continue;
            CallSlot<PFN_SetupContext>(table_, kSlotSetupContext, host_, &record, kSetupEisaDevice);
            recordIndex = i;
            return true;
        }
    }
    return false;
}

std::unique_ptr<NexaDeviceXtor> NexaEisaDeviceXtor::Clone() const {
    return std::make_unique<NexaEisaDeviceXtor>(*this);
}

// Accepts exact ids, a subsystem alone, vendor and device alone, or a class alone. The class value
// is not compared here, because Next passes it to the library's search. If only one of vendor and
// device is open, its marker is compared like an ordinary id.
bool NexaPciDeviceXtor::Matches(const DeviceMatchRecord& record, const ControllerContext& context) {
    const ControllerPciArea& pci = context.device.pci;
    const bool anyVendorAndDevice = record.pciVendor == kMatchAnyPciId && record.pciDevice == kMatchAnyPciId;
    const bool anySubsystem = record.pciSubsystem == kMatchAnyId;
    // The ids are bit patterns: compare them unsigned.
    const bool vendorAndDevice = static_cast<uint16_t>(record.pciVendor) == pci.wVendorId &&
                                 static_cast<uint16_t>(record.pciDevice) == pci.wDeviceId;
    const bool subsystem = static_cast<uint32_t>(record.pciSubsystem) == pci.dwSubsystemId;
    return (vendorAndDevice && subsystem) || (anyVendorAndDevice && subsystem) || (vendorAndDevice && anySubsystem) ||
           (record.pciClass != kMatchAnyId && anyVendorAndDevice && anySubsystem);
}

bool NexaPciDeviceXtor::Next(NexaContext& context, uint8_t& recordIndex) {
    // Each row searches from position 0 again, so a controller that fits two rows is returned once
    // for each of them.
    for (; recordPosition_ < recordCount_; ++recordPosition_, pciPosition_ = 0) {
        const DeviceMatchRecord& row = records_[recordPosition_];
        // Rows meant for other kinds of device leave the class open and cost no library call here.
        if (row.pciClass == kMatchAnyId) continue;
        // The position goes on after a match, so the next call finds the next
        // controller of the same row.
        while (pciPosition_ <= kLastPciPosition) {
            Blank(context);
            ControllerContext& record = context.Record();
            const uint8_t position = pciPosition_++;
            // A zero answer ends the search for this row only, and the outer loop goes on with the
            // next one. A controller that fails the match just moves the search to the next
            // position.
            if (CallSlot<PFN_FindPciIdX>(table_, kSlotFindPciIdX, host_, &record, position,
                                         static_cast<uint32_t>(row.pciClass),
                                         static_cast<uint32_t>(row.pciSubsystem)) == 0)
                break;
            if (!Matches(row, record)) continue;
            CallSlot<PFN_SetupContext>(table_, kSlotSetupContext, host_, &record, kSetupPciDevice);
            recordIndex = recordPosition_;
            return true;
        }
    }
    return false;
}

std::unique_ptr<NexaDeviceXtor> NexaPciDeviceXtor::Clone() const { return std::make_unique<NexaPciDeviceXtor>(*this); }

NexaFcDeviceXtor::NexaFcDeviceXtor(NEXA_HANDLE host, const DeviceMatchRecord* records, uint8_t recordCount,
                                   const NexaSlotFunction* table, NEXA_HANDLE hostController)
    : NexaDeviceXtor(host, records, recordCount, table), hostController_(hostController) {}

bool NexaFcDeviceXtor::Matches(const DeviceMatchRecord& record, const ControllerContext& context) {
    // The inquiry text is tried at the fibre offsets and, at the end, at the SCSI ones, whatever
    // the interface type says.
    if (InquiryMatches(record, context, kFibreTypeOffset, kFibreVendorOffset, kFibreProductOffset)) return true;
    // A wildcard row tests only the type, read where the context's own layout keeps it.
    const size_t typeOffset = context.dwInterfaceType == kNexaInterfaceCiss ? kScsiTypeOffset : kFibreTypeOffset;
    if (IsWildcard(record) && TypeMatches(record, static_cast<uint8_t>(*At(context, typeOffset)))) return true;
    return InquiryMatches(record, context, kScsiTypeOffset, kScsiVendorOffset, kScsiProductOffset);
}

bool NexaFcDeviceXtor::Next(NexaContext& context, uint8_t& recordIndex) {
    while (moreTargets_) {
        Blank(context);
        ControllerContext& record = context.Record();
        const uint8_t position = targetPosition_;
        // The answer is kept in the member, so after the first failure later calls return false
        // without asking the library again.
        moreTargets_ = CallSlot<PFN_GetTarget>(table_, kSlotGetTarget, host_, hostController_, &record, position) != 0;
        if (!moreTargets_) break;
        // The target at the last position is still offered to the rows below; clearing the flag
        // ends the walk after it and keeps the position from running past its limit.
        if (position == kLastTargetPosition)
            moreTargets_ = false;
        else
            ++targetPosition_;
        for (uint8_t i = 0; i < recordCount_; ++i) {
            if (!Matches(records_[i], record)) continue;
            // A nonzero handle marks a device the library has already registered, whose context
            // must not be set up again.
            if (record.hController == 0)
                CallSlot<PFN_SetupContext>(
                    table_, kSlotSetupContext, host_, &record,
                    record.dwInterfaceType == kNexaInterfaceCiss ? kSetupHostArrayDevice : kSetupFibreTarget);
            // The first matching row wins, and since the position has already moved on, a target
            // is returned at most once.
            recordIndex = i;
            return true;
        }
    }
    return false;
}

// The copy takes the position and the end flag with it, so it continues from the same target
// independently.
std::unique_ptr<NexaDeviceXtor> NexaFcDeviceXtor::Clone() const { return std::make_unique<NexaFcDeviceXtor>(*this); }
