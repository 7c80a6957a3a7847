// LUN-list parsing and filtering for the CISS plug-in.
#include "LunList.h"

#include <algorithm>
#include <cstring>

namespace vlm::ciss {

LunAddr LunFrom(const uint8_t (&bytes)[8]) {
    LunAddr lun;
    std::memcpy(lun.data(), bytes, lun.size());
    return lun;
}

// An all-zero address means the host controller itself.
bool IsRemoteCtlr(const LunAddr& lun) {
    return std::any_of(lun.begin(), lun.end(), [](uint8_t b) { return b != 0; });
}

// Big-endian, and a count of bytes, not of entries. The caller guarantees four readable bytes.
uint32_t LunListBytes(const uint8_t* answer) {
    return uint32_t(answer[0]) << 24 | uint32_t(answer[1]) << 16 | uint32_t(answer[2]) << 8 | answer[3];
}

std::vector<LunAddr> ParseLunList(const uint8_t* answer, size_t answerSize, size_t maxEntries) {
    std::vector<LunAddr> luns;
    if (answer == nullptr || answerSize < 8) return luns;
    // The count the device reports is capped by the caller's limit and by what the buffer can
    // hold. A reported 24 bytes means 3 entries, but a 24-byte buffer has room for only 2 after
    // its 8-byte header. The size check above keeps `answerSize - 8` from wrapping.
    const size_t n = std::min({size_t(LunListBytes(answer) / 8), maxEntries, (answerSize - 8) / 8});
    luns.resize(n);
    for (size_t i = 0; i < n; ++i) std::memcpy(luns[i].data(), answer + 8 + 8 * i, 8);
    return luns;
}

// Little-endian, unlike the length in the list header.
uint32_t LunValue(const LunAddr& lun) {
    return uint32_t(lun[0]) | uint32_t(lun[1]) << 8 | uint32_t(lun[2]) << 16 | uint32_t(lun[3]) << 24;
}

uint32_t VolumeId(const LunAddr& lun) { return LunValue(lun) & kVolumeIdMask; }

// A volume ID up to 31 is the drive number itself; above that only the low 16 bits count, so
// 0x10003 gives 3. MatchSignature splits at the same 31 to choose which controller to ask.
uint32_t LogicalDriveNumber(const LunAddr& lun) {
    const uint32_t v = VolumeId(lun);
    return v <= 31 ? v : v & 0xFFFF;
}

// List order is kept, because EnumLogicalDrive uses positions in the result as drive indexes. The
// limit counts kept entries, not those looked at.
std::vector<LunAddr> FilterLogicalLuns(const std::vector<LunAddr>& luns, uint32_t parentType, size_t maxEntries) {
    std::vector<LunAddr> kept;
    if (parentType != kParentHostController && parentType != kParentRemoteDevice) return kept;
    const bool remote = parentType == kParentRemoteDevice;
    for (const LunAddr& lun : luns)
        if ((lun[4] != 0) == remote && kept.size() < maxEntries) kept.push_back(lun);
    return kept;
}

bool IsRemoteCandidate(const LunAddr& lun) { return lun[6] == 0 && (lun[7] & 0x3F) == 0; }

}  // namespace vlm::ciss
