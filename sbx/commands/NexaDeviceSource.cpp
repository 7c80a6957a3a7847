// Enumeration of local controllers and remote devices through the library.
#include "commands/NexaDeviceSource.h"

#include <cstring>

namespace {

// Finds devices by calling the library through the slots of a call table and comparing what it
// reports with the match records. An iterator owns the current context and has an extractor fill
// it: the local one tries EISA slots and then PCI, the remote ones walk the targets behind one
// host controller. A failed extraction frees the context, which marks the end. Dereferencing
// registers a context that has no handle yet and pairs the handle with the creator of the matched
// record. A missing table or slot counts as nothing found. The walk over inactive devices stands
// apart and uses no records.
constexpr int kSetupEisa = 1;
constexpr int kSetupPci = 2;
constexpr int kSetupFibreTarget = 4;
constexpr int kSetupScsiDevice = 6;
constexpr uint32_t kLastEisaSlot = 15;
// The PCI position is a byte. Stopping at 254 lets it reach 255 and end the loop; with a limit of
// 255 it would wrap to 0 and never pass the bound.
constexpr unsigned kLastPciPosition = 254;
constexpr unsigned kTargetPositions = 256;  // the position is a byte: the walk ends there
constexpr int kAnyTextLength = 4;

// Fn must be the true signature of the slot, as the cast hides a mismatch from the compiler.
// Callers have to test the result for null.
template <class Fn>
Fn SlotOf(const NexaSlotFunction* table, NexaSlot slot) {
    return table && table[slot] ? reinterpret_cast<Fn>(table[slot]) : nullptr;
}

// A record text against a field of the context: at most `length` characters.
bool SameText(const char* record, const uint8_t* field, int length) {
    // The bound is needed because a vendor text may fill its array without a terminator. A shorter
    // record text ends in a zero, so it does not match a field padded with blanks.
    return std::strncmp(record, reinterpret_cast<const char*>(field), length) == 0;
}

// Only the record may hold the wildcard: a device that reports 255 does not match a record of type
// 5.
bool TypeMatches(uint8_t recordType, uint8_t deviceType) {
    return recordType == kMatchAnyType || recordType == deviceType;
}

}  // namespace

// Zeroing comes first, so the library pointers start out null and there is nothing to release. The
// table must be kept in the record, because the clone and delete hooks are reached through it.
OwnedControllerContext::OwnedControllerContext(const NexaSlotFunction* table) {
    std::memset(&record_, 0, sizeof record_);
    record_.wSlot = kNexaUnknownSlot;
    record_.lPortAddress = -1;
    record_.dwActive = 1;
    record_.pCallTable = table;
}

// The plain copy shares the library pointers for a moment; ClonePointers then replaces them with
// references of this object's own.
OwnedControllerContext::OwnedControllerContext(const OwnedControllerContext& other) : record_(other.record_) {
    ClonePointers();
}

// The old references go first, while the record still holds their pointers, handle and table.
// Without the self test, assigning an object to itself would release its references and leave
// nothing to clone.
OwnedControllerContext& OwnedControllerContext::operator=(const OwnedControllerContext& other) {
    if (this != &other) {
        ReleasePointers();
        record_ = other.record_;
        ClonePointers();
    }
    return *this;
}

OwnedControllerContext::~OwnedControllerContext() {
    ReleasePointers();
    record_.dwActive = 0;
}

// The interface type decides which reference is live. Without a clone hook the copy gets none,
// because sharing the pointer would have both objects release it.
void OwnedControllerContext::ClonePointers() {
    if (record_.dwInterfaceType == kNexaInterfaceFibreHost && record_.pFcHostContext) {
        auto clone = SlotOf<PFN_pCloneFcHostContext>(Table(), kSlotpCloneFcHostContext);
        record_.pFcHostContext = clone ? clone(record_.hController, record_.pFcHostContext) : nullptr;
    }
    if (record_.dwInterfaceType == kNexaInterfaceFibreArray && record_.device.fibreTarget.dwRootWrapper) {
        auto clone = SlotOf<PFN_pCloneFcRootWrapper>(Table(), kSlotpCloneFcRootWrapper);
        record_.device.fibreTarget.dwRootWrapper =
            clone ? clone(record_.hController, record_.device.fibreTarget.dwRootWrapper) : 0;
    }
}

