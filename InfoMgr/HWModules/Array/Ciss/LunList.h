// LUN addresses and the REPORT PHYSICAL/LOGICAL LUNS lists: bounded parsing,
// the filter by parent and the logical-drive number of a logical LUN.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vlm::ciss {

using LunAddr = std::array<uint8_t, 8>;

inline constexpr uint32_t kParentHostController = 0x8000;
inline constexpr uint32_t kParentRemoteDevice = 0x8007;
inline constexpr uint32_t kVolumeIdMask = 0x3FFFFFFF;
inline constexpr uint8_t kStorageArrayControllerType = 0x0C;

// A LUN address from an 8-byte record field.
LunAddr LunFrom(const uint8_t (&bytes)[8]);

// True when any byte is set: an all-zero address is the host controller.
bool IsRemoteCtlr(const LunAddr& lun);

// The list length in bytes from the first 4 bytes of a LUN-list answer.
uint32_t LunListBytes(const uint8_t* answer);

// The entries of a LUN-list answer (length word, 4 reserved bytes, 8-byte
// entries), bounded by the answer's size and by `maxEntries`.
std::vector<LunAddr> ParseLunList(const uint8_t* answer, size_t answerSize, size_t maxEntries);

// The first 4 bytes, little-endian.
uint32_t LunValue(const LunAddr& lun);
// The 30-bit volume id of a logical LUN.
uint32_t VolumeId(const LunAddr& lun);
// BMIC logical-drive number: the volume id when it is at most 31, else its low 16 bits.
uint32_t LogicalDriveNumber(const LunAddr& lun);

// Logical LUNs of the host controller (byte 4 zero) or of remote controllers
// (byte 4 set), in list order, the first `maxEntries` of them; none for any
// other parent.
std::vector<LunAddr> FilterLogicalLuns(const std::vector<LunAddr>& luns, uint32_t parentType, size_t maxEntries);

// A REPORT PHYSICAL LUNS entry that may be a remote controller: byte 6 zero and
// the low 6 bits of byte 7 zero.
bool IsRemoteCandidate(const LunAddr& lun);

}  // namespace vlm::ciss
