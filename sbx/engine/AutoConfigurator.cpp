/*
 * Plans a whole array configuration for a bound controller: new arrays from free drives, growth of
 * existing arrays, or a full rebuild. Healthy drives are collected into groups, a small integer
 * code stands for a RAID level with or without a spare, and tables turn that code and a drive
 * count into a plan. Proposals are built on copies of the controller and then assigned over the
 * bound one. Bind must come first, since it takes the snapshot from which BuildProposal and the
 * choice lists start. The migration option is shared state that the choice lists change for a
 * while and put back.
 */
#include "engine/AutoConfigurator.h"

#include <algorithm>

#include "atoms/PhysicalDriveFields.h"
#include "model/node/arrays/StripeSizeSuggester.h"
#include "model/node/controller/ModelWalk.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/node/families/RaidLevel.h"
#include "model/node/planning/ArrayRaidAndStripeSizeMigrationAspect.h"
#include "values/QError.h"

// Codes and tables.

namespace Express {

namespace {

// Classes run from 0 to 16: the drive counts up to 14 as they are, then 15 for odd and 16 for even
// counts above that.
constexpr int kClasses = 17;

// Count classes 5 to 14 share a row.
int Row(int countClass) { return countClass >= 5 && countClass <= 14 ? 5 : countClass; }

// What a group of a given size gets for a requested code. The code here is the one really built,
// which can be lower than the one asked for; the flags say whether the group may give up a drive
// of its own as spare and whether it may use a spare from elsewhere.
struct PlanRow {
    int32_t code;
    bool spareFromGroup;
    bool sharedSpare;
};

// Rows 0 to 5 (5 standing for 5 to 14), 15 and 16 at 6 and 7.
constexpr PlanRow kDualParityPlan[8] = {{0, false, false}, {1, false, false}, {2, false, true}, {6, false, true},
                                        {8, false, true},  {8, true, true},   {8, true, true},  {8, true, true}};
// Small or large groups fall back to other levels: two drives asked for RAID 5 get code 2, a
// mirror, while 17 drives fall in class 15, row 6, and get code 1, plain RAID 0.
constexpr PlanRow kRaid5Plan[8] = {{0, false, false}, {1, false, false}, {2, false, true}, {6, false, true},
                                   {6, true, true},   {6, true, true},   {1, true, false}, {2, false, true}};
// An odd mirror group can give one drive away as spare and keep an even number; an even one has
// none left over and can only share a spare.
constexpr PlanRow kRaid1Odd = {2, true, false};
constexpr PlanRow kRaid1Even = {2, false, true};
constexpr PlanRow kRaid1Low[3] = {{0, false, false}, {1, false, false}, {2, false, true}};

// Closes the gap left by the shared row, so that classes 15 and 16 land on 6 and 7 of the
// eight-entry tables. With 20 drives the class is 16 and the index 7.
int TableIndex(int countClass) {
    const int row = Row(countClass);
    return row <= 5 ? row : row - 9;
}

// The plan row the code selects; null for a code outside 2 to 9.
const PlanRow* PlanRowOf(unsigned drives, int code) {
    const int countClass = CountClass(drives);
    if (code == 2 || code == 3) {
        if (countClass < 3) return &kRaid1Low[countClass];
        return countClass % 2 ? &kRaid1Odd : &kRaid1Even;
    }
    if (code >= 4 && code <= 7) return &kRaid5Plan[TableIndex(countClass)];
    if (code == 8 || code == 9) return &kDualParityPlan[TableIndex(countClass)];
    return nullptr;
}

}  // namespace

// Even codes from 2 to 8 are levels without a spare and the odd code after each adds the spare.
// RAID 0 is 1 whatever the spare flag says, and an unlisted level gives 0. The numbers also serve
// as a ranking, since IsReachable compares them with <=.
int CodeOf(int raidCode, bool spare) {
    switch (raidCode) {
        case kRaid0Code: return 1;
        case kRaid4Code: return spare ? 5 : 4;
        case kRaid1Code: return spare ? 3 : 2;
        case kRaid5Code: return spare ? 7 : 6;
        case kDoubleParityShieldCode: return spare ? 9 : 8;
        default: return 0;
    }
}

// The spare part is lost here: 6 and 7 both give RAID 5. Codes outside 2 to 9, including 0 and 10,
// fall back to RAID 0.
int RaidOf(int code) {
    switch (code) {
        case 2:
        case 3: return kRaid1Code;
        case 4:
        case 5: return kRaid4Code;
        case 6:
        case 7: return kRaid5Code;
        case 8:
        case 9: return kDoubleParityShieldCode;
        default: return kRaid0Code;
    }
}

// Differs from CodeOf for an unlisted level, which becomes 1 and so RAID 0 instead of 0.
int CodeOfRaid(int raidCode) {
    switch (raidCode) {
        case kRaid4Code: return 4;
        case kRaid1Code: return 2;
        case kRaid5Code: return 6;
        case kDoubleParityShieldCode: return 8;
        default: return 1;
    }
}

// Codes without a spare form stay as they are, and so do codes that already have one. RAID 4 is
// left at 4, which is why callers turn 4 into 6 first.
int SpareVariant(int code) { return code == 2 || code == 6 || code == 8 ? code + 1 : code; }

bool IsSpareCode(int code) { return code == 3 || code == 5 || code == 7 || code == 9; }

int CountClass(unsigned drives) {
    if (drives <= 14) return static_cast<int>(drives);
    return drives % 2 ? 15 : 16;
}

// Row 0 is the first choice for a class and any other row the fallback. Four drives give 8, then
// 7; 17 drives are class 15 and give 9, then 3. A class outside the table gives 0.
int BestCodeChoice(int row, int countClass) {
    static constexpr int kFirst[8] = {0, 1, 2, 6, 8, 9, 9, 9};
    static constexpr int kSecond[8] = {0, 1, 2, 6, 7, 7, 3, 2};
    if (countClass < 0 || countClass >= kClasses) return 0;
    return (row == 0 ? kFirst : kSecond)[TableIndex(countClass)];
}

// Only an odd count of three or more leaves a drive over beside the mirrored pairs: 5 gives 3,
// while 6 gives 2.
int Raid1SpareCode(int countClass) {
    if (countClass <= 1) return countClass < 0 ? 0 : countClass;
    return countClass % 2 ? 3 : 2;
}

// Gives the level a group can really carry. Code 9 with three drives reads row 3 of the dual
// parity plan and returns 6, so RAID 5 is built. Codes without a table, such as 1 and 10, give 1.
int PlanCode(unsigned drives, int code) {
    const PlanRow* row = PlanRowOf(drives, code);
    return row ? row->code : 1;
}

// The spare test must come first: it limits the code to 3, 5, 7 or 9, for which PlanRowOf does not
// return null.
bool PlanSpareFromGroup(unsigned drives, int code) {
    return IsSpareCode(code) && PlanRowOf(drives, code)->spareFromGroup;
}

bool PlanSharedSpare(unsigned drives, int code) { return IsSpareCode(code) && PlanRowOf(drives, code)->sharedSpare; }

}  // namespace Express

