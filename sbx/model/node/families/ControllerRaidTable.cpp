// The base RAID table and the family tables.
#include "model/node/families/ControllerRaidTable.h"

#include <iterator>

namespace {

// Stripe sizes in the sectors of the logical-drive configuration.
constexpr uint16_t kAllSizes[] = {16, 32, 64, 128, 256, 512};
// Counts from the front of kAllSizes, so that array must stay ascending with the parity sizes
// first.
constexpr int kParitySizeCount = 4;  // 16 to 128
constexpr uint16_t kStripingDefault = 256;
// Parity levels need a default of their own, because 256 is not among their four sizes.
constexpr uint16_t kParityDefault = 32;

}  // namespace

// Runs before the body of each family's constructor, which then adds to or removes from these four
// levels.
ControllerRaidTable::ControllerRaidTable() {
    AddLevel(private_ConcreteRAID::Raid0(), kAllSizes, int(std::size(kAllSizes)), kStripingDefault);
    AddLevel(private_ConcreteRAID::Raid1(), kAllSizes, int(std::size(kAllSizes)), kStripingDefault);
    AddLevel(private_ConcreteRAID::Raid4(), kAllSizes, kParitySizeCount, kParityDefault);
    AddLevel(private_ConcreteRAID::Raid5(), kAllSizes, kParitySizeCount, kParityDefault);
}

ControllerRaidTable::~ControllerRaidTable() = default;

bool ControllerRaidTable::IsValid() const { return true; }

// Copies the base part only. The family classes add no fields, so no entry is lost, but the copy
// no longer has the family's type.
std::unique_ptr<ControllerRaidTable> ControllerRaidTable::Clone() const {
    return std::make_unique<ControllerRaidTable>(*this);
}

// The pointer leads into the map and holds until that level is removed or added again. Null means
// the level is absent, and the getters below turn it into their empty answers.
const RaidLevelEntry* ControllerRaidTable::Find(int code) const {
    auto it = entries_.find(code);
    return it == entries_.end() ? nullptr : &it->second;
}

// Levels are compared by code alone: two level objects with the same code mean the same entry.
bool ControllerRaidTable::HasLevel(const public_RAID::Raid& level) const { return HasLevel(level.GetCode()); }

bool ControllerRaidTable::HasLevel(int code) const { return Find(code) != nullptr; }

ControllerRaidTable::StripeSizes ControllerRaidTable::GetStripeSizes(const public_RAID::Raid& level) const {
    return GetStripeSizes(level.GetCode());
}

ControllerRaidTable::StripeSizes ControllerRaidTable::GetStripeSizes(int code) const {
    const RaidLevelEntry* entry = Find(code);
    return entry ? entry->GetStripeSizes() : StripeSizes();
}

uint16_t ControllerRaidTable::GetDefaultStripeSize(const public_RAID::Raid& level) const {
    return GetDefaultStripeSize(level.GetCode());
}

// 0 is not a stripe size in this table, so callers can tell an absent level by it.
uint16_t ControllerRaidTable::GetDefaultStripeSize(int code) const {
    const RaidLevelEntry* entry = Find(code);
    return entry ? entry->GetDefaultStripeSize() : 0;
}

bool ControllerRaidTable::IsStripeSizeAllowed(const public_RAID::Raid& level, uint16_t size) const {
    return IsStripeSizeAllowed(level.GetCode(), size);
}

bool ControllerRaidTable::IsStripeSizeAllowed(int code, uint16_t size) const {
    const RaidLevelEntry* entry = Find(code);
    return entry && entry->GetStripeSizes().count(size) != 0;
}

// `sizes` must hold at least `count` values. Repeated sizes collapse in the set, and the default
// is stored without a check that it is one of them.
void ControllerRaidTable::AddLevel(const public_RAID::Raid& level, const uint16_t* sizes, int count,
                                   uint16_t defaultSize) {
    StripeSizes set;
    for (int i = 0; i < count; ++i) set.insert(sizes[i]);
    const int code = level.GetCode();
    // emplace leaves an existing entry as it is, so the old one must go first for the new sizes
    // and default to take effect.
    entries_.erase(code);
    entries_.emplace(code, RaidLevelEntry(&level, std::move(set), defaultSize));
}

