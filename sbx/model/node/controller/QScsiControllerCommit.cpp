// The controller node's way back to its controller: the edited model written
// into the cached commands before a commit, the configuration dropped or
// cleared, and the cache let go of after a commit.
#include <cstdint>

#include "atoms/ControllerFields.h"
#include "atoms/LogicalDriveConfigFields.h"
#include "atoms/LogicalDriveStatusFields.h"
#include "model/node/access/AccessControlList.h"
#include "model/node/checks/FaultLists.h"
#include "model/node/controller/ActiveController.h"
#include "model/node/controller/ModelWalk.h"
#include "model/node/controller/QScsiController.h"
#include "model/parts/UniqueVolumeId.h"

namespace {

constexpr int kFaultSpareTooSmallForArray = 1038;
constexpr uint8_t kLogicalDriveNumbers = 32;
// One bit for each of the 32 logical drive numbers, bit 0 for number 0, so a whole set fits in a
// uint32_t.
constexpr uint32_t kAllNumbers = 0xFFFFFFFFu;

}  // namespace

// Starts with every number free and clears the bit of each logical drive found. With drives 0 and
// 2 present the result is 0xFFFFFFFA; with none it stays 0xFFFFFFFF.
uint32_t QScsiController::FreeLogicalDriveNumbers() {
    uint32_t free = kAllNumbers;
    ForEachLogicalDrive(
        *this,
        [&free](QLogicalDrive& drive) {
            // A shift by 32 or more is undefined for a 32-bit value, so a larger number is passed
            // over.
            if (drive.GetNumber() < kLogicalDriveNumbers) free &= ~(1u << drive.GetNumber());
        },
        WalkOrder::kByNumber, WalkOrder::kByNumber);
    return free;
}

// Bits are only added to the mask: a number in use keeps the setting it already has.
void QScsiController::DisableAcceleratorsOfFreeNumbers(uint32_t free) {
    CacheDisableMaskAtom mask(cache_.get());
    mask = static_cast<unsigned long>(static_cast<uint32_t>(mask.Value()) | free);
}

// Clears both marks on every physical drive, then sets them again from the arrays, so a drive that
// has left its array does not keep an old mark.
void QScsiController::RenewMembershipMarks() {
    for (uint16_t slot = 0; slot < kContainerCapacity<QPhysicalDrive>; ++slot) {
        if (QPhysicalDrive* drive = physicalDrives_.Get(slot)) {
            drive->SetArrayMember(false);
            drive->SetSpare(false);
        }
    }
    ForEachArray(*this, [this](QArray& array) {
        const QSparePhysicalDriveContainer& drives = array.GetDrives();
        for (uint16_t slot = 0; slot < kContainerCapacity<QPhysicalDrive>; ++slot) {
            // Arrays and controller use the same slot index. The mark goes on the controller's own
            // drive object, not on the array's entry.
            QPhysicalDrive* held = physicalDrives_.Get(slot);
            if (held == nullptr) continue;
            if (drives.Get(slot) != nullptr) held->SetArrayMember(true);
            if (drives.GetSpare(slot) != nullptr) held->SetSpare(true);
        }
    });
}

void QScsiController::UpdateDriveRoles() {
    if (!cache_) return;
    ActiveControllerGuard guard(*this);
    RenewMembershipMarks();
    const uint32_t free = FreeLogicalDriveNumbers();
    for (uint8_t number = 0; number < kLogicalDriveNumbers; ++number) {
        if ((free & (1u << number)) == 0) continue;
        uint8_t id[4];
        MakeUniqueVolumeId(id, static_cast<uint8_t>(GetKeyValue() & 0xFF), number);
        // The four id bytes are packed lowest first: 01 02 03 04 becomes 0x04030201.
        ConfigSignatureAtom(number, cache_.get()) = static_cast<unsigned long>(
            uint32_t(id[0]) | uint32_t(id[1]) << 8 | uint32_t(id[2]) << 16 | uint32_t(id[3]) << 24);
    }
}