using namespace Express;

namespace {

constexpr uint16_t kDriveSlots = kContainerCapacity<QPhysicalDrive>;
constexpr uint16_t kArraySlots = kContainerCapacity<QArray>;
// Lies outside the plan codes on purpose: NewArraysProposal recognises it and picks a level
// itself, while PlanCode would treat it as RAID 0.
constexpr int kCodeBesideEmptyArray = 10;

uint32_t CapacityOf(const QPhysicalDrive& drive) {
    return static_cast<uint32_t>(DriveBlockCountAtom(drive.GetBus(), drive.GetTarget(), drive.GetCache()).Value());
}

// A failed drive outside an array also passes, so GetPolicyChoices tests for failure separately.
bool IsFree(const QPhysicalDrive& drive) { return !drive.IsArrayMember() && !drive.IsSpare(); }

// The data drives of a group list entry for the array, with their capacities.
DriveList DataDrivesOf(const QArray& array) {
    // The slot index is kept as the device index, which later lets the same drive be found again
    // in any copy of the controller.
    DriveList list;
    for (uint16_t index = 0; index < kDriveSlots; ++index)
        if (const QPhysicalDrive* drive = array.GetDrives().Get(index))
            list.Insert(DriveRecord{index, CapacityOf(*drive)});
    return list;
}

// Two drive sets: a data drive container of the controller's own drives.
void AddControllerDrive(QScsiController& controller, QSparePhysicalDriveContainer& set, uint16_t index) {
    if (const QPhysicalDrive* drive = controller.GetPhysicalDrives().Get(index)) set.Add(*drive);
}

}  // namespace

// Construction, binding and the options.

AutoConfigurator::AutoConfigurator(QScsiController* controller) { Bind(controller); }

// The copy works on the same bound controller but owns a snapshot of its own, so a later Bind on
// one object leaves the other's starting state alone.
AutoConfigurator::AutoConfigurator(const AutoConfigurator& other)
    : migration_(other.migration_),
      raidType_(other.raidType_),
      spare_(other.spare_),
      policy_(other.policy_),
      controller_(other.controller_),
      initialised_(other.initialised_) {
    if (other.snapshot_) {
        ActiveControllerGuard guard;
        snapshot_ = std::make_unique<QScsiController>(*other.snapshot_);
    }
}

AutoConfigurator& AutoConfigurator::operator=(const AutoConfigurator& other) {
    // Without this return, self-assignment would reset the snapshot, then find nothing to copy
    // from and lose the starting state.
    if (&other == this) return *this;
    migration_ = other.migration_;
    raidType_ = other.raidType_;
    spare_ = other.spare_;
    policy_ = other.policy_;
    controller_ = other.controller_;
    initialised_ = other.initialised_;
    ActiveControllerGuard guard;
    snapshot_.reset();
    if (other.snapshot_) snapshot_ = std::make_unique<QScsiController>(*other.snapshot_);
    return *this;
}

AutoConfigurator::~AutoConfigurator() {
    // The snapshot is released by hand while the guard still exists. Left to the member's own
    // destruction, it would go after the guard had already ended.
    ActiveControllerGuard guard;
    snapshot_.reset();
}

// The snapshot is the controller as it stands at this moment, and proposals later start again from
// it. A null controller leaves no snapshot. The chosen options are not touched, so
// InitialiseDefaults has to be called for fresh ones.
void AutoConfigurator::Bind(QScsiController* controller) {
    initialised_ = false;
    controller_ = controller;
    ActiveControllerGuard guard;
    snapshot_.reset();
    if (controller_ != nullptr) snapshot_ = std::make_unique<QScsiController>(*controller_);
}