// Clears each reference even when the delete hook is missing, so a second call finds nothing to
// release.
void OwnedControllerContext::ReleasePointers() {
    if (record_.dwInterfaceType == kNexaInterfaceFibreHost && record_.pFcHostContext) {
        if (auto release = SlotOf<PFN_DeleteFcHostContext>(Table(), kSlotDeleteFcHostContext))
            release(record_.hController, record_.pFcHostContext);
        record_.pFcHostContext = nullptr;
    }
    if (record_.dwInterfaceType == kNexaInterfaceFibreArray && record_.device.fibreTarget.dwRootWrapper) {
        if (auto release = SlotOf<PFN_DeleteFcRootWrapper>(Table(), kSlotDeleteFcRootWrapper))
            release(record_.hController, record_.device.fibreTarget.dwRootWrapper);
        record_.device.fibreTarget.dwRootWrapper = 0;
    }
}

void NexaDeviceXtor::Setup(OwnedControllerContext& context, int kind) const {
    if (auto setup = Slot<PFN_SetupContext>(kSlotSetupContext)) setup(host_, &context.Get(), kind);
}

// The slot number lives on between calls and moves on before the tests, so a match in slot 3 makes
// the next call begin at slot 4. Empty slots and boards without a record are passed over; among
// the records the first match wins.
bool NexaEisaDeviceXtor::Next(OwnedControllerContext& context, uint8_t& record) {
    auto getEisaId = Slot<PFN_GetEisaId>(kSlotGetEisaId);
    while (getEisaId && slot_ <= kLastEisaSlot) {
        // A fresh context for each probe keeps data of the previous slot out of this one.
        Blank(context);
        const uint32_t position = slot_++;
        if (getEisaId(host_, &context.Get(), position) == 0) continue;
        for (uint8_t i = 0; i < count_; ++i) {
            if (records_[i].boardId == int32_t(context.Get().device.eisa.dwBoardId)) {
                Setup(context, kSetupEisa);
                record = i;
                return true;
            }
        }
    }
    return false;
}

bool NexaPciDeviceXtor::Matches(const DeviceMatchRecord& record, const ControllerContext& context) {
    // The ids are cast to the signed type of the record fields, so both sides compare alike:
    // 0x8001 is -32767 in either.
    const int16_t vendor = int16_t(context.device.pci.wVendorId);
    const int16_t device = int16_t(context.device.pci.wDeviceId);
    const int32_t subsystem = int32_t(context.device.pci.dwSubsystemId);
    const bool sameIds = record.pciVendor == vendor && record.pciDevice == device;
    // Both ids must be open to count as a wildcard. A record with a vendor but device -1 does not
    // match device 0x0030 of that vendor.
    const bool anyIds = record.pciVendor == kMatchAny && record.pciDevice == kMatchAny;
    const bool sameSubsystem = record.pciSubsystem == subsystem;
    const bool anySubsystem = record.pciSubsystem == kMatchAny;
    // A record open in ids and subsystem matches only if it names a class; otherwise one that is
    // not for PCI would match every controller. The class itself is not compared here, since Next
    // passes it to the search.
    return (sameIds && sameSubsystem) || (anyIds && sameSubsystem) || (sameIds && anySubsystem) ||
           (record.pciClass != kMatchAny && anyIds && anySubsystem);
}

// Here the records form the outer loop and the positions the inner one, the reverse of the EISA
// walk, because the library searches by the class and subsystem of one record.
bool NexaPciDeviceXtor::Next(OwnedControllerContext& context, uint8_t& record) {
    auto find = Slot<PFN_FindPciIdX>(kSlotFindPciIdX);
    while (find && record_ < count_) {
        const DeviceMatchRecord& candidate = records_[record_];
        if (candidate.pciClass != kMatchAny) {
            while (pci_ <= kLastPciPosition) {
                Blank(context);
                // Zero means that the library has no further controller for this record, so the
                // walk goes on to the next record.
                if (find(host_, &context.Get(), pci_, uint32_t(candidate.pciClass), uint32_t(candidate.pciSubsystem)) ==
                    0)
                    break;
                // Moves on before the match test, so neither a mismatch nor the next call looks at
                // the same position again.
                ++pci_;
                if (Matches(candidate, context.Get())) {
                    Setup(context, kSetupPci);
                    // record_ stays where it is, and the next call looks for more controllers of
                    // the same record.
                    record = record_;
                    return true;
                }
            }
        }
        ++record_;
        // Positions count anew for each record.
        pci_ = 0;
    }
    return false;
}

