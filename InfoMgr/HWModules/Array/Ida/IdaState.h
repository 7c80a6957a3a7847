// What the ida plug-in keeps between requests: the controller table and what
// the enumerations in progress found. One copy per process, as the
// information manager calls one request at a time.
#pragma once

#include <array>
#include <cstdint>

#include "AdapterTable.h"
#include "DriveMap.h"

namespace vlm::ida {

using ciss::AdapterTable;
using ciss::DriveMap;
using ciss::kAdapterReported;
using ciss::kMaxControllers;

// The host controllers are ida controller numbers.
struct IdaState : ciss::HostControllers {
    DriveMap driveMap;
    // Logical drives: how many the controller reports, and bit u per unit.
    int logicalCount = 0;
    uint32_t logicalMap = 0;

    void Reset() { Forget(); }
};

IdaState& IdaProcessState();

}  // namespace vlm::ida