// Migration is worked out first under the policy held so far. If SetDefaultPolicy then finds
// another policy, SetPolicy works it out again; if the policy stays the same, the first result
// stands.
void AutoConfigurator::InitialiseDefaults() {
    SetDefaultMigration();
    SetDefaultRaidTypeAndSpare();
    SetDefaultSpare();
    SetDefaultPolicy();
    initialised_ = true;
}

// Replaces any earlier spare choice with the default for the new level, so a differing choice has
// to be set afterwards.
void AutoConfigurator::SetRaidType(int raidCode) {
    raidType_ = raidCode;
    spare_ = SpareDefault(raidCode) ? 1 : 0;
}

// The new policy must be stored before the migration default is derived, because
// GetMigrationChoices reads it. Setting the same policy again keeps the migration option as
// chosen.
void AutoConfigurator::SetPolicy(int policy) {
    if (policy == policy_) return;
    policy_ = policy;
    SetDefaultMigration();
}

// Takes the numerically highest RAID code in the controller's table that the drives reach without
// a spare. With no controller, no table or no match it stays 0.
void AutoConfigurator::SetDefaultRaidTypeAndSpare() {
    int best = 0;
    if (controller_ != nullptr) {
        const std::unique_ptr<ControllerRaidTable> table = controller_->GetRaidTable();
        if (table)
            for (auto it = table->Begin(); !(it == table->End()); ++it)
                if (it.GetCode() > best && IsReachable(CodeOf(it.GetCode(), false))) best = it.GetCode();
    }
    raidType_ = best;
    spare_ = SpareDefault(best) ? 1 : 0;
}

void AutoConfigurator::SetDefaultSpare() { spare_ = SpareDefault(raidType_) ? 1 : 0; }

void AutoConfigurator::SetDefaultPolicy() {
    int policy = kAddArraysAndLogicalDrives;
    GetPolicyChoices(policy);
    SetPolicy(policy);
}

void AutoConfigurator::SetDefaultMigration() {
    int option = kNoMigration;
    GetMigrationChoices(option);
    migration_ = option;
}

// Codes the controller allows and the drives reach.

bool AutoConfigurator::IsAllowed(int code) const {
    if (controller_ == nullptr) return false;
    const std::unique_ptr<public_RAID::Raid> level = CreateRaidLevel(static_cast<unsigned>(RaidOf(code)));
    QError dropped;
    return level && level->CheckRaidTable(*controller_, dropped);
}

int AutoConfigurator::MaxDrivesForCode(int code) const {
    const std::unique_ptr<public_RAID::Raid> level = CreateRaidLevel(static_cast<unsigned>(RaidOf(code)));
    return level ? static_cast<int>(level->GetMaximumDrives()) : 1;
}

// Judges by the largest group alone and takes the first allowed choice. For five drives that is 9
// if dual parity is allowed, else 7 if RAID 5 is, else 0.
int AutoConfigurator::BestCode(const DriveGrouping& grouping) const {
    const int countClass = CountClass(grouping.largestGroup);
    for (int row = 0; row < 2; ++row)
        if (const int code = BestCodeChoice(row, countClass); IsAllowed(code)) return code;
    return 0;
}

// The code decides how large a group may get: its level's drive maximum, held between 1 and 64.
// The limit has to be in place before Split cuts the collected drives into groups.
DriveGrouping AutoConfigurator::Grouping(QScsiController& controller, bool unassignedOnly, int code) const {
    DriveGrouping grouping;
    grouping.maxPerGroup = static_cast<uint16_t>(std::clamp(MaxDrivesForCode(code), 1, 64));
    if (unassignedOnly)
        grouping.CollectUnassignedHealthy(controller);
    else
        grouping.CollectHealthy(controller);
    grouping.Split();
    return grouping;
}

bool AutoConfigurator::IsReachable(int code) const {
    if (controller_ == nullptr) return false;
    const DriveGrouping grouping = Grouping(*controller_, false, code);
    // The ranking is not enough for a mirror with spare. Four drives may have 8 as best code, and
    // 3 is below 8, yet an even group has no drive to spare. So some group must have an odd count
    // of at least three.
    if (code == 3) {
        for (int g = grouping.groups.GetCount() - 1; g >= 0; --g)
            if (Raid1SpareCode(CountClass(grouping.groups[static_cast<uint16_t>(g)].GetCount())) == 3) return true;
        return false;
    }
    return code <= BestCode(grouping);
}

// RAID 0 is ruled out up front, because CodeOf would map it to 1 even with a spare and the test
// would then pass without one.
bool AutoConfigurator::SpareDefault(int raidCode) const {
    return raidCode != kRaid0Code && IsReachable(CodeOf(raidCode, true));
}

// Spares.

AutoConfigurator::Spare AutoConfigurator::SpareCandidate(const DriveGrouping& grouping, int code) {
    Spare spare;
    for (int g = grouping.groups.GetCount() - 1; g >= 0; --g) {
        const DriveGroup& group = grouping.groups[static_cast<uint16_t>(g)];
        if (!PlanSpareFromGroup(group.GetCount(), code)) continue;
        if (!spare.present || group.GetLargestCapacity() > spare.capacity) {
            spare.present = true;
            spare.capacity = group.GetLargestCapacity();
            spare.deviceIndex = group.GetLargestDeviceIndex();
        }
    }
    return spare;
}

