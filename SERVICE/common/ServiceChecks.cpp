/*
 * Answers yes-or-no questions about controllers, arrays, logical drives and physical drives from
 * fault lists, data atoms and the model's own rules. Those rules take a QError, which is a local
 * scratch here, so callers learn the result but not the reason. Larger checks are built from
 * smaller ones: CanAddSpareCheck runs through CanTakeSpareDrive and IsSpareCandidate down to
 * SmallestDataDriveSize. The record types carry a controller so that a check can serve as a
 * predicate over pointers; deletion records point to their controller, while spare and drop
 * records own a copy.
 */
#include "common/ServiceChecks.h"

#include "atoms/CachedDataAtoms.h"
#include "base/LogicalDriveReceiver.h"
#include "base/ValueConversions.h"
#include "common/CreationReceivers.h"
#include "model/keys/AspectHandle.h"
#include "model/node/planning/CreateLogicalDriveAspect.h"
#include "model/node/controller/ControllerPointer.h"
#include "model/node/planning/ModifyLogicalDriveAspect.h"
#include "model/devices/PathContext.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/devices/QPhysicalDrive.h"
#include "model/node/controller/QScsiController.h"
#include "values/QError.h"

namespace Service {

namespace {

// The occupied slots of a model container, ascending, read without marking
// the container.
template <class Container, class Test>
bool AnyElement(const Container& container, Test test) {
    // Slots can be empty, so the walk runs to the capacity and skips nulls; stopping at the
    // element count could miss later elements.
    for (uint16_t i = 0; i < container.GetCapacity(); ++i) {
        if (const auto* element = container.Get(i); element != nullptr && test(*element)) return true;
    }
    return false;
}

template <class Container, class Test>
bool EveryElement(const Container& container, Test test) {
    // An empty container passes, since no element fails the test. Callers that need at least one
    // element must check the count themselves.
    return !AnyElement(container, [&](const auto& element) { return !test(element); });
}

bool HasFault(const QLogicalDrive& drive, int code) { return drive.GetFaultList().Contains(code); }

// Expanding, queued for expansion, rebuilding or queued for rebuilding.
bool IsTransforming(const QLogicalDrive& drive) {
    // Both spare checks, CanManageSpares and AllowsSpareForLogicalDrives, refuse an array while
    // one of its drives is in such a state.
    return IsExpandingCheck(drive) || IsQueuedForExpansionCheck(drive) || IsRebuildingCheck(drive) ||
           IsQueuedForRebuildingCheck(drive);
}

// A usable drive belongs to no array, is no spare and has not failed.
bool HasUsableDrive(const QScsiController& controller) {
    return AnyElement(controller.GetPhysicalDrives(), [](const QPhysicalDrive& drive) {
        return IsUnassignedPhysicalDrive(drive) && !IsFailedPhysicalDrive(drive);
    });
}

// The context lives only until the return, and the controller comes back as a borrowed pointer.
// Null means that the context is of another kind or names no controller.
QScsiController* ControllerOf(const QLogicalDrive& drive) {
    const std::unique_ptr<ContextCapsule> context = drive.GetContext();
    const auto* named = dynamic_cast<const ScsiControllerContext*>(context.get());
    return named != nullptr && named->HasController() ? named->GetController() : nullptr;
}

bool CanUseSspOf(const QLogicalDrive& drive) {
    QScsiController* controller = ControllerOf(drive);
    QError scratch;
    // A drive whose controller cannot be found counts as unable to use SSP.
    return controller != nullptr && controller->CanUseSsp(scratch);
}

}  // namespace

// Controller checks.

bool IsSspUsable(QScsiController& controller) {
    // Both the feature itself and connection names must be usable; the SSP1 and SSP2 checks follow
    // the same pattern.
    QError scratch;
    return controller.CanUseSsp(scratch) && controller.CanUseConnectionNames(scratch);
}

bool IsSsp1Usable(QScsiController& controller) {
    QError scratch;
    return controller.CanUseSsp1(scratch) && controller.CanUseConnectionNames(scratch);
}

bool IsSsp2Usable(QScsiController& controller) {
    QError scratch;
    return controller.CanUseSsp2(scratch) && controller.CanUseConnectionNames(scratch);
}

bool HasDataLossStatus(QScsiController& controller) { return controller.GetLogicalDriveReconfigured(); }

bool HasValidPartitionCheck(QScsiController& controller) { return ExtractValue(controller, HasPartitionsValue()) != 0; }

bool HasSwvrSectorsCheck(QScsiController& controller) { return ExtractValue(controller, HasSwvrSectorsValue()) != 0; }

bool HasLogicalDriveCheck(const QScsiController& controller) {
    return AnyElement(controller.GetArrays(), [](const QArray& array) { return HasLogicalDriveCheck(array); });
}

bool IsConfiguredCheck(QScsiController& controller) { return ExtractValue(controller, StoredIdentifyFlagValue()) != 0; }

// The model's rules for a new array and a new logical drive must both agree, as the check covers
// creating the two together. They are asked only when a usable drive exists.
bool CanCreateArrayCheck(const QScsiController& controller) {
    if (!HasUsableDrive(controller)) return false;
    QError scratch;
    return QArray::CanCreateArray(scratch) && QLogicalDrive::CanCreateLogicalDrive(scratch);
}

bool CanClearConfigurationCheck(QScsiController& controller) {
    // Without arrays there is nothing to clear, so the answer is false before the deletion rule is
    // asked.
    if (controller.GetArrays().GetCount() == 0) return false;
    QError scratch;
    return ControllerPointer(&controller).CanDeleteAllLogicalDrives(scratch);
}

bool CanExpressConfigureCheck(const QScsiController& controller) {
    const auto& arrays = controller.GetArrays();
    // Room can come from a usable drive or from free space in an array without a drive fault.
    if (!HasUsableDrive(controller) &&
        !AnyElement(arrays, [](const QArray& array) { return !array.HasDriveFault() && array.HasFreeSpace(); }))
        return false;
    QError scratch;
    // One array with a drive fault rules out the whole controller, even if another array has free
    // space.
    return QLogicalDrive::CanCreateLogicalDrive(scratch) &&
           !AnyElement(arrays, [](const QArray& array) { return array.HasDriveFault(); });
}

// Array checks.

bool CanExpandArray(QArray& array) {
    QError scratch;
    return array.CanExpandArray(scratch);
}

bool HasSparesCheck(const QArray& array) { return array.HasSpares(); }

bool HasSeveralDataDrives(const QArray& array) { return array.GetDataDriveCount() > 1; }

bool HasValidPartitionCheck(const QArray& array) {
    // The count starts at 0, so a call that leaves it untouched reads as no partitions.
    uint16_t count = 0;
    array.HasPartitions(count);
    return count != 0;
}

bool HasSwvrSectorsCheck(const QArray& array) {
    uint8_t held = 0;
    array.HasSwvrSectors(held);
    return held != 0;
}

bool HasLogicalDriveCheck(const QArray& array) { return array.GetLogicalDrives().GetCount() != 0; }

// Looks at the fault list of each drive in the array for the failed-drive code, which is narrower
// than HasDriveFault.
bool HasFailedDataDriveCheck(const QArray& array) {
    return AnyElement(array.GetDrives(),
                      [](const QPhysicalDrive& drive) { return drive.GetFaultList().Contains(kFaultFailedDrive); });
}

bool IsConfiguredCheck(const QArray& array) {
    // One flagged logical drive is enough to make the array count as configured.
    return AnyElement(array.GetLogicalDrives(), [](const QLogicalDrive& drive) { return GetLogicalDriveFlag(drive); });
}

bool CanCreateLogicalDrive(const QArray& array) {
    QError scratch;
    return array.CanCreateNewLogicalDrive(scratch);
}

// Asks the general creation rule first, then lets the creation aspect describe its options into a
// local receiver. A resource volume needs a source, so an empty source list means no, as does a
// missing aspect.
bool CanCreateResourceVolume(QArray& array) {
    if (!CanCreateLogicalDrive(array)) return false;
    const AspectHandle<CreateLogicalDriveAspect> aspect = array.GetCreateLogicalDriveAspect();
    if (aspect.Get() == nullptr) return false;
    ServiceCapabilityReceiver choices;
    aspect->Describe(choices);
    return !choices.GetSourceVolumeChoices().empty();
}

bool CanManageSpares(const QArray& array) {
    if (!HasSparesCheck(array)) return false;
    // A drive fault blocks spare management only when a drive in the array carries the
    // failed-drive code as well.
    if (array.HasDriveFault() && HasFailedDataDriveCheck(array)) return false;
    return !AnyElement(array.GetLogicalDrives(), IsTransforming);
}

bool AllowsSpareForLogicalDrives(const QArray& array) {
    const auto& drives = array.GetLogicalDrives();
    // The count test is needed because EveryElement is true for an empty list. An array without
    // logical drives may take a spare, one with only RAID 0 drives may not, and a mix of RAID 0
    // and another level may.
    if (drives.GetCount() != 0 && EveryElement(drives, IsRaid0Check)) return false;
    return !AnyElement(drives, IsTransforming);
}

bool IsSpareOfArray(const QArray& array, const QPhysicalDrive& drive) {
    // The lookup goes by device index and not by object address, so the drive object need not come
    // from this array's own container.
    return array.GetDrives().GetSpare(drive.GetDeviceIndex()) != nullptr;
}

// Finds the lowest block count among the array's drives; blocks of 900, 700 and 800 give 700. An
// array without drives returns kNoDataDriveSize unchanged.
uint32_t SmallestDataDriveSize(const QArray& array) {
    uint32_t smallest = kNoDataDriveSize;
    const auto& drives = array.GetDrives();
    for (uint16_t i = 0; i < drives.GetCapacity(); ++i) {
        const QPhysicalDrive* drive = drives.Get(i);
        if (drive == nullptr) continue;
        QPhysicalDriveDataAtom<unsigned long, QCmdIdPhysicalDrive, 4> blocks;
        // The atom must be bound to the drive before Value is read, or it would not refer to this
        // drive.
        drive->Bind(blocks);
        // Narrowed to 32 bits exactly as in IsAtLeastSmallestDataDrive, so that both sides of the
        // later comparison have the same form.
        const auto size = static_cast<uint32_t>(blocks.Value());
        if (size < smallest) smallest = size;
    }
    return smallest;
}

// The drive must be working, at least as large as the smallest data drive, and either unassigned
// or already a spare. The spare test does not ask which array the drive serves.
bool IsSpareCandidate(const QArray& array, const QPhysicalDrive& drive) {
    return !IsFailedPhysicalDrive(drive) && IsAtLeastSmallestDataDrive(SmallestDataDriveSize(array), drive) &&
           (IsUnassignedPhysicalDrive(drive) || drive.IsSpare());
}

// Logical-drive checks.

bool IsExpandingCheck(const QLogicalDrive& drive) { return HasFault(drive, kFaultExpanding); }
bool IsQueuedForExpansionCheck(const QLogicalDrive& drive) { return HasFault(drive, kFaultQueuedForExpansion); }
bool IsRebuildingCheck(const QLogicalDrive& drive) { return HasFault(drive, kFaultRebuilding); }
bool IsQueuedForRebuildingCheck(const QLogicalDrive& drive) { return HasFault(drive, kFaultQueuedForRebuilding); }

bool GetLogicalDriveFlag(const QLogicalDrive& drive) { return ExtractValue(drive, LogicalDriveConfiguredValue()) != 0; }
bool IsConfiguredCheck(const QLogicalDrive& drive) { return GetLogicalDriveFlag(drive); }

bool IsRaid0Check(const QLogicalDrive& drive) { return drive.GetRaidCode() == 0; }
// The model's code for this level is 2, not 1, so the code must not be read as the level number.
bool IsRaid1Check(const QLogicalDrive& drive) { return drive.GetRaidCode() == 2; }

// The drive reports through an output byte that starts at 0, so loss is claimed only when the call
// sets it.
bool HasDataLossCheck(QLogicalDrive& drive) {
    uint8_t loss = 0;
    drive.NeedsRecreation(loss);
    return loss != 0;
}

bool HasValidPartitionCheck(const QLogicalDrive& drive) {
    uint16_t count = 0;
    drive.HasPartitions(count);
    return count != 0;
}

bool HasSwvrSectorsCheck(const QLogicalDrive& drive) {
    uint8_t held = 0;
    drive.HasSwvrSectors(held);
    return held != 0;
}

bool CanMigrateLogicalDrive(const QLogicalDrive& drive) {
    QError scratch;
    return drive.CanMigrate(scratch);
}

bool CanExtendLogicalDrive(const QLogicalDrive& drive) {
    QError scratch;
    return drive.CanExtend(scratch);
}

// After the general modify rule, the result depends on one setting: the aspect describes its
// options into the receiver, and the accelerator must be among them.
bool CheckLogicalDriveSettings(QLogicalDrive& drive) {
    QError scratch;
    if (!drive.CanModify(scratch)) return false;
    const AspectHandle<ModifyLogicalDriveAspect> aspect = drive.GetModifyLogicalDriveAspect();
    if (aspect.Get() == nullptr) return false;
    LogicalDriveReceiver receiver;
    aspect->Describe(receiver);
    return receiver.IsAcceleratorAvailable();
}

// Reads the current accelerator state by attaching a receiver for a moment: the value is expected
// to arrive while it is attached. A missing aspect counts as disabled.
bool IsCacheEnabledCheck(QLogicalDrive& drive) {
    const AspectHandle<ModifyLogicalDriveAspect> aspect = drive.GetModifyLogicalDriveAspect();
    if (aspect.Get() == nullptr) return false;
    LogicalDriveReceiver receiver;
    LogicalDriveParameterReceiver* parameters = &receiver;
    aspect->SetReceiver(parameters);
    // The receiver is a local object, so it must be detached before the function returns, or the
    // aspect would keep a dangling pointer.
    aspect->ClearReceiver(parameters);
    return receiver.GetAccelerator() != 0;
}

// The drive itself must allow changes and its controller must be able to use SSP.
bool CanUseLogicalDriveFeature(const QLogicalDrive& drive) {
    QError scratch;
    return drive.CanModify(scratch) && CanUseSspOf(drive);
}

bool HostAdapterHasAccess(const QLogicalDrive& drive) { return CanUseSspOf(drive); }

// Physical-drive checks.

bool IsUnassignedPhysicalDrive(const QPhysicalDrive& drive) { return !drive.IsArrayMember() && !drive.IsSpare(); }
bool IsSparePhysicalDrive(const QPhysicalDrive& drive) { return drive.IsSpare(); }
bool IsFailedPhysicalDrive(const QPhysicalDrive& drive) { return drive.IsFailed(); }

bool IsAtLeastSmallestDataDrive(uint32_t smallest, const QPhysicalDrive& drive) {
    QPhysicalDriveDataAtom<unsigned long, QCmdIdPhysicalDrive, 4> blocks;
    drive.Bind(blocks);
    // An equal size passes: with a smallest size of 700, drives of 700 and 900 fit and one of 699
    // does not.
    return static_cast<uint32_t>(blocks.Value()) >= smallest;
}

// Records.

bool ArrayDeletionRecord::operator()(const QArray* array) const { return CanDeleteArrayCheck(*this, *array); }
bool LogicalDriveDeletionRecord::operator()(const QLogicalDrive* drive) const {
    return CanDeleteLogicalDriveCheck(*this, *drive);
}

bool CanDeleteArrayCheck(const ArrayDeletionRecord& record, const QArray& array) {
    // The guard must stand before the rule is asked, so that the record's controller is the active
    // one during the check. The record needs a non-null controller.
    ActiveControllerGuard guard(*record.controller);
    QError scratch;
    return ControllerPointer(record.controller).CanDeleteArray(array, scratch);
}

bool CanDeleteLogicalDriveCheck(const LogicalDriveDeletionRecord& record, const QLogicalDrive& drive) {
    ActiveControllerGuard guard(*record.controller);
    QError scratch;
    return ControllerPointer(record.controller).CanDeleteLogicalDrive(drive, scratch);
}

// Keeps a copy of the controller, so later changes to the original do not affect the answers of
// this record.
SpareAdditionRecord::SpareAdditionRecord(const QScsiController& controller)
    : controller_(std::make_unique<QScsiController>(controller)) {}
// A unique_ptr cannot be copied, so the controller is duplicated. Copying the predicate, as
// standard algorithms may do, therefore copies a whole controller.
SpareAdditionRecord::SpareAdditionRecord(const SpareAdditionRecord& other)
    : controller_(std::make_unique<QScsiController>(*other.controller_)) {}
SpareAdditionRecord::~SpareAdditionRecord() = default;

bool SpareAdditionRecord::operator()(const QArray* array) const { return CanAddSpareCheck(*this, *array); }

bool CanTakeSpareDrive(const SpareAdditionRecord& record, const QArray& array) {
    // An array with one data drive or none is refused before the controller is asked.
    if (!HasSeveralDataDrives(array)) return false;
    QError scratch;
    // If the spare-management rule refuses, an array that has spares already is turned down, while
    // one without spares can still go on to the drive search.
    if (!record.Controller().CheckSpareManagement(scratch) && array.HasSpares()) return false;
    // Candidates are sought among all physical drives of the record's own controller copy, and one
    // is enough.
    return AnyElement(record.Controller().GetPhysicalDrives(),
                      [&](const QPhysicalDrive& drive) { return IsSpareCandidate(array, drive); });
}

// Joins three conditions: the array has no drive fault, a fitting drive exists, and the RAID
// levels and current states of its logical drives allow a spare.
bool CanAddSpareCheck(const SpareAdditionRecord& record, const QArray& array) {
    return !array.HasDriveFault() && CanTakeSpareDrive(record, array) && AllowsSpareForLogicalDrives(array);
}

// The array is remembered by number and not by pointer, because each check looks it up again in a
// new copy of the controller.
ControllerSnapshotPredicate::ControllerSnapshotPredicate(const QScsiController& controller, uint16_t arrayNumber)
    : controller_(std::make_unique<QScsiController>(controller)), arrayNumber_(arrayNumber) {}
ControllerSnapshotPredicate::ControllerSnapshotPredicate(const ControllerSnapshotPredicate& other)
    : controller_(std::make_unique<QScsiController>(*other.controller_)), arrayNumber_(other.arrayNumber_) {}
ControllerSnapshotPredicate::~ControllerSnapshotPredicate() = default;

bool ControllerSnapshotPredicate::operator()(const QPhysicalDrive* drive) const {
    return CanDropDriveCheck(*this, *drive);
}

bool CanDropDriveCheck(const ControllerSnapshotPredicate& record, const QPhysicalDrive& drive) {
    // Each drive is tried on a copy of its own: taking one drive out must not
    // change the answer for the next.
    QScsiController trial(record.Controller());
    // Makes the trial copy the active controller for the steps below, so that they work on it and
    // not on the one active before.
    ActiveControllerGuard guard(trial);
    QArray* array = trial.GetArrays().Get(record.GetArrayNumber());
    // An array number that the copy does not hold, or an array without a configured logical drive,
    // ends the check with no.
    if (array == nullptr || !IsConfiguredCheck(*array)) return false;
    array->GetDrives().Remove(drive);
    // The order matters: the logical drives are matched again only after the drive is out, and the
    // count is read after the commit has been prepared.
    array->ResyncLogicalDrives();
    trial.PrepareCommit();
    // True only when no logical drive is left in the trial array; if one of two remains, the
    // answer is false.
    return array->GetLogicalDrives().GetCount() == 0;
}

}  // namespace Service
