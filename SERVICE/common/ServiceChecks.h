// The yes/no questions behind the task menus and choice lists, one model
// object each. They read the model and never change it; the one check that
// edits works on a private copy of the controller. A check that must call a
// model operation with an error drops that error. The caller makes the
// object's controller the active one first, since the data atoms read
// through the active controller's cache.
#pragma once

#include <cstdint>
#include <memory>

class QArray;
class QLogicalDrive;
class QPhysicalDrive;
class QScsiController;

namespace Service {

// Fault codes the checks look for.
inline constexpr int kFaultFailedDrive = 274;
inline constexpr int kFaultQueuedForExpansion = 775;
inline constexpr int kFaultQueuedForRebuilding = 776;
inline constexpr int kFaultExpanding = 777;
inline constexpr int kFaultRebuilding = 778;

// No data drive: every drive is smaller.
inline constexpr uint32_t kNoDataDriveSize = 4294967295u;

// Controller checks.
// The controller can use selective storage presentation (either version, the
// first, the second) and its connection names can be configured.
bool IsSspUsable(QScsiController& controller);
bool IsSsp1Usable(QScsiController& controller);
bool IsSsp2Usable(QScsiController& controller);
bool HasDataLossStatus(QScsiController& controller);
bool HasValidPartitionCheck(QScsiController& controller);
bool HasSwvrSectorsCheck(QScsiController& controller);
bool HasLogicalDriveCheck(const QScsiController& controller);
bool IsConfiguredCheck(QScsiController& controller);
bool CanCreateArrayCheck(const QScsiController& controller);
bool CanClearConfigurationCheck(QScsiController& controller);
bool CanExpressConfigureCheck(const QScsiController& controller);

// Array checks.
// The array may take more drives.
bool CanExpandArray(QArray& array);
bool HasSparesCheck(const QArray& array);
bool HasSeveralDataDrives(const QArray& array);
bool HasValidPartitionCheck(const QArray& array);
bool HasSwvrSectorsCheck(const QArray& array);
bool HasLogicalDriveCheck(const QArray& array);
bool HasFailedDataDriveCheck(const QArray& array);
bool IsConfiguredCheck(const QArray& array);
// One more logical drive fits on the array.
bool CanCreateLogicalDrive(const QArray& array);
// And the plan of that drive offers a logical drive to serve as a resource
// volume for.
bool CanCreateResourceVolume(QArray& array);
bool CanManageSpares(const QArray& array);
bool AllowsSpareForLogicalDrives(const QArray& array);
bool IsSpareOfArray(const QArray& array, const QPhysicalDrive& drive);
bool IsSpareCandidate(const QArray& array, const QPhysicalDrive& drive);
// The smallest size in blocks of the array's data drives.
uint32_t SmallestDataDriveSize(const QArray& array);

// Logical-drive checks.
bool IsExpandingCheck(const QLogicalDrive& drive);
bool IsQueuedForExpansionCheck(const QLogicalDrive& drive);
bool IsRebuildingCheck(const QLogicalDrive& drive);
bool IsQueuedForRebuildingCheck(const QLogicalDrive& drive);
bool GetLogicalDriveFlag(const QLogicalDrive& drive);
bool IsConfiguredCheck(const QLogicalDrive& drive);
bool IsRaid0Check(const QLogicalDrive& drive);
bool IsRaid1Check(const QLogicalDrive& drive);
bool HasDataLossCheck(QLogicalDrive& drive);
bool HasValidPartitionCheck(const QLogicalDrive& drive);
bool HasSwvrSectorsCheck(const QLogicalDrive& drive);
bool CanMigrateLogicalDrive(const QLogicalDrive& drive);
bool CanExtendLogicalDrive(const QLogicalDrive& drive);
// The drive may be modified and its modification aspect offers the array
// accelerator: its cache setting can be changed.
bool CheckLogicalDriveSettings(QLogicalDrive& drive);
// Its modification aspect reports the accelerator on.
bool IsCacheEnabledCheck(QLogicalDrive& drive);
// The drive may be modified and its controller can use selective storage
// presentation.
bool CanUseLogicalDriveFeature(const QLogicalDrive& drive);
bool HostAdapterHasAccess(const QLogicalDrive& drive);

// Physical-drive checks.
bool IsUnassignedPhysicalDrive(const QPhysicalDrive& drive);
bool IsSparePhysicalDrive(const QPhysicalDrive& drive);
bool IsFailedPhysicalDrive(const QPhysicalDrive& drive);
bool IsAtLeastSmallestDataDrive(uint32_t smallest, const QPhysicalDrive& drive);

// The deletion checks run the model's with the controller made active.
struct ArrayDeletionRecord {
    QScsiController* controller;
    bool operator()(const QArray* array) const;
};
struct LogicalDriveDeletionRecord {
    QScsiController* controller;
    bool operator()(const QLogicalDrive* drive) const;
};
bool CanDeleteArrayCheck(const ArrayDeletionRecord& record, const QArray& array);
bool CanDeleteLogicalDriveCheck(const LogicalDriveDeletionRecord& record, const QLogicalDrive& drive);

// A private copy of the controller, for the arrays a spare can be added to.
class SpareAdditionRecord {
public:
    explicit SpareAdditionRecord(const QScsiController& controller);
    SpareAdditionRecord(const SpareAdditionRecord& other);
    SpareAdditionRecord& operator=(const SpareAdditionRecord&) = delete;
    ~SpareAdditionRecord();

    QScsiController& Controller() const { return *controller_; }
    bool operator()(const QArray* array) const;

private:
    std::unique_ptr<QScsiController> controller_;
};
bool CanTakeSpareDrive(const SpareAdditionRecord& record, const QArray& array);
bool CanAddSpareCheck(const SpareAdditionRecord& record, const QArray& array);

// A private copy of the controller and the number of an array being
// expanded, for the data drives that can be taken out again. Every copy of
// the record copies the controller.
class ControllerSnapshotPredicate {
public:
    ControllerSnapshotPredicate(const QScsiController& controller, uint16_t arrayNumber);
    ControllerSnapshotPredicate(const ControllerSnapshotPredicate& other);
    ControllerSnapshotPredicate& operator=(const ControllerSnapshotPredicate&) = delete;
    ~ControllerSnapshotPredicate();

    const QScsiController& Controller() const { return *controller_; }
    uint16_t GetArrayNumber() const { return arrayNumber_; }
    bool operator()(const QPhysicalDrive* drive) const;

private:
    std::unique_ptr<QScsiController> controller_;
    uint16_t arrayNumber_;
};
// Holds when the drive was in the array before the expansion: taking it out
// leaves the array's logical drives no room, so none stays. Fails for an
// array without configured logical drives.
bool CanDropDriveCheck(const ControllerSnapshotPredicate& record, const QPhysicalDrive& drive);

}  // namespace Service