AutoConfigurator::Spare AutoConfigurator::ExistingSpare(QScsiController& controller) {
    Spare spare;
    ForEachArray(controller, [&spare](QArray& array) {
        for (uint16_t index = 0; index < kDriveSlots; ++index) {
            const QPhysicalDrive* drive = array.GetDrives().GetSpare(index);
            // Empty slots and unhealthy spares are passed over, so a larger but unhealthy spare
            // cannot hide a smaller usable one.
            if (drive == nullptr || !drive->IsHealthy()) continue;
            const uint32_t capacity = CapacityOf(*drive);
            if (!spare.present || capacity > spare.capacity) spare = Spare{true, capacity, index};
        }
    });
    return spare;
}

// Existing arrays.

int AutoConfigurator::HighestCodeInUse() const {
    int highest = 0;
    ForEachArray(*controller_, [&highest](QArray& array) {
        ForEachLogicalDrive(array, [&](const QLogicalDrive& drive) {
            int code = CodeOfRaid(NormalizeRaidCode(drive.GetRaidCode()));
            if (code == 4) code = 6;
            if (array.HasSpares()) code = SpareVariant(code);
            highest = std::max(highest, code);
        });
    });
    return highest;
}

// An array can grow only as far as its most restrictive logical drive allows, so the smallest
// maximum wins. A group not yet tied to an array gets the limit of the highest code in use, and an
// array without logical drives is practically unlimited.
int AutoConfigurator::DriveLimit(uint16_t arrayNumber) const {
    const QArray* array = controller_->GetArrays().Get(arrayNumber);
    if (array == nullptr) return MaxDrivesForCode(HighestCodeInUse());
    int limit = 32767;
    ForEachLogicalDrive(*array, [&limit](const QLogicalDrive& drive) {
        if (const auto level = CreateRaidLevel(NormalizeRaidCode(drive.GetRaidCode())))
            limit = std::min(limit, static_cast<int>(level->GetMaximumDrives()));
    });
    return limit;
}

DriveGroupList AutoConfigurator::ExistingArrayGroups(QScsiController& controller) const {
    DriveGroupList groups;
    ForEachArray(controller, [&](QArray& array) {
        // One unhealthy drive keeps the whole array out of the plan. The return leaves only the
        // lambda, so the walk goes on with the next array.
        for (uint16_t index = 0; index < kDriveSlots; ++index)
            if (const QPhysicalDrive* drive = array.GetDrives().Get(index); drive && !drive->IsHealthy()) return;
        DriveGroup group(DataDrivesOf(array));
        group.arrayNumber = array.GetNumber();
        if (array.GetLogicalDrives().GetCount() == 0) {
            group.raidCode = kUnknownRaidCode;
        } else {
            ForEachLogicalDrive(array, [&](const QLogicalDrive& drive) {
                const int code = NormalizeRaidCode(drive.GetRaidCode());
                // The mirror mark is set even when a higher level also lives on the array, because
                // one RAID 1 drive is enough to require an even drive count in Distribute.
                if (code == kRaid1Code) group.mirror = true;
                if (code > group.raidCode && IsAllowed(CodeOfRaid(code))) group.raidCode = code;
            });
        }
        groups.Insert(group);
    });
    return groups;
}

// Distribution of free drives over the groups.

bool AutoConfigurator::TryMigration(const DriveGroup& existing, const DriveGroup& free, int target) const {
    // Tries the change on a scratch controller, so neither the bound one nor the proposal is
    // touched. The guard is declared first and therefore outlives the copy. All free drives go
    // into the test along with the array's own.
    ActiveControllerGuard guard;
    QScsiController copy(*controller_);
    copy.Activate();
    QArray* array = copy.GetArrays().Get(existing.arrayNumber);
    if (array == nullptr) return false;
    QError dropped;
    if (!array->CanChangeRaidOrStripe(dropped)) return false;
    QSparePhysicalDriveContainer set;
    for (uint16_t index = 0; index < kDriveSlots; ++index)
        if (array->GetDrives().Get(index) != nullptr) AddControllerDrive(copy, set, index);
    for (uint16_t i = 0; i < free.GetCount(); ++i) AddControllerDrive(copy, set, free.drives[i].deviceIndex);
    AspectHandle<ArrayRaidAndStripeSizeMigrationAspect> aspect = array->GetRaidAndStripeSizeMigrationAspect();
    aspect->ExpandWithDrives(set);
    return aspect->CanMigrate(kRaid1Code, static_cast<uint8_t>(target), dropped);
}

