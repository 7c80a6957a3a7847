// One row of a controller's RAID table: a level of its own, the allowed
// stripe sizes and the default. ControllerRaidTable names it LevelEntry.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "model/node/families/RaidLevel.h"

class RaidLevelEntry {
public:
    using StripeSizes = std::set<uint16_t>;  // in 512-byte sectors

    RaidLevelEntry() = default;
    // Keeps a clone of the level (none when null); the caller keeps its own.
    RaidLevelEntry(const public_RAID::Raid* level, StripeSizes sizes, uint16_t defaultSize);
    RaidLevelEntry(const RaidLevelEntry& other);
    RaidLevelEntry& operator=(const RaidLevelEntry& other);
    ~RaidLevelEntry() = default;

    const public_RAID::Raid* GetLevel() const { return level_.get(); }
    const StripeSizes& GetStripeSizes() const { return sizes_; }
    uint16_t GetDefaultStripeSize() const { return defaultSize_; }
    void SetDefaultStripeSize(uint16_t size) { defaultSize_ = size; }

private:
    std::unique_ptr<public_RAID::Raid> level_;
    StripeSizes sizes_;
    uint16_t defaultSize_ = 0;
};
