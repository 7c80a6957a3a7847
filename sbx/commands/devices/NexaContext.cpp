// Blank construction, copy and release of a main-program controller context.
#include "commands/devices/NexaContext.h"

#include <cstring>

namespace {

inline constexpr std::int32_t kNoPortAddress = -1;
inline constexpr std::uint32_t kContextActive = 1;

}  // namespace

NexaContext::NexaContext(const NexaSlotFunction* table) {
    std::memset(&record_, 0, sizeof record_);
    record_.wSlot = kNexaUnknownSlot;
    record_.lPortAddress = kNoPortAddress;
    record_.dwActive = kContextActive;
    record_.pCallTable = table;
}

NexaContext::NexaContext(const NexaContext& other) : record_(other.record_) { ClonePointers(); }

NexaContext& NexaContext::operator=(const NexaContext& other) {
    if (this != &other) {
        ReleasePointers();
        record_ = other.record_;
        ClonePointers();
    }
    return *this;
}

NexaContext::~NexaContext() {
    ReleasePointers();
    record_.dwActive = 0;
}

const NexaSlotFunction* NexaContext::Table() const { return static_cast<const NexaSlotFunction*>(record_.pCallTable); }

// The two references a context may hold belong to the library; a copy asks it
// for references of its own.
void NexaContext::ClonePointers() {
    const NexaSlotFunction* table = Table();
    if (record_.dwInterfaceType == kNexaInterfaceFibreHost && record_.pFcHostContext != nullptr)
        record_.pFcHostContext = CallSlot<PFN_pCloneFcHostContext>(table, kSlotpCloneFcHostContext, record_.hController,
                                                                   record_.pFcHostContext);
    if (record_.dwInterfaceType == kNexaInterfaceFibreArray && record_.device.fibreTarget.dwRootWrapper != 0)
        record_.device.fibreTarget.dwRootWrapper = CallSlot<PFN_pCloneFcRootWrapper>(
            table, kSlotpCloneFcRootWrapper, record_.hController, record_.device.fibreTarget.dwRootWrapper);
}

void NexaContext::ReleasePointers() {
    const NexaSlotFunction* table = Table();
    if (record_.dwInterfaceType == kNexaInterfaceFibreHost && record_.pFcHostContext != nullptr) {
        CallSlot<PFN_DeleteFcHostContext>(table, kSlotDeleteFcHostContext, record_.hController, record_.pFcHostContext);
        record_.pFcHostContext = nullptr;
    }
    // The first word of the device area is a reference only in a Fibre Channel target.
    if (record_.dwInterfaceType == kNexaInterfaceFibreArray && record_.device.fibreTarget.dwRootWrapper != 0) {
        CallSlot<PFN_DeleteFcRootWrapper>(table, kSlotDeleteFcRootWrapper, record_.hController,
                                          record_.device.fibreTarget.dwRootWrapper);
        record_.device.fibreTarget.dwRootWrapper = 0;
    }
}