// Hands one group of free drives to existing groups in rounds. A round finds the group that would
// end up largest, gives it the smallest free drives it can take and goes on with the rest. Drives
// that fit nowhere become a group of their own. The loop ends because a winner takes at least one
// drive and a round without a winner returns.
void AutoConfigurator::Distribute(DriveGroup free, DriveGroupList& groups) const {
    std::vector<int> targets;
    if (migration_ == kRaid5Only) targets = {kRaid5Code};
    if (migration_ == kDualParityOnly) targets = {kDoubleParityShieldCode};
    // Dual parity stands first, so RAID 5 is tried only if that fails. Under kNoMigration the list
    // stays empty and mirrors grow by even numbers only.
    if (migration_ == kMigrateIfNecessary) targets = {kDoubleParityShieldCode, kRaid5Code};
    while (free.GetCount() != 0) {
        const uint32_t smallest = free.GetSmallestCapacity();
        int winner = -1;
        int bestGain = 0;
        int winnerTake = 0;
        int winnerTarget = -1;
        for (int g = groups.GetCount() - 1; g >= 0; --g) {
            const DriveGroup& existing = groups[static_cast<uint16_t>(g)];
            const uint32_t limit = CapacityLimit(existing.drives.Smallest());
            // The smallest free drive must be at least as large as the group's smallest and below
            // its limit; otherwise no free drive of this round can start the growth.
            if (existing.GetSmallestCapacity() > smallest || smallest >= limit) continue;
            const int driveLimit = DriveLimit(existing.arrayNumber);
            const int room = std::max(0, driveLimit - existing.GetCount());
            int take = std::min(room, static_cast<int>(free.GetCount()));
            // Reads the last of the first n drives as the largest, which holds only while the list
            // is in ascending order of capacity.
            auto largestTaken = [&free](int n) {
                return n > 0 ? free.drives[static_cast<uint16_t>(n - 1)].capacity : 0u;
            };
            int target = -1;
            // A mirror cannot take an odd number of drives and stay a mirror. With four mirrored
            // and three free, a possible migration takes all three and ends at seven drives;
            // otherwise one is given up and the group ends at six. A single free drive then leaves
            // nothing to take.
            if (existing.mirror && take % 2 == 1) {
                for (int to : targets) {
                    if (IsAllowed(CodeOf(to, false)) && existing.GetCount() + free.GetCount() < driveLimit &&
                        TryMigration(existing, free, to)) {
                        target = to;
                        break;
                    }
                }
                if (target < 0) --take;
            }
            if (take <= 0) continue;
            // Some drives are too large for this group, so the count starts again and stops at the
            // first one at the limit. A mirror is made even once more, after which a target found
            // above no longer applies, since the migration below needs an odd total.
            if (largestTaken(take) >= limit) {
                take = 0;
                while (take < free.GetCount() && free.drives[static_cast<uint16_t>(take)].capacity < limit) ++take;
                if (existing.mirror && take % 2 == 1) --take;
                if (take <= 0) continue;
            }
            const int gain = existing.GetCount() + take;
            // Compares final group sizes, not drives gained. Only a larger size wins, so on a tie
            // the group with the higher index keeps the place.
            if (gain > bestGain) {
                winner = g;
                bestGain = gain;
                winnerTake = take;
                winnerTarget = target;
            }
        }
        if (winner < 0) {
            groups.Insert(free);  // a full list leaves the group out
            return;
        }
        DriveGroup& chosen = groups[static_cast<uint16_t>(winner)];
        for (int i = 0; i < winnerTake; ++i) chosen.drives.Insert(free.drives[static_cast<uint16_t>(i)]);
        if (winnerTarget >= 0 && chosen.mirror && chosen.GetCount() % 2 == 1) {
            chosen.AddMigration(kRaid1Code, winnerTarget);
            if (chosen.raidCode < winnerTarget) chosen.raidCode = winnerTarget;
        }
        // The winner took the smallest drives from the front, so the rest is the tail: with five
        // free and three taken, the two largest go into the next round.
        const DriveList rest = free.drives.Tail(static_cast<uint16_t>(free.GetCount() - winnerTake));
        free = DriveGroup(rest);
    }
}

// New arrays follow the highest level found in the groups, with RAID 5 in place of RAID 4. If the
// unknown code comes out highest, the special code 10 is returned instead of a level.
int AutoConfigurator::NewArrayCode(const DriveGroupList& groups) const {
    int highest = 0;
    for (uint16_t g = 0; g < groups.GetCount(); ++g) highest = std::max(highest, static_cast<int>(groups[g].raidCode));
    if (highest == kUnknownRaidCode) return kCodeBesideEmptyArray;
    const int code = CodeOfRaid(highest);
    return code == 4 ? 6 : code;
}

// Building arrays and logical drives.

