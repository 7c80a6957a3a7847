// The management identifier key quoted to controllers that several hosts
// share. Every host of one enclosure must hold the same key, so there is one
// default for every installation, which a root-only setting file may replace.
#pragma once

#include <array>
#include <cstdint>

using ManagementKey = std::array<uint8_t, 8>;

inline constexpr ManagementKey kZeroManagementKey{};
inline constexpr ManagementKey kDefaultManagementKey{0x56, 0x4C, 0x4D, 0x53, 0x42, 0x58, 0x51, 0x4E};
// The setting: 16 hexadecimal digits in a file owned by root with mode 0600 (or stricter).
inline constexpr char kManagementKeyFile[] = "/etc/vlmsbxqn/management.key";

// The key of the setting file at `path`; the default when the file is missing,
// open to other users, not owned by root, or not 16 hexadecimal digits.
ManagementKey LoadManagementKey(const char* path);

// The system's key, read from the setting file once per process.
const ManagementKey& SystemManagementKey();