// Erasing a code that is not in the map does nothing, so removing an absent level is allowed.
void ControllerRaidTable::RemoveLevel(const public_RAID::Raid& level) { entries_.erase(level.GetCode()); }

// As in AddLevel, the new default is not compared with the level's sizes; the caller picks one
// that is allowed.
void ControllerRaidTable::SetDefaultStripeSize(const public_RAID::Raid& level, uint16_t defaultSize) {
    auto it = entries_.find(level.GetCode());
    if (it != entries_.end()) it->second.SetDefaultStripeSize(defaultSize);
}

// Takes the same four sizes and default as RAID 4 and 5.
void ControllerRaidTable::AddDoubleParityShield() {
    AddLevel(private_ConcreteRAID::DoubleParityShield(), kAllSizes, kParitySizeCount, kParityDefault);
}

void ControllerRaidTable::RemoveRaid4() { RemoveLevel(private_ConcreteRAID::Raid4()); }

// The base constructor has already filled the table here, so the removal leaves RAID 0, 1 and 5.
TamskRaidTable::TamskRaidTable() { RemoveRaid4(); }
TamskRaidTable::~TamskRaidTable() = default;

PelgranRaidTable::PelgranRaidTable() { RemoveRaid4(); }
PelgranRaidTable::~PelgranRaidTable() = default;

DremontRaidTable::DremontRaidTable() { RemoveRaid4(); }
DremontRaidTable::~DremontRaidTable() = default;

HalvynRaidTable::HalvynRaidTable() { RemoveRaid4(); }
HalvynRaidTable::~HalvynRaidTable() = default;

// Dual parity comes on top of the four base levels; RAID 4 stays, unlike in the fully supported
// variant.
QuillmereRaidTable::QuillmereRaidTable() { AddDoubleParityShield(); }
QuillmereRaidTable::~QuillmereRaidTable() = default;

OskrinRaidTable::OskrinRaidTable() { AddDoubleParityShield(); }
OskrinRaidTable::~OskrinRaidTable() = default;

KetterelCLRaidTable::KetterelCLRaidTable() { AddDoubleParityShield(); }
KetterelCLRaidTable::~KetterelCLRaidTable() = default;

KetterelELRaidTable::KetterelELRaidTable() { AddDoubleParityShield(); }
KetterelELRaidTable::~KetterelELRaidTable() = default;

// With false the table ends up with RAID 0, 1 and 5; with true it has dual parity as well.
FullySupportedQuillmereRaidTable::FullySupportedQuillmereRaidTable(bool doubleParity) {
    if (doubleParity) AddDoubleParityShield();
    RemoveRaid4();
}
FullySupportedQuillmereRaidTable::~FullySupportedQuillmereRaidTable() = default;

FullySupportedOskrinRaidTable::FullySupportedOskrinRaidTable(bool doubleParity) {
    if (doubleParity) AddDoubleParityShield();
    RemoveRaid4();
}
FullySupportedOskrinRaidTable::~FullySupportedOskrinRaidTable() = default;

// Takes no flag: dual parity is part of this table in every case. The order of the two calls does
// not matter as long as the two levels have different codes.
FullySupportedKetterelCLRaidTable::FullySupportedKetterelCLRaidTable() {
    RemoveRaid4();
    AddDoubleParityShield();
}
FullySupportedKetterelCLRaidTable::~FullySupportedKetterelCLRaidTable() = default;

FullySupportedKetterelELRaidTable::FullySupportedKetterelELRaidTable() {
    RemoveRaid4();
    AddDoubleParityShield();
}
FullySupportedKetterelELRaidTable::~FullySupportedKetterelELRaidTable() = default;