void AutoConfigurator::MakeNewArray(QScsiController& controller, const DriveGroup& group, const Spare& spare,
                                    int code) const {
    auto canAdd = [&controller] {
        QError dropped;
        return controller.CanCreateArray(dropped) && QLogicalDrive::CanCreateLogicalDrive(dropped);
    };
    // With no room for another array or logical drive the group is left unassigned, without an
    // error to the caller.
    if (!canAdd()) return;
    const unsigned count = group.GetCount();
    const int plan = PlanCode(count, code);
    // Here the value means that no drive is excluded, since FillArray compares it with device
    // indexes.
    uint16_t excluded = kNewArrayNumber;
    QArray array = controller.NewArray();
    const uint16_t number = array.GetNumber();
    if (spare.present) {
        // A group does not share its own largest drive with itself, and the spare must be at least
        // as large as the group's smallest drive.
        if (PlanSharedSpare(count, code) && spare.deviceIndex != group.GetLargestDeviceIndex() &&
            group.GetSmallestCapacity() <= spare.capacity) {
            if (const QPhysicalDrive* drive = controller.GetPhysicalDrives().Get(spare.deviceIndex)) {
                array.GetDrives().AddSpare(*drive);
                array.ResyncLogicalDrives();
            }
        }
        // An odd mirror gives up its own largest drive whichever group holds the chosen spare, as
        // that makes its count even. A parity group does so only if its largest drive is the
        // chosen one. The excluded index then keeps that drive out of the data drives.
        if (PlanSpareFromGroup(count, code) && (plan == 2 || ((plan == 4 || plan == 6 || plan == 8) &&
                                                              group.GetLargestDeviceIndex() == spare.deviceIndex))) {
            excluded = group.GetLargestDeviceIndex();
            if (const QPhysicalDrive* drive = controller.GetPhysicalDrives().Get(excluded)) {
                array.GetDrives().AddSpare(*drive);
                array.ResyncLogicalDrives();
            }
        }
    } else if (plan == 2 && count % 2 == 1) {
        // Without a spare, an odd mirror group is split in two. Five drives give a mirror of the
        // four smallest and an array of the largest alone, for which PlanCode returns 1, so RAID
        // 0.
        controller.GetArrays().Add(array);
        FillArray(controller, *controller.GetArrays().Get(number), group.drives.Head(static_cast<uint16_t>(count - 1)),
                  {}, code, kNewArrayNumber);
        // The first array may have used up the last free place, so the limits are tested again; if
        // they are reached, the lone drive stays unassigned.
        if (!canAdd()) return;
        QArray lone = controller.NewArray();
        const uint16_t loneNumber = lone.GetNumber();
        controller.GetArrays().Add(lone);
        FillArray(controller, *controller.GetArrays().Get(loneNumber), group.drives.Tail(1), {}, code, kNewArrayNumber);
        return;
    }
    controller.GetArrays().Add(array);
    FillArray(controller, *controller.GetArrays().Get(number), group.drives, {}, code, excluded);
}

// Brings the array to its final drives and then fills its space. With migrations the change runs
// through the aspect, which needs the full drive set before Migrate and Apply; otherwise drives
// not yet held are added directly. An empty drive list is fine and still leads to new logical
// drives in the free space.
void AutoConfigurator::FillArray(QScsiController& controller, QArray& array, const DriveList& drives,
                                 const Migrations& migrations, int code, uint16_t excluded) const {
    QSparePhysicalDriveContainer set;
    for (uint16_t index = 0; index < kDriveSlots; ++index)
        if (array.GetDrives().Get(index) != nullptr) AddControllerDrive(controller, set, index);
    for (uint16_t i = 0; i < drives.GetCount(); ++i)
        if (drives[i].deviceIndex != excluded) AddControllerDrive(controller, set, drives[i].deviceIndex);
    if (!migrations.empty()) {
        AspectHandle<ArrayRaidAndStripeSizeMigrationAspect> aspect = array.GetRaidAndStripeSizeMigrationAspect();
        aspect->ExpandWithDrives(set);
        for (const auto& [from, to] : migrations) aspect->Migrate(static_cast<uint8_t>(from), static_cast<uint8_t>(to));
        aspect->Apply();
    } else {
        for (uint16_t index = 0; index < kDriveSlots; ++index)
            if (const QPhysicalDrive* drive = set.Get(index); drive && array.GetDrives().Get(index) == nullptr)
                array.GetDrives().Add(*drive);
        if (std::unique_ptr<ContextCapsule> context = array.GetContext()) array.ReceiveContext(*context);
        array.ResyncLogicalDrives();
    }
    // The plan is looked up again with the data drives now present. Five drives under code 9 with
    // one excluded as spare leave four, and row 4 still gives dual parity.
    CreateLogicalDrives(array, PlanCode(array.GetDataDriveCount(), code));
}

void AutoConfigurator::CreateLogicalDrives(QArray& array, int planCode) const {
    const auto raid = static_cast<uint8_t>(RaidOf(planCode));
    const uint16_t stripe = StripeSizeSuggester(&controller_->GetControllerServices()).Suggest(raid, array);
    uint64_t minimum = 0;
    QArray::GetMinimumLogicalDriveSize(minimum);
    minimum = std::max<uint64_t>(minimum, 2048);
    // Every pass asks for the largest drive the array still allows and adds it. The loop ends when
    // the size is no more than the minimum or the logical drive limit is reached.
    for (;;) {
        const uint64_t size = array.GetMaximumLogicalDriveSize(raid, stripe, 0xFD00);
        QError dropped;
        if (size <= minimum || !array.CheckLogicalDriveLimit(dropped)) return;
        QLogicalDrive drive = array.NewLogicalDrive();
        // The level first: a new level brings its default stripe size.
        drive.SetRaidCode(raid);
        drive.SetStripeSize(stripe);
        drive.SetDriveBitmap(array.GetDriveBitmap());
        // The requested size is a 32-bit value. If 5,000,000,000 were available, this drive would
        // ask for 4,294,967,295 and the next pass would deal with what remains.
        drive.SetRequestedSize(static_cast<uint32_t>(std::min<uint64_t>(size, 0xFFFFFFFFu)));
        drive.RefreshAfterChange();
        array.GetLogicalDrives().Add(drive);
        if (std::unique_ptr<ContextCapsule> context = array.GetContext()) array.ReceiveContext(*context);
        array.ResyncLogicalDrives();
    }
}

// Proposals.

