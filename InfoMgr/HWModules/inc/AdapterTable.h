// The host-controller table: index -> controller number for the
// controllers whose node opens, without gaps.
#pragma once

#include <array>
#include <functional>

namespace vlm::ciss {

inline constexpr int kMaxControllers = 32;
using AdapterTable = std::array<int, kMaxControllers>;

// Existing controllers take consecutive indices in number order (c0 and c2
// become indices 0 and 1); the rest is -1. Returns how many exist.
int FillAdapterTable(AdapterTable& table, const std::function<bool(int controller)>& exists);

}  // namespace vlm::ciss
