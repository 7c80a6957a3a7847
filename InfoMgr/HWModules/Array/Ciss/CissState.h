// What the CISS plug-in keeps between requests: the controller table and the
// lists of the enumeration in progress. One copy per process, as the
// information manager calls one request at a time.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "CissDriver.h"
#include "DriveMap.h"
#include "LunList.h"

namespace vlm::ciss {

// AdapterStatus of a host controller an enumeration has reported.
inline constexpr int kAdapterReported = 1;

// One drive node of a controller as a scan of its nodes found it.
struct DriveNodeEntry {
  enum class Seen { kUnknown, kAbsent, kHolds };
  Seen seen = Seen::kUnknown;  // kUnknown: not opened yet, or its LUN could not be read
  LogvolInfo_struct info{};
};

// The drive nodes of one controller: whether its controller node opens
// (learnt when a scan from an earlier controller reaches it) and each node.
struct ControllerNodes {
  std::optional<bool> opens;
  std::array<DriveNodeEntry, kMaxLogicalDriveNodes> drives{};
};

// What the look-ups of one detection pass read, read once per pass: cleared
// when a pass starts and by every request that may change a controller.
// Failed reads are not kept, so the next look-up asks again.
struct PassLookups {
  // Per controller number: its REPORT LOGICAL LUNS list.
  std::array<std::optional<std::vector<LunAddr>>, kMaxControllers> logicalLuns;
  // (controller number, LUN address sent to, logical-drive number) -> the
  // configuration signature its sense configuration answered.
  std::map<std::tuple<int, LunAddr, uint32_t>, uint32_t> signatures;
  // Per controller number: its drive nodes.
  std::array<ControllerNodes, kMaxControllers> nodes;

  void Clear() { *this = PassLookups(); }
};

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
  PassLookups pass;

  CissState() { Reset(); }
  void Reset() {
    gblAdapterTable.fill(-1);
    AdapterStatus.fill(-1);
    pass.Clear();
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
