// The task choice ids of the menus, as the keyword dictionary names them.
#pragma once

#include <cstdint>

namespace Service::Task {
// Gives compile-time names to the numbers of the menu tasks, in the 32-bit type that the task
// lists of ControllerTaskService hold. The values are distinct and rise down the list with gaps
// between them, so a new one put in its numeric place shows at once whether it clashes. The
// neighbours differ by as little as one, as with 156, 157 and 158, so code has to compare whole
// values and not ranges.
inline constexpr std::int32_t kAddSpare = 4;
inline constexpr std::int32_t kAdvancedConfiguration = 5;
inline constexpr std::int32_t kClearConfiguration = 16;
inline constexpr std::int32_t kControllerSettings = 18;
inline constexpr std::int32_t kCreateArray = 19;
inline constexpr std::int32_t kCreateArrayWithSpares = 20;
inline constexpr std::int32_t kCreateLogicalDrive = 21;
inline constexpr std::int32_t kCreateResourceVolume = 22;
inline constexpr std::int32_t kDeleteArray = 26;
inline constexpr std::int32_t kDeleteLogicalDrive = 27;
inline constexpr std::int32_t kDropSpare = 30;
inline constexpr std::int32_t kExpandArray = 38;
inline constexpr std::int32_t kExtendLogicalDrive = 41;
inline constexpr std::int32_t kConfigured = 64;
inline constexpr std::int32_t kUnconfigured = 65;
inline constexpr std::int32_t kLogicalDriveAcceleratorSettings = 66;
inline constexpr std::int32_t kMigrateLogicalDrive = 78;
inline constexpr std::int32_t kMoreInformation = 83;
inline constexpr std::int32_t kSpareManagement = 154;
inline constexpr std::int32_t kSsp1Settings = 156;
inline constexpr std::int32_t kSsp2Settings = 157;
inline constexpr std::int32_t kSwitchConfiguration = 158;
inline constexpr std::int32_t kAssistedConfiguration = 165;
}  // namespace Service::Task