std::unique_ptr<QScsiController> AutoConfigurator::RebuildProposal(int code) const {
    ActiveControllerGuard guard;
    auto proposal = std::make_unique<QScsiController>(*controller_);
    // Groups are formed from the healthy drives of the bound controller, array members included,
    // because a rebuild gives up the present arrays.
    const DriveGrouping grouping = Grouping(*controller_, false, code);
    proposal->Activate();
    // An unreachable code returns an unchanged copy; the configuration must not be cleared before
    // this test.
    if (code > BestCode(grouping)) return proposal;
    proposal->ClearConfiguration();
    Spare spare;
    if (IsSpareCode(code)) spare = SpareCandidate(grouping, code);
    for (int g = grouping.groups.GetCount() - 1; g >= 0; --g)
        MakeNewArray(*proposal, grouping.groups[static_cast<uint16_t>(g)], spare, code);
    proposal->UpdateDriveRoles();
    return proposal;
}

// Grows existing arrays with free drives and makes new arrays from those that fit nowhere.
// Existing arrays are planned first as groups, and the result is carried out on the proposal only
// after all free drives have been distributed.
std::unique_ptr<QScsiController> AutoConfigurator::ExpansionProposal() const {
    ActiveControllerGuard guard;
    auto proposal = std::make_unique<QScsiController>(*controller_);
    proposal->Activate();
    const DriveGroupList existing = ExistingArrayGroups(*proposal);
    const DriveGrouping grouping = Grouping(*proposal, true, HighestCodeInUse());
    const Spare spare = ExistingSpare(*proposal);
    DriveGroupList groups = existing;
    for (int g = grouping.groups.GetCount() - 1; g >= 0; --g)
        Distribute(grouping.groups[static_cast<uint16_t>(g)], groups);
    // Distribute may have made scratch copies active in TryMigration, so the proposal is activated
    // again before it is changed.
    proposal->Activate();
    int code = NewArrayCode(groups);
    if (spare.present) code = SpareVariant(code);
    for (int g = groups.GetCount() - 1; g >= 0; --g) {
        const DriveGroup& group = groups[static_cast<uint16_t>(g)];
        if (group.arrayNumber == kNewArrayNumber) {
            MakeNewArray(*proposal, group, spare, code);
            continue;
        }
        QArray* array = proposal->GetArrays().Get(group.arrayNumber);
        if (array == nullptr) continue;
        DriveList added;
        for (uint16_t i = 0; i < group.GetCount(); ++i)
            if (array->GetDrives().Get(group.drives[i].deviceIndex) == nullptr) added.Insert(group.drives[i]);
        // Arrays that gained no drive pass through here too, which is how unused space in them
        // turns into logical drives.
        FillArray(*proposal, *array, added, group.migrations, CodeOfRaid(group.raidCode), kNewArrayNumber);
    }
    // Arrays that still have no logical drive at this point are dropped, so the proposal does not
    // end with empty arrays.
    for (uint16_t number = 0; number < kArraySlots; ++number)
        if (const QArray* array = proposal->GetArrays().Get(number); array && array->GetLogicalDrives().GetCount() == 0)
            proposal->GetArrays().RemoveAt(number);
    proposal->UpdateDriveRoles();
    return proposal;
}

// Leaves existing arrays as they are and uses only unassigned drives. The level and the spare
// follow the existing arrays, unless NewArrayCode gives 10.
std::unique_ptr<QScsiController> AutoConfigurator::NewArraysProposal() const {
    ActiveControllerGuard guard;
    auto proposal = std::make_unique<QScsiController>(*controller_);
    proposal->Activate();
    const DriveGrouping grouping = Grouping(*proposal, true, HighestCodeInUse());
    const DriveGroupList existing = ExistingArrayGroups(*proposal);
    int code = NewArrayCode(existing);
    Spare spare;
    if (code != kCodeBesideEmptyArray) {
        spare = ExistingSpare(*proposal);
    } else if (IsAllowed(9)) {
        spare = SpareCandidate(grouping, 9);
        code = 8;
    } else {
        spare = SpareCandidate(grouping, 7);
        code = 6;
    }
    if (code == 4) code = 6;
    if (spare.present) code = SpareVariant(code);
    proposal->Activate();
    for (int g = grouping.groups.GetCount() - 1; g >= 0; --g)
        MakeNewArray(*proposal, grouping.groups[static_cast<uint16_t>(g)], spare, code);
    proposal->UpdateDriveRoles();
    return proposal;
}

// Starts again from the snapshot, so repeated calls with other options do not pile up. When adding
// arrays, the new ones are assigned first, because ExpansionProposal reads the bound controller
// and then sees the drives they took as used.
void AutoConfigurator::BuildProposal() {
    if (controller_ == nullptr || !snapshot_) return;
    ActiveControllerGuard guard;
    *controller_ = *snapshot_;
    switch (policy_) {
        case kReconfigure: *controller_ = *RebuildProposal(CodeOf(raidType_, spare_ != 0)); break;
        case kExpand: *controller_ = *ExpansionProposal(); break;
        case kAddArraysAndLogicalDrives:
            *controller_ = *NewArraysProposal();
            *controller_ = *ExpansionProposal();
            break;
        default: break;
    }
}

bool AutoConfigurator::HasDriveForArray(uint16_t number) {
    return controller_ != nullptr && HasDriveToExpandArray(*controller_, number);
}

