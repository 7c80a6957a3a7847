// What the CISS plug-in keeps between requests: the controller table and the
// lists of the enumeration in progress. One copy per process, as the
// information manager calls one request at a time.
#pragma once

#include <array>
#include <vector>

#include "CissDriver.h"
#include "DriveMap.h"
#include "LunList.h"

namespace vlm::ciss {

// AdapterStatus of a host controller an enumeration has reported.
inline constexpr int kAdapterReported = 1;

struct CissState {
  // Host-controller index -> cciss controller number, or -1. Existing
  // controllers take consecutive indices, so a missing c1 hides no c2.
  AdapterTable gblAdapterTable;
  // Per index: 1 once the host controller was reported by an enumeration.
  std::array<int, kMaxControllers> AdapterStatus;
  // Per controller number: the remote controllers that passed the INQUIRY
  // type test at the start of the last remote-device enumeration, in list order.
  std::array<std::vector<LunAddr>, kMaxControllers> remoteControllers;
  // Physical drives of the enumeration in progress.
  DriveMap driveMap;
  // Logical drives of the enumeration in progress: the filtered list.
  std::vector<LunAddr> logicalLuns;

  CissState() { Reset(); }
  void Reset() {
    gblAdapterTable.fill(-1);
    AdapterStatus.fill(-1);
  }
  bool Reported(int index) const {
    return index >= 0 && index < kMaxControllers && AdapterStatus[index] == kAdapterReported;
  }
  // The controller number at `index`, or -1.
  int ControllerAt(int index) const {
    return index >= 0 && index < kMaxControllers ? gblAdapterTable[index] : -1;
  }
};

CissState& CissProcessState();

}  // namespace vlm::ciss
