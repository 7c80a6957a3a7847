// Controller registry of libNexa.
#include "ControllerRegistry.h"

namespace nexa {

// Keeps a process-wide list of controller contexts, each under a 16-bit handle. Register stamps
// the handle into the caller's context before cloning it, so the stored copy carries the number
// that Find and Unregister compare. Find gives a pointer into the list itself, so changes made
// through it last, and it dangles once that entry is unregistered.
NEXA_HANDLE ControllerRegistry::Register(ControllerContext& context) {
    if (!started_) {
        next_ = kFirstControllerHandle;
        started_ = true;
    }
    // After the 16-bit numbering wraps it starts again at the first handle and
    // skips every handle still registered.
    constexpr int kHandleCount = 0x10000 - kFirstControllerHandle;
    // At most 65536 - 150 = 65386 tries, one per possible handle, so a full registry ends the
    // loop.
    for (int tried = 0; tried < kHandleCount; ++tried) {
        const NEXA_HANDLE handle = next_;
        // Advances before the check, so a taken handle is passed over; 0xFFFF is followed by 150.
        next_ = next_ == 0xFFFF ? kFirstControllerHandle : static_cast<NEXA_HANDLE>(next_ + 1);
        if (Find(handle) != nullptr) continue;
        context.hController = handle;
        entries_.push_back(CloneContext(context));
        return handle;
    }
    context.hController = 0;  // every handle is taken: not registered
    return 0;
}

void ControllerRegistry::Unregister(NEXA_HANDLE handle) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->hController == handle) {
            entries_.erase(it);
            // The erased iterator must not be advanced.
            return;
        }
    }
}

ControllerContext* ControllerRegistry::Find(NEXA_HANDLE handle) {
    for (ControllerContext& c : entries_) {
        if (c.hController == handle) return &c;
    }
    return nullptr;
}

ControllerRegistry& ProcessControllerRegistry() {
    static ControllerRegistry registry;
    return registry;
}

ControllerContext* PointerFromCtlrHandle(NEXA_HANDLE handle) { return ProcessControllerRegistry().Find(handle); }

ControllerContext CloneContext(const ControllerContext& source) {
    ControllerContext copy = source;
    if (copy.dwInterfaceType == kNexaInterfaceFibreHost) copy.pFcHostContext = nullptr;
    if (copy.dwInterfaceType == kNexaInterfaceFibreArray) copy.device.fibreTarget.dwRootWrapper = 0;
    return copy;
}

}  // namespace nexa