// The order matters: undersized spares go first, so that the marks and the free numbers are taken
// from the arrays as they will be committed. Without a cache there is nothing to write to.
void QScsiController::PrepareCommit() {
    if (!cache_) return;
    ActiveControllerGuard guard(*this);
    QCache* cache = cache_.get();

    ForEachArray(*this, [](QArray& array) {
        const QErrorList faults = BuildArrayFaultList(array);
        bool removed = false;
        for (QErrorListIterator it = faults.GetIterator(); it.HasCurrent(); ++it) {
            // HasSpares is asked again for each fault, because an earlier one may have removed the
            // last spare.
            if (it.Current()->GetCode() != kFaultSpareTooSmallForArray || !array.HasSpares()) continue;
            for (unsigned short index : it.Current()->GetPhysicalDriveKeys()) {
                if (const QPhysicalDrive* spare = array.GetDrives().GetSpare(index)) {
                    // RemoveSpare gets a copy, so its argument does not depend on the entry being
                    // removed.
                    const QPhysicalDrive named(*spare);
                    array.GetDrives().RemoveSpare(named);
                    removed = true;
                }
            }
        }
        // One resync per changed array, after all its removals.
        if (removed) array.ResyncLogicalDrives();
    });

    const uint32_t free = FreeLogicalDriveNumbers();
    RenewMembershipMarks();
    const auto driveCount = static_cast<unsigned short>(physicalDrives_.GetCount());
    ForEachLogicalDrive(
        *this,
        [driveCount](QLogicalDrive& drive) {
            // This is the count of all physical drives on the controller, the same for each
            // logical drive.
            ControllerDriveCountAtom(drive.GetNumber(), drive.GetCache()) = driveCount;
        },
        WalkOrder::kByNumber, WalkOrder::kByNumber);
    DisableAcceleratorsOfFreeNumbers(free);
    // Numbers without a drive keep no host access.
    if (pathContext_) {
        const QACLFactory factory(*pathContext_);
        if (factory.IsSspSupported()) {
            const CountedHandle<AccessControlList> list = factory.CreateAccessControlList();
            if (list.Get() != nullptr) list.Get()->RemoveLogicalDrives(free);
        }
    }
    // Must follow the mask update above. With no logical drives all 32 bits are set and the flag
    // becomes true; a single clear bit makes it false.
    CacheAllOffAtom{cache} = static_cast<uint32_t>(CacheDisableMaskAtom(cache).Value()) == kAllNumbers;
    for (uint8_t number = 0; number < kLogicalDriveNumbers; ++number) {
        if ((free & (1u << number)) == 0) continue;
        uint8_t id[4];
        MakeUniqueVolumeId(id, static_cast<uint8_t>(GetKeyValue() & 0xFF), number);
        // Zero counts and offsets keep the values of a deleted drive from staying in the commands
        // under its number.
        LogicalDriveDriveCountAtom(number, cache) = 0;
        ConfigSignatureAtom(number, cache) = static_cast<unsigned long>(uint32_t(id[0]) | uint32_t(id[1]) << 8 |
                                                                        uint32_t(id[2]) << 16 | uint32_t(id[3]) << 24);
        BlocksPerDriveAtom(number, cache) = 0;
        DataOffsetAtom(number, cache) = 0;
    }
}

// Changes only the model; the cached commands keep the old configuration until PrepareCommit runs.
void QScsiController::DropConfiguration() {
    ActiveControllerGuard guard(*this);
    // The labels are collected first, so the removals do not disturb the walk.
    const LabelList<kContainerCapacity<QArray>> labels = arrays_.GetLabels();
    for (uint16_t i = 0; i < labels.GetCount(); ++i) arrays_.RemoveAt(labels.GetLabel(i));
    for (uint16_t slot = 0; slot < kContainerCapacity<QPhysicalDrive>; ++slot)
        if (QPhysicalDrive* drive = physicalDrives_.Get(slot)) drive->SetArrayMember(false);
    storedIdentifyFlag_ = 0;
    const ActivationStamp stamp = ActiveControllerState::NextStamp();
    for (QNumberSource* source :
         {static_cast<QNumberSource*>(&logicalDriveNumbers_), static_cast<QNumberSource*>(&arrayNumbers_)}) {
        // Both number sources get the same new stamp before they start over.
        source->SetOwner(stamp);
        source->Reset();
    }
}

// Once the model is emptied, PrepareCommit finds all 32 numbers free and writes each as unused.
// The priorities and cache ratio are reset separately, as PrepareCommit does not touch them.
void QScsiController::ClearConfiguration() {
    if (!cache_) return;
    DropConfiguration();
    PrepareCommit();
    ActiveControllerGuard guard(*this);
    RebuildPriorityAtom{cache_.get()} = 0;
    ExpandPriorityAtom{cache_.get()} = 0;
    ResetCacheRatio();
}

void QScsiController::AfterCommit() {
    if (!cache_) return;
    ActiveControllerGuard guard(*this);
    cache_->Invalidate();
    // Told only after the invalidation, so the personality reacts to a cache already let go.
    personality_->OnCacheInvalidated();
}
