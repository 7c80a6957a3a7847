// Physical-drive numbering of a CISS controller from its identify-controller
// answer: which drives are present, in which order, and their BMIC numbers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "IMCiss.h"

namespace vlm::ciss {

class DriveMap {
public:
    static constexpr int kMaxBuses = 8;
    static constexpr int kTargetsPerBigMap = 16;
    static constexpr int kTargetsPerBus = 7;  // without big maps
    static constexpr uint8_t kBigMapFlag = 0x08;
    static constexpr uint8_t kBigMapDriveBit = 0x80;

    DriveMap() = default;
    static DriveMap FromIdentify(const ID_CTLR_BUF& id);

    bool BigMaps() const { return (flags_ & kBigMapFlag) != 0; }
    // Number of present drives.
    int Count() const;
    // BMIC drive number of the present drive at position p, in map order.
    std::optional<uint8_t> DriveNumberAt(int p) const;
    // BMIC drive number of the drive at (bus, target) when it is present.
    std::optional<uint8_t> PresentDrive(int bus, int target) const;

private:
    // Only the buses and bits the controller's maps can hold are walked.
    int Buses() const;
    int SmallMapBits() const;

    uint8_t flags_ = 0;
    uint8_t busCount_ = 0;
    std::array<uint16_t, kMaxBuses> bigMaps_{};
    uint32_t map_ = 0;
};

// The 4 detail bytes (CDB bytes 2 to 5) that carry drive number N as N x 2^24:
// most significant byte first on the host controller, least significant first
// behind a remote controller.
std::array<uint8_t, 4> DriveNumberDetails(uint8_t drive, bool remote);

}  // namespace vlm::ciss