// Choices.

std::vector<int> AutoConfigurator::GetRaidTypeChoices() {
    std::vector<int> choices;
    if (controller_ == nullptr) return choices;
    const std::unique_ptr<ControllerRaidTable> table = controller_->GetRaidTable();
    if (!table) return choices;
    for (auto it = table->Begin(); !(it == table->End()); ++it) {
        const int level = it.GetCode();
        if (level == kRaid4Code) continue;
        // A level is offered if it can be had with or without a spare, so a level whose plain code
        // fails may still appear.
        if (IsReachable(CodeOf(level, false)) || IsReachable(CodeOf(level, true))) choices.push_back(level);
    }
    return choices;
}

bool AutoConfigurator::IsSpareAvailable() { return SpareDefault(raidType_); }

// Builds the complete expansion and looks for an array that gained data drives. A proposal that
// only adds arrays does not count, as those numbers are not held by the bound controller. The
// answer depends on migration_, which the callers set beforehand.
bool AutoConfigurator::IsExpansionPossible() {
    const std::unique_ptr<QScsiController> proposal = ExpansionProposal();
    ActiveControllerGuard guard;
    for (uint16_t number = 0; number < kArraySlots; ++number) {
        const QArray* planned = proposal->GetArrays().Get(number);
        if (planned == nullptr) continue;
        // CanExpandArray is asked of the bound controller's array, so that controller is made
        // active after the proposal's work.
        controller_->Activate();
        QArray* held = controller_->GetArrays().Get(number);
        QError dropped;
        if (held != nullptr && planned->GetDataDriveCount() > held->GetDataDriveCount() &&
            held->CanExpandArray(dropped))
            return true;
    }
    return false;
}

namespace {

// Restores the bound controller and the migration option on scope exit.
class SavedBinding {
public:
    SavedBinding(QScsiController& controller, const QScsiController& snapshot, int32_t& migration)
        : controller_(controller), migration_(migration), savedMigration_(migration) {
        ActiveControllerGuard guard;
        saved_ = std::make_unique<QScsiController>(controller);
        controller_ = snapshot;
    }
    // A copy would put the saved state back a second time, at some later moment, over newer
    // content.
    SavedBinding(const SavedBinding&) = delete;
    SavedBinding& operator=(const SavedBinding&) = delete;
    ~SavedBinding() {
        migration_ = savedMigration_;
        ActiveControllerGuard guard;
        controller_ = *saved_;
        saved_.reset();
    }

private:
    QScsiController& controller_;
    std::unique_ptr<QScsiController> saved_;
    // Refers to the configurator's own option, so trial values set during the scope take effect in
    // Distribute and are undone at the end.
    int32_t& migration_;
    int32_t savedMigration_;
};

}  // namespace

std::vector<int> AutoConfigurator::GetPolicyChoices(int& defaultPolicy) {
    defaultPolicy = kAddArraysAndLogicalDrives;
    std::vector<int> choices;
    if (controller_ == nullptr || !snapshot_) return choices;
    const SavedBinding saved(*controller_, *snapshot_, migration_);
    // Lets growth that needs a change of level count as possible, whatever option is chosen at the
    // moment.
    migration_ = kMigrateIfNecessary;
    ActiveControllerGuard guard(*controller_);
    bool freeDrive = false;
    for (uint16_t index = 0; index < kDriveSlots && !freeDrive; ++index)
        if (const QPhysicalDrive* drive = controller_->GetPhysicalDrives().Get(index))
            freeDrive = IsFree(*drive) && !drive->IsFailed();
    if (freeDrive) {
        ByteValue configured;
        controller_->GetStoredIdentifyFlag(configured);
        // With a free drive and a stored flag of 0, reconfiguring is offered and becomes the
        // default. For other values the default remains adding arrays, even when expansion is
        // offered as well.
        if (configured.Get() == 0) {
            defaultPolicy = kReconfigure;
            return {kReconfigure, kAddArraysAndLogicalDrives};
        }
        if (IsExpansionPossible()) return {kExpand, kAddArraysAndLogicalDrives};
        return {kAddArraysAndLogicalDrives};
    }
    // Without a free drive only unused space in an array free of drive faults can be put to use.
    // If there is none, the list is empty while the default still names adding arrays.
    controller_->Activate();
    bool room = false;
    ForEachArray(*controller_,
                 [&room](QArray& array) { room = room || (!array.HasDriveFault() && array.HasFreeSpace()); });
    if (room) {
        defaultPolicy = kExpand;
        return {kExpand};
    }
    return choices;
}

// Applies to the expand policy only; other policies get an empty list. Expansion is tried without
// migration first, and migration is offered, as the default, only if it makes an otherwise
// impossible growth possible.
std::vector<int> AutoConfigurator::GetMigrationChoices(int& defaultOption) {
    defaultOption = kNoMigration;
    if (policy_ != kExpand || controller_ == nullptr || !snapshot_) return {};
    const SavedBinding saved(*controller_, *snapshot_, migration_);
    migration_ = kNoMigration;
    if (IsExpansionPossible()) return {kNoMigration};
    migration_ = kMigrateIfNecessary;
    if (IsExpansionPossible()) {
        defaultOption = kMigrateIfNecessary;
        return {kNoMigration, kMigrateIfNecessary};
    }
    return {kNoMigration};
}
