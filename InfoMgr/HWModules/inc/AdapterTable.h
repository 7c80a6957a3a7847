// The host-controller table of the array plug-ins: index -> controller
// number for the controllers whose node opens, without gaps, and which
// indices an enumeration reported.
#pragma once

#include <array>
#include <functional>

namespace vlm::ciss {

inline constexpr int kMaxControllers = 32;
using AdapterTable = std::array<int, kMaxControllers>;

// Existing controllers take consecutive indices in number order (c0 and c2
// become indices 0 and 1); the rest is -1. Returns how many exist.
int FillAdapterTable(AdapterTable& table, const std::function<bool(int controller)>& exists);

// AdapterStatus of a host controller an enumeration has reported.
inline constexpr int kAdapterReported = 1;

struct HostControllers {
    // Host-controller index -> controller number, or -1. Existing controllers
    // take consecutive indices, so a missing c1 hides no c2.
    AdapterTable gblAdapterTable;
    // Per index: 1 once the host controller was reported by an enumeration.
    std::array<int, kMaxControllers> AdapterStatus;

    HostControllers() { Forget(); }
    void Forget() {
        gblAdapterTable.fill(-1);
        AdapterStatus.fill(-1);
    }
    bool Reported(int index) const {
        return index >= 0 && index < kMaxControllers && AdapterStatus[index] == kAdapterReported;
    }
    // The controller number at `index`, or -1.
    int ControllerAt(int index) const { return index >= 0 && index < kMaxControllers ? gblAdapterTable[index] : -1; }
    // Refills the table from `exists`: 0 when a controller exists, else -1.
    int Build(const std::function<bool(int controller)>& exists) {
        return FillAdapterTable(gblAdapterTable, exists) > 0 ? 0 : -1;
    }
};

}  // namespace vlm::ciss
