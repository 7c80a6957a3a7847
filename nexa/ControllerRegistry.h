// The process-wide registry of controller contexts that hands out controller handles.
#ifndef NEXA_CONTROLLERREGISTRY_H
#define NEXA_CONTROLLERREGISTRY_H

#include <list>

#include "nexa/NexaCallTable.h"

namespace nexa {

inline constexpr NEXA_HANDLE kFirstControllerHandle = 150;

class ControllerRegistry {
public:
    // Gives `context` the next handle and keeps a copy of it. Handles are not
    // reused until the numbering wraps, and never while still registered; 0
    // when every handle is registered.
    NEXA_HANDLE Register(ControllerContext& context);
    // Forgets the copy with `handle`; an unknown handle changes nothing.
    void Unregister(NEXA_HANDLE handle);
    // The first copy with `handle` in registration order, or null.
    ControllerContext* Find(NEXA_HANDLE handle);
    std::list<ControllerContext>& Entries() { return entries_; }

private:
    std::list<ControllerContext> entries_;  // stable addresses for Find
    bool started_ = false;
    NEXA_HANDLE next_ = 0;
};

// The one registry of the process.
ControllerRegistry& ProcessControllerRegistry();

ControllerContext* PointerFromCtlrHandle(NEXA_HANDLE handle);

// A copy as the context copy makes it with this library's clone hooks: the Fibre
// Channel references they manage come back empty.
ControllerContext CloneContext(const ControllerContext& source);

}  // namespace nexa

#endif  // NEXA_CONTROLLERREGISTRY_H
