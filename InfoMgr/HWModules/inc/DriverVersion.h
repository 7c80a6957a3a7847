// A driver's version word as (major, minor, sub-minor) and the least
// versions the registration and drive-detail requests need.
#pragma once

#include <compare>
#include <cstdint>

namespace vlm::ciss {

struct DriverVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t subMinor = 0;

    // major x 65536 + minor x 256 + sub-minor.
    static DriverVersion FromWord(uint32_t word) { return {word >> 16, word >> 8 & 0xFF, word & 0xFF}; }
    // Compared part by part in order, so 3.0.5 is newer than 2.4.34.
    auto operator<=>(const DriverVersion&) const = default;
};

// Registering new logical drives at all.
inline constexpr DriverVersion kRegisterNewDiskDriver{2, 4, 23};
// Registering by LUN (one logical drive, or those of a remote controller).
inline constexpr DriverVersion kRegisterByLunDriver{2, 4, 34};
// The use counts of a logical-drive node.
inline constexpr DriverVersion kDriveDetailsDriver{2, 4, 26};

}  // namespace vlm::ciss
