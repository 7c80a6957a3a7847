// Walking, dereferencing and copying the device iterators.
#include "commands/devices/NexaDeviceIterator.h"

#include <utility>

namespace {

// The iterators walk a table of match rows and yield a library handle with the creator of the
// matching row. The base class holds the rows, the current context and the row index; Advance()
// has the derived Extract() fill the last two from an extractor, and drops the context when
// nothing is left, which marks the end. Each walking constructor takes the first step itself, so a
// new iterator stands on its first device or at the end. Dereferencing registers a context that
// has no handle yet.
uint8_t RecordCountOf(const DeviceMatchRecord* first, const DeviceMatchRecord* end) {
    // The count is a byte: a range is taken modulo 256 rows.
    return first != nullptr && end > first ? static_cast<uint8_t>(end - first) : 0;
}

// The extractor of the devices behind `controller`: a target walk when the
// library makes it a host, else nothing; `hostController` keeps the answer.
std::unique_ptr<NexaDeviceXtor> MakeHostExtractor(NEXA_HANDLE host, const NexaSlotFunction* table,
                                                  NEXA_HANDLE controller, const DeviceMatchRecord* records,
                                                  uint8_t count, NEXA_HANDLE& hostController) {
    hostController = 0;
    // The table is checked before the call, so without a library the handle stays 0 and the walk
    // is empty.
    if (table != nullptr && CallSlot<PFN_MakeHost>(table, kSlotMakeHost, host, controller) != 0)
        hostController = controller;
    // A null extractor stands in for a missing host, so Extract() can call Next without testing
    // the pointer.
    if (hostController == 0) return std::make_unique<NexaNullDeviceXtor>();
    return std::make_unique<NexaFcDeviceXtor>(host, records, count, table, hostController);
}

}  // namespace

// ---------------------------------------------------------------------------

NexaDeviceIterator::NexaDeviceIterator() = default;

NexaDeviceIterator::NexaDeviceIterator(NEXA_HANDLE host, const NexaSlotFunction* table, const DeviceMatchRecord* first,
                                       const DeviceMatchRecord* end)
    : host_(host), recordCount_(RecordCountOf(first, end)), table_(table) {
    // The rows are copied with the creators they hold at this moment, and copies of the iterator
    // share them.
    records_ = std::make_shared<const std::vector<DeviceMatchRecord>>(first, first + recordCount_);
    // Without a library there is nothing to walk: at the end at once.
    if (table_ != nullptr) current_ = std::make_unique<NexaContext>(table_);
}

// The rows are shared, but the context is copied through NexaContext, which asks the library for
// references of its own. Each iterator can then release its context independently.
NexaDeviceIterator::NexaDeviceIterator(const NexaDeviceIterator& other)
    : host_(other.host_),
      recordCount_(other.recordCount_),
      records_(other.records_),
      table_(other.table_),
      current_(other.current_ ? std::make_unique<NexaContext>(*other.current_) : nullptr),
      recordIndex_(other.recordIndex_) {}

NexaDeviceIterator& NexaDeviceIterator::operator=(const NexaDeviceIterator& other) {
    if (this != &other) {
        host_ = other.host_;
        recordCount_ = other.recordCount_;
        records_ = other.records_;
        table_ = other.table_;
        // The new context is complete before the assignment releases the old one.
        current_ = other.current_ ? std::make_unique<NexaContext>(*other.current_) : nullptr;
        recordIndex_ = other.recordIndex_;
    }
    return *this;
}

NexaDeviceIterator::~NexaDeviceIterator() = default;

bool NexaDeviceIterator::AtEnd() const { return current_ == nullptr; }

void NexaDeviceIterator::Advance() {
    // An iterator at its end stays there, because Extract() is not called without a context.
    if (!AtEnd() && !Extract(*current_, recordIndex_)) current_.reset();
}

NexaFoundDevice NexaDeviceIterator::operator*() {
    // The same empty pair is returned further down for a row whose board is missing. Only AtEnd()
    // tells the end of the walk from a device to pass over.
    if (AtEnd()) return {0, nullptr};
    ControllerContext& context = current_->Record();
    NEXA_HANDLE handle = context.hController;
    // A context that already carries a handle is not registered again, so repeated dereferences
    // yield the same handle.
    if (handle == 0) {
        context.wSignature = kControllerContextSignature;
        context.wVersion = kControllerContextVersion;
        // The library writes the handle into the context too: the next
        // dereference reuses it.
        handle = CallSlot<PFN_RegisterCtlrContext>(table_, kSlotRegisterCtlrContext, &context);
    }
    // The index was set by the Extract() call that filled the context, so the two belong together.
    const DeviceMatchRecord& record = (*records_)[recordIndex_];
    // The library is asked by handle, so this check has to follow the registration. When it
    // answers 0 the context stays in place and Advance() can go on to the next device.
    if (record.scsiType == kMatchNeedsFibreDaughterBoard &&
        CallSlot<PFN_isCISSFCDaughterBoardInstalled>(table_, kSlotisCISSFCDaughterBoardInstalled, handle) == 0)
        return {0, nullptr};
    return {handle, record.creator};
}

// ---------------------------------------------------------------------------

NexaLocalDeviceIterator::NexaLocalDeviceIterator() : xtor_(std::make_unique<NexaNullDeviceXtor>()) {}

