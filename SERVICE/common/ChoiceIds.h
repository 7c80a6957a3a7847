// The choice ids of the keyword dictionary that pages, receivers and checks
// answer with or compare with.
#pragma once

#include <cstdint>

namespace Service::Choice {
// These numbers are the dictionary's own ids, so ChoiceKeyword can turn each one back into its
// text; renumbering one here alone would make it name another keyword.
inline constexpr std::int32_t kDisable = 28;
inline constexpr std::int32_t kEisa = 31;
inline constexpr std::int32_t kEnable = 35;
inline constexpr std::int32_t kExpanding = 39;
inline constexpr std::int32_t kFailed = 42;
inline constexpr std::int32_t kFcal = 44;
inline constexpr std::int32_t kLocal = 71;
inline constexpr std::int32_t kNo = 85;
// The single entry of an on/off choice list when the option is not offered; see OnOffChoices.
inline constexpr std::int32_t kNone = 87;
inline constexpr std::int32_t kNormal = 88;
inline constexpr std::int32_t kOnline = 92;
inline constexpr std::int32_t kOffline = 93;
inline constexpr std::int32_t kPci32 = 95;
inline constexpr std::int32_t kPci64 = 96;
// ControllerNameChoice changes this to kPciBrindelDh once the hardware revision is known to be
// 'C'.
inline constexpr std::int32_t kPciBrindel = 99;
inline constexpr std::int32_t kPciBrindelDh = 100;
inline constexpr std::int32_t kPrimary = 119;
inline constexpr std::int32_t kRaid0 = 122;
inline constexpr std::int32_t kRemote = 131;
inline constexpr std::int32_t kResourceVolume = 139;
inline constexpr std::int32_t kSecondary = 141;
inline constexpr std::int32_t kSecz = 142;
inline constexpr std::int32_t kSystemBoard = 162;
inline constexpr std::int32_t kTempDisable = 163;
// NullService::IsUnusedSpace returns the same 167 as a literal, so the two must stay equal.
inline constexpr std::int32_t kUnknownChoice = 167;
inline constexpr std::int32_t kYes = 179;
}  // namespace Service::Choice