// The device may be described in the fibre target area or in the SCSI area of the context, so both
// are tried.
bool NexaFcDeviceXtor::Matches(const DeviceMatchRecord& record, const ControllerContext& context) {
    const ControllerFibreTargetArea& fibre = context.device.fibreTarget;
    const ControllerScsiDeviceArea& scsi = context.device.scsi;
    if (TypeMatches(record.scsiType, fibre.bDeviceType) &&
        SameText(record.inquiryVendor, fibre.abVendor, kInquiryVendorLength) &&
        SameText(record.inquiryProduct, fibre.abProduct, kInquiryProductLength))
        return true;
    // Only the first four characters count, and both texts must begin with the wildcard. The type
    // still has to fit, so such a record can be limited to one peripheral type.
    if (std::strncmp(record.inquiryVendor, kMatchAnyText, kAnyTextLength) == 0 &&
        std::strncmp(record.inquiryProduct, kMatchAnyText, kAnyTextLength) == 0 &&
        TypeMatches(record.scsiType, fibre.bDeviceType))
        return true;
    return TypeMatches(record.scsiType, scsi.bDeviceType) &&
           SameText(record.inquiryVendor, scsi.abVendor, kInquiryVendorLength) &&
           SameText(record.inquiryProduct, scsi.abProduct, kInquiryProductLength);
}

// target_ is wider than the byte it is passed as, so it can reach 256 and end the loop. more_
// remembers that the library ran out, so a later call does not ask again.
bool NexaFcDeviceXtor::Next(OwnedControllerContext& context, uint8_t& record) {
    auto getTarget = Slot<PFN_GetTarget>(kSlotGetTarget);
    while (getTarget && more_ && target_ < kTargetPositions) {
        Blank(context);
        const uint8_t position = uint8_t(target_++);
        more_ = getTarget(host_, hostController_, &context.Get(), position) != 0;
        if (!more_) break;
        for (uint8_t i = 0; i < count_; ++i) {
            if (!Matches(records_[i], context.Get())) continue;
            // A context that comes with a handle is already registered and is not set up again.
            if (context.Get().hController == 0)
                Setup(context, context.Get().dwInterfaceType == kNexaInterfaceCiss ? kSetupScsiDevice : kSetupFibreTarget);
            record = i;
            return true;
        }
    }
    return false;
}

// Copies the records, so the caller's array may go away afterwards, but the creators they point to
// must live on. A null or reversed range gives an empty list. The first Advance is left to derived
// constructors, as Extract is still pure virtual here.
NexaDeviceIterator::NexaDeviceIterator(const NexaSlotFunction* table, uint16_t host, const DeviceMatchRecord* first,
                                       const DeviceMatchRecord* end)
    : host_(host),
      recordCount_(uint8_t(first && end > first ? end - first : 0)),
      records_(std::make_shared<const std::vector<DeviceMatchRecord>>(first && end > first ? first : nullptr,
                                                                      first && end > first ? end : nullptr)),
      table_(table) {
    if (table_) current_ = std::make_unique<OwnedControllerContext>(table_);
}

// The copy shares the constant record list but gets its own context. Sharing matters: a cloned
// extractor keeps its raw pointer into that list, and this keeps the list alive.
NexaDeviceIterator::NexaDeviceIterator(const NexaDeviceIterator& other)
    : host_(other.host_), recordCount_(other.recordCount_), records_(other.records_), table_(other.table_),
      current_(other.current_ ? std::make_unique<OwnedControllerContext>(*other.current_) : nullptr),
      matched_(other.matched_) {}

NexaDeviceIterator& NexaDeviceIterator::operator=(const NexaDeviceIterator& other) {
    if (this != &other) {
        host_ = other.host_;
        recordCount_ = other.recordCount_;
        records_ = other.records_;
        table_ = other.table_;
        current_ = other.current_ ? std::make_unique<OwnedControllerContext>(*other.current_) : nullptr;
        matched_ = other.matched_;
    }
    return *this;
}

