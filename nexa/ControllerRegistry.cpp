// Controller registry of libNexa.
#include "ControllerRegistry.h"

namespace nexa {

NEXA_HANDLE ControllerRegistry::Register(ControllerContext& context) {
  if (!started_) {
    next_ = kFirstControllerHandle;
    started_ = true;
  }
  context.hController = next_;
  next_ = static_cast<NEXA_HANDLE>(next_ + 1);
  entries_.push_back(CloneContext(context));
  return context.hController;
}

void ControllerRegistry::Unregister(NEXA_HANDLE handle) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->hController == handle) {
      entries_.erase(it);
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