NexaLocalDeviceIterator::NexaLocalDeviceIterator(NEXA_HANDLE host, const NexaSlotFunction* table,
                                                 const DeviceMatchRecord* first, const DeviceMatchRecord* end)
    : NexaDeviceIterator(host, table, first, end),
      xtor_(std::make_unique<NexaEisaDeviceXtor>(Host(), Records(), RecordCount(), Table())) {
    // The first step is taken here and not in the base constructor, because a virtual call reaches
    // this class's Extract() only once the base part is built. The extractor must exist by then.
    Advance();
}

NexaLocalDeviceIterator::~NexaLocalDeviceIterator() = default;

// The walk has two phases: the EISA extractor runs until it finds nothing, then a PCI extractor
// takes over the same rows. The caller sees one sequence.
bool NexaLocalDeviceIterator::Extract(NexaContext& context, uint8_t& recordIndex) {
    const bool found = xtor_->Next(context, recordIndex);
    if (found || pciPhase_) return found;
    xtor_ = std::make_unique<NexaPciDeviceXtor>(Host(), Records(), RecordCount(), Table());
    // With the flag set, the next failure is final; otherwise the PCI walk would start again.
    pciPhase_ = true;
    return xtor_->Next(context, recordIndex);
}

// ---------------------------------------------------------------------------

NexaRemoteDeviceIterator::NexaRemoteDeviceIterator() : xtor_(std::make_unique<NexaNullDeviceXtor>()) {}

NexaRemoteDeviceIterator::NexaRemoteDeviceIterator(NEXA_HANDLE host, const NexaSlotFunction* table,
                                                   NEXA_HANDLE controller, const DeviceMatchRecord* first,
                                                   const DeviceMatchRecord* end)
    : NexaDeviceIterator(host, table, first, end) {
    // The library is asked once, at construction, whether the controller can be a host. If not,
    // the step below ends the walk at once.
    xtor_ = MakeHostExtractor(Host(), Table(), controller, Records(), RecordCount(), hostController_);
    Advance();
}

NexaRemoteDeviceIterator::~NexaRemoteDeviceIterator() = default;

bool NexaRemoteDeviceIterator::Extract(NexaContext& context, uint8_t& recordIndex) {
    // Devices that already have a handle are returned too, unlike in the walk for new devices
    // below.
    return xtor_->Next(context, recordIndex);
}

// ---------------------------------------------------------------------------

NexaRemoteNewDeviceIterator::NexaRemoteNewDeviceIterator() : xtor_(std::make_unique<NexaNullDeviceXtor>()) {}

NexaRemoteNewDeviceIterator::NexaRemoteNewDeviceIterator(NEXA_HANDLE host, const NexaSlotFunction* table,
                                                         NEXA_HANDLE controller, const DeviceMatchRecord* first,
                                                         const DeviceMatchRecord* end)
    : NexaRemoteNewDeviceIterator(host, table, controller, first, end, true) {}

NexaRemoteNewDeviceIterator::NexaRemoteNewDeviceIterator(NEXA_HANDLE host, const NexaSlotFunction* table,
                                                         NEXA_HANDLE controller, const DeviceMatchRecord* first,
                                                         const DeviceMatchRecord* end, bool advance)
    : NexaDeviceIterator(host, table, first, end) {
    xtor_ = MakeHostExtractor(Host(), Table(), controller, Records(), RecordCount(), hostController_);
    // A derived class passes false and takes the first step itself, since during this constructor
    // Advance() would still run this class's Extract().
    if (advance) Advance();
}

NexaRemoteNewDeviceIterator::~NexaRemoteNewDeviceIterator() = default;

bool NexaRemoteNewDeviceIterator::Extract(NexaContext& context, uint8_t& recordIndex) {
    // Devices the library already registered are passed over.
    while (xtor_->Next(context, recordIndex))
        if (context.Record().hController == 0) return true;
    return false;
}

NexaRemoteNewAndReloggedDeviceIterator::NexaRemoteNewAndReloggedDeviceIterator(NEXA_HANDLE host,
                                                                               const NexaSlotFunction* table,
                                                                               NEXA_HANDLE controller,
                                                                               const DeviceMatchRecord* first,
                                                                               const DeviceMatchRecord* end)
    : NexaRemoteNewDeviceIterator(host, table, controller, first, end, false) {
    // Extract() now resolves to this class's version, so a first device that has logged in again
    // is not passed over.
    Advance();
}

NexaRemoteNewAndReloggedDeviceIterator::~NexaRemoteNewAndReloggedDeviceIterator() = default;

bool NexaRemoteNewAndReloggedDeviceIterator::Extract(NexaContext& context, uint8_t& recordIndex) {
    while (xtor_->Next(context, recordIndex)) {
        ControllerContext& record = context.Record();
        // This test comes before the handle test because a device that logged in again may still
        // have its handle, and would otherwise be skipped as already registered.
        if (record.dwRelogin != 0) {
            // The library is told before the device is handed out. If the handle is not zero,
            // dereferencing reuses it instead of registering the context anew.
            CallSlot<PFN_DropHandled>(Table(), kSlotDropHandled, record.hController);
            return true;
        }
        if (record.hController == 0) return true;
    }
    return false;
}