// Freeing the context marks the end, and further calls then do nothing. On success the same
// context object is refilled, so a pointer from GetContext now shows the new device.
void NexaDeviceIterator::Advance() {
    if (current_ && !Extract(*current_, matched_)) current_.reset();
}

// Has a side effect: a context without a handle is stamped with signature and version and then
// registered. At the end the result is handle 0 without a creator.
NexaFoundDevice NexaDeviceIterator::operator*() {
    if (!current_ || !records_ || matched_ >= records_->size()) return NexaFoundDevice(0, nullptr);
    ControllerContext& context = current_->Get();
    uint16_t handle = context.hController;
    if (handle == 0) {
        context.wSignature = kControllerContextSignature;
        context.wVersion = kControllerContextVersion;
        if (auto registerContext = SlotOf<PFN_RegisterCtlrContext>(table_, kSlotRegisterCtlrContext))
            handle = registerContext(&context);
    }
    const DeviceMatchRecord& record = (*records_)[matched_];
    // This follows registration because the question needs the handle. A device turned down here
    // gives handle 0, but the iterator stays on it and the caller still has to advance.
    if (record.scsiType == kNeedsDaughterBoard) {
        auto daughterBoard = SlotOf<PFN_isCISSFCDaughterBoardInstalled>(table_, kSlotisCISSFCDaughterBoardInstalled);
        if (!daughterBoard || daughterBoard(handle) == 0) return NexaFoundDevice(0, nullptr);
    }
    return NexaFoundDevice(handle, record.creator);
}

// An end iterator still gets an extractor, because copying calls Clone on it without a null test.
NexaLocalDeviceIterator::NexaLocalDeviceIterator() : xtor_(std::make_unique<NexaNullDeviceXtor>()) {}

// The base comes first, as the extractor points into its record list. Advance must wait until the
// extractor exists.
NexaLocalDeviceIterator::NexaLocalDeviceIterator(const NexaSlotFunction* table, uint16_t host,
                                                 const DeviceMatchRecord* first, const DeviceMatchRecord* end)
    : NexaDeviceIterator(table, host, first, end),
      xtor_(std::make_unique<NexaEisaDeviceXtor>(table, host, Records(), RecordCount())) {
    Advance();
}

NexaLocalDeviceIterator::NexaLocalDeviceIterator(const NexaLocalDeviceIterator& other)
    : NexaDeviceIterator(other), pciPhase_(other.pciPhase_), xtor_(other.xtor_->Clone()) {}

// The base takes over the other's record list before the extractor that points into it is cloned.
NexaLocalDeviceIterator& NexaLocalDeviceIterator::operator=(const NexaLocalDeviceIterator& other) {
    if (this != &other) {
        NexaDeviceIterator::operator=(other);
        pciPhase_ = other.pciPhase_;
        xtor_ = other.xtor_->Clone();
    }
    return *this;
}

// When EISA runs out, the PCI extractor replaces it and is asked within the same call, so the
// change does not look like the end. pciPhase_ makes this happen just once.
bool NexaLocalDeviceIterator::Extract(OwnedControllerContext& context, uint8_t& record) {
    const bool found = xtor_->Next(context, record);
    if (found || pciPhase_) return found;
    xtor_ = std::make_unique<NexaPciDeviceXtor>(Table(), Host(), Records(), RecordCount());
    pciPhase_ = true;
    return xtor_->Next(context, record);
}

NexaRemoteDeviceIterator::NexaRemoteDeviceIterator() : xtor_(std::make_unique<NexaNullDeviceXtor>()) {}

NexaRemoteDeviceIterator::NexaRemoteDeviceIterator(const NexaSlotFunction* table, uint16_t host,
                                                   uint16_t hostController, const DeviceMatchRecord* first,
                                                   const DeviceMatchRecord* end)
    : NexaRemoteDeviceIterator(table, host, hostController, first, end, true) {}

