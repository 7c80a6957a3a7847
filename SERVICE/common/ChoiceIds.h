// The choice ids of the keyword dictionary that the receivers and checks
// answer with.
#pragma once

#include <cstdint>

namespace Service::Choice {
inline constexpr std::int32_t kDisable = 28;
inline constexpr std::int32_t kEnable = 35;
inline constexpr std::int32_t kNo = 85;
inline constexpr std::int32_t kNone = 87;
inline constexpr std::int32_t kRaid0 = 122;
inline constexpr std::int32_t kYes = 179;
}  // namespace Service::Choice
