/*
 * Gives each RAID-table row a level of its own: building a row from a level or from another row
 * clones it, so the source may be destroyed first.
 */
#include "model/node/families/RaidLevelEntry.h"

#include <utility>

namespace {

std::unique_ptr<public_RAID::Raid> CloneOf(const public_RAID::Raid* level) { return level ? level->Clone() : nullptr; }

}  // namespace

RaidLevelEntry::RaidLevelEntry(const public_RAID::Raid* level, StripeSizes sizes, uint16_t defaultSize)
    : level_(CloneOf(level)), sizes_(std::move(sizes)), defaultSize_(defaultSize) {}

RaidLevelEntry::RaidLevelEntry(const RaidLevelEntry& other)
    : level_(CloneOf(other.level_.get())), sizes_(other.sizes_), defaultSize_(other.defaultSize_) {}

RaidLevelEntry& RaidLevelEntry::operator=(const RaidLevelEntry& other) {
    // Self-assignment keeps the held level, so pointers from GetLevel stay valid.
    if (this == &other) return *this;
    level_ = CloneOf(other.level_.get());
    sizes_ = other.sizes_;
    defaultSize_ = other.defaultSize_;
    return *this;
}