// If the library does not accept the host controller, its number is stored as 0 and the null
// extractor makes the walk empty. Derived classes pass false for advance, since a virtual call
// made here would reach this class's Extract and skip their own rule.
NexaRemoteDeviceIterator::NexaRemoteDeviceIterator(const NexaSlotFunction* table, uint16_t host,
                                                   uint16_t hostController, const DeviceMatchRecord* first,
                                                   const DeviceMatchRecord* end, bool advance)
    : NexaDeviceIterator(table, host, first, end) {
    auto makeHost = SlotOf<PFN_MakeHost>(table, kSlotMakeHost);
    hostController_ = makeHost && makeHost(host, hostController) != 0 ? hostController : 0;
    if (hostController_ != 0)
        xtor_ = std::make_unique<NexaFcDeviceXtor>(table, host, Records(), RecordCount(), hostController_);
    else
        xtor_ = std::make_unique<NexaNullDeviceXtor>();
    if (advance) Advance();
}

NexaRemoteDeviceIterator::NexaRemoteDeviceIterator(const NexaRemoteDeviceIterator& other)
    : NexaDeviceIterator(other), xtor_(other.xtor_->Clone()), hostController_(other.hostController_) {}

NexaRemoteDeviceIterator& NexaRemoteDeviceIterator::operator=(const NexaRemoteDeviceIterator& other) {
    if (this != &other) {
        NexaDeviceIterator::operator=(other);
        xtor_ = other.xtor_->Clone();
        hostController_ = other.hostController_;
    }
    return *this;
}

bool NexaRemoteDeviceIterator::Extract(OwnedControllerContext& context, uint8_t& record) {
    return xtor_->Next(context, record);
}

NexaRemoteNewDeviceIterator::NexaRemoteNewDeviceIterator(const NexaSlotFunction* table, uint16_t host,
                                                         uint16_t hostController, const DeviceMatchRecord* first,
                                                         const DeviceMatchRecord* end)
    : NexaRemoteDeviceIterator(table, host, hostController, first, end, false) {
    Advance();
}

bool NexaRemoteNewDeviceIterator::Wanted(OwnedControllerContext& context) { return context.Get().hController == 0; }

// Rejected devices are simply overwritten by the next one; the loop ends when the extractor has no
// more.
bool NexaRemoteNewDeviceIterator::Extract(OwnedControllerContext& context, uint8_t& record) {
    while (Xtor().Next(context, record))
        if (Wanted(context)) return true;
    return false;
}

// Advances only in its own body, where Wanted already resolves to the override below.
NexaRemoteNewAndReloggedDeviceIterator::NexaRemoteNewAndReloggedDeviceIterator(
    const NexaSlotFunction* table, uint16_t host, uint16_t hostController, const DeviceMatchRecord* first,
    const DeviceMatchRecord* end)
    : NexaRemoteNewDeviceIterator(table, host, hostController, first, end, false) {
    Advance();
}

// The order matters: an unregistered device has no handle to drop, and a registered one is dropped
// only if it logged in again.
bool NexaRemoteNewAndReloggedDeviceIterator::Wanted(OwnedControllerContext& context) {
    ControllerContext& device = context.Get();
    if (device.hController == 0) return true;
    if (device.dwRelogin == 0) return false;
    if (auto drop = SlotOf<PFN_DropHandled>(Table(), kSlotDropHandled)) drop(device.hController);
    return true;
}

// The context given to the start call is not used further, because Advance replaces it with a
// blank one.
QInactiveDevicesIterator::QInactiveDevicesIterator(const NexaSlotFunction* table)
    : current_(std::make_unique<OwnedControllerContext>(table)),
      blank_(std::make_unique<OwnedControllerContext>(table)), table_(table) {
    if (auto start = SlotOf<PFN_StartInactiveDeviceIteration>(table_, kSlotStartInactiveDeviceIteration))
        start(&current_->Get());
    Advance();
}

void QInactiveDevicesIterator::Advance() {
    current_ = std::make_unique<OwnedControllerContext>(*blank_);
    // Starts as a failure, so a missing slot ends the walk at once. The library must set it to 0
    // to report a device.
    uint32_t status = 1;
    if (auto next = SlotOf<PFN_GetNextInactiveDevice>(table_, kSlotGetNextInactiveDevice))
        next(&current_->Get(), &status);
    if (status != 0) done_ = true;
}
