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

#include "AdapterTable.h"
#include "CissDriver.h"
#include "DriveMap.h"
#include "LunList.h"

namespace vlm::ciss {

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
    // After a request that may change the drive nodes of one controller:
    // every LUN list and signature goes, and that controller's nodes. The
    // nodes of the others stay, as nothing sent to them changed them.
    void ClearAfterChangeOf(int controller) {
        logicalLuns = {};
        signatures.clear();
        if (controller >= 0 && controller < kMaxControllers) nodes[size_t(controller)] = ControllerNodes{};
    }
};

// The host controllers are cciss controller numbers.
struct CissState : HostControllers {
    // Per controller number: the remote controllers that passed the INQUIRY
    // type test at the start of the last remote-device enumeration, in list order.
    std::array<std::vector<LunAddr>, kMaxControllers> remoteControllers;
    // Physical drives of the enumeration in progress.
    DriveMap driveMap;
    // Logical drives of the enumeration in progress: the filtered list.
    std::vector<LunAddr> logicalLuns;
    PassLookups pass;

    void Reset() {
        Forget();
        pass.Clear();
    }
};

CissState& CissProcessState();

}  // namespace vlm::ciss
