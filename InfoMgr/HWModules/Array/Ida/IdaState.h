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
using ciss::kMaxControllers;

inline constexpr int kAdapterReported = 1;

struct IdaState {
  // Host-controller index -> ida controller number, or -1, without gaps.
  AdapterTable gblAdapterTable;
  // Per index: 1 once the controller was reported by an enumeration.
  std::array<int, kMaxControllers> AdapterStatus;
  DriveMap driveMap;
  // Logical drives: how many the controller reports, and bit u per unit.
  int logicalCount = 0;
  uint32_t logicalMap = 0;

  IdaState() { Reset(); }
  void Reset() {
    gblAdapterTable.fill(-1);
    AdapterStatus.fill(-1);
  }
  bool Reported(int index) const {
    return index >= 0 && index < kMaxControllers && AdapterStatus[index] == kAdapterReported;
  }
  int ControllerAt(int index) const {
    return index >= 0 && index < kMaxControllers ? gblAdapterTable[index] : -1;
  }
};

IdaState& IdaProcessState();

}  // namespace vlm::ida
