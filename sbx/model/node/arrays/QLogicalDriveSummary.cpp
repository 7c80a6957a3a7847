/*
 * Records a logical drive's configuration once, then sorts its later state into status bits
 * against that record. Read gathers the values through the drive's getters and Take stores them at
 * construction; Refresh reads again and compares without replacing the record, so repeated
 * refreshes judge against the same baseline. The sort value is the exception, since it follows the
 * current start offset. Status bits describe the drive only as of the last Refresh or MarkDeleted.
 */
#include "model/node/arrays/QLogicalDriveSummary.h"

#include "model/node/access/AccessControlList.h"
#include "model/devices/PathContext.h"
#include "model/node/arrays/QLogicalDrive.h"

namespace {

// Per-drive access lists exist with the first version only.
bool HasDriveAccessList(const QLogicalDrive& drive) {
    // A null context counts as having no access list, and the test must come before the
    // dereference.
    const std::unique_ptr<ContextCapsule> context = drive.GetContext();
    return context && IsSsp1Available(*context);
}

}  // namespace

// Field order matters: Read initialises this struct by position.
struct QLogicalDriveSummary::Values {
    uint8_t number;
    uint32_t volumeId;
    uint16_t physicalDriveCount;
    uint8_t raidCode;
    uint8_t heads;
    uint8_t sectorsPerTrack;
    uint16_t cylinders;
    QDriveBitmap dataDrives;
    uint16_t stripeSize;
    QDriveBitmap spareDrives;
    uint16_t geometryCode;
    uint32_t startOffset;
    uint32_t sizePerDrive;
    ACLEntriesData accessList;
    uint8_t accessFlag;
    uint8_t acceleratorEnabled;
    uint8_t ownerFlag;
    uint8_t owner;
};

QLogicalDriveSummary::QLogicalDriveSummary() = default;

QLogicalDriveSummary::Values QLogicalDriveSummary::Read(const QLogicalDrive& drive) {
    Values v{0, 0, 0, 0, 0, 0, 0, drive.GetDriveBitmap(), 0, drive.GetSpareBitmap(), 0, 0, 0, {}, 0, 0, 0, kNoOwner};
    drive.GetNumber(v.number);
    v.volumeId = drive.GetVolumeId();
    v.physicalDriveCount = drive.GetPhysicalDriveCount();
    drive.GetRaidCode(v.raidCode)
        .GetHeads(v.heads)
        .GetSectorsPerTrack(v.sectorsPerTrack)
        .GetCylinders(v.cylinders)
        .GetStripeSize(v.stripeSize)
        .GetGeometryCode(v.geometryCode);
    v.startOffset = drive.GetStartOffset();
    drive.GetSizePerDrive(v.sizePerDrive).GetArrayAcceleratorEnabled(v.acceleratorEnabled);
    v.ownerFlag = drive.GetOwnerFlag();
    // For other flags the owner stays kNoOwner, so two such readings compare equal.
    if (v.ownerFlag == kSnapshotResourceVolume) v.owner = drive.GetOwner();
    // Access entries stay zeroed without selective storage presentation.
    if (HasDriveAccessList(drive)) {
        AccessListAtom entries;
        AccessListEnabledAtom flag;
        // Both atoms must be bound to the drive before their values are taken.
        drive.BindDataAtom(entries).BindDataAtom(flag);
        v.accessList = entries.Value();
        v.accessFlag = flag.Value() ? 1 : 0;
    }
    return v;
}

void QLogicalDriveSummary::Take(const Values& v) {
    number_ = v.number;
    volumeId_ = v.volumeId;
    physicalDriveCount_ = v.physicalDriveCount;
    raidCode_ = v.raidCode;
    heads_ = v.heads;
    sectorsPerTrack_ = v.sectorsPerTrack;
    cylinders_ = v.cylinders;
    dataDrives_ = v.dataDrives;
    stripeSize_ = v.stripeSize;
    spareDrives_ = v.spareDrives;
    geometryCode_ = v.geometryCode;
    startOffset_ = v.startOffset;
    sizePerDrive_ = v.sizePerDrive;
    accessList_ = v.accessList;
    accessFlag_ = v.accessFlag;
    acceleratorEnabled_ = v.acceleratorEnabled;
    ownerFlag_ = v.ownerFlag;
    owner_ = v.owner;
}

QLogicalDriveSummary::QLogicalDriveSummary(const QLogicalDrive& drive) {
    builtFromDrive_ = 1;
    driveNumber_ = drive.GetNumber();
    // Take must run first, because the number key and sort value below derive from the fields it
    // fills.
    Take(Read(drive));
    numberKey_ = number_;
    sortValue_ = static_cast<int32_t>(startOffset_);
}

// Leaves out the number and owner, which Refresh judges separately, and the volume ID, whose
// change alone sets no bit.
bool QLogicalDriveSummary::DiffersFrom(const Values& v) const {
    return v.physicalDriveCount != physicalDriveCount_ || v.raidCode != raidCode_ || v.heads != heads_ ||
           v.sectorsPerTrack != sectorsPerTrack_ || v.cylinders != cylinders_ || v.dataDrives != dataDrives_ ||
           v.stripeSize != stripeSize_ || v.spareDrives != spareDrives_ || v.geometryCode != geometryCode_ ||
           v.startOffset != startOffset_ || v.sizePerDrive != sizePerDrive_ || v.accessList != accessList_ ||
           v.accessFlag != accessFlag_ || v.acceleratorEnabled != acceleratorEnabled_ || v.ownerFlag != ownerFlag_;
}

void QLogicalDriveSummary::Refresh(const QLogicalDrive& drive) {
    ClearStatus();
    Set(kExists);
    // Without a record the drive is new at every refresh, and its access settings are compared
    // with the zeroed defaults. The early return skips the accelerator and modification tests.
    if (!builtFromDrive_) {
        driveNumber_ = drive.GetNumber();
        numberKey_ = drive.GetNumber();
        Set(kNew);
        Clear(kAccessChanged);
        if (HasDriveAccessList(drive) &&
            (drive.GetRecordedAccessList() != accessList_ || drive.GetRecordedAccessFlag() != accessFlag_))
            Set(kAccessChanged);
        return;
    }
    const Values now = Read(drive);
    sortValue_ = static_cast<int32_t>(now.startOffset);
    const uint16_t current = now.physicalDriveCount;
    const uint16_t recorded = physicalDriveCount_;
    // A physical drive count of zero stands for no drive on that side: 4 recorded and 0 now is
    // deleted, 0 recorded and 4 now is new.
    if (current == 0 && recorded != 0) {
        Set(kDeleted);
    } else if (current != 0 && recorded == 0) {
        Set(kNew);
    } else if (current == 0 && recorded == 0) {
        Clear(kExists);
    } else if (now.number != number_) {
        Clear(kExists);
    } else {
        // The union exceeds the current map only if a recorded drive has gone. Recorded {0,1,2}
        // against {0,1,3} gives {0,1,2,3}, a loss despite equal counts; {0,1} grown to {0,1,2} is
        // none.
        const bool driveLost = (dataDrives_ | now.dataDrives) != now.dataDrives;
        const bool ownerChanged =
            now.ownerFlag != ownerFlag_ || (ownerFlag_ == kSnapshotResourceVolume && now.owner != owner_);
        if (current < recorded || driveLost || ownerChanged) {
            Set(kRecreate);
        } else if (now.heads == heads_ && now.sectorsPerTrack == sectorsPerTrack_ && now.cylinders == cylinders_ &&
                   now.dataDrives == dataDrives_ && now.stripeSize == stripeSize_ && now.raidCode == raidCode_ &&
                   now.startOffset == startOffset_ && now.sizePerDrive == sizePerDrive_) {
            // With the layout unchanged, new spares or another geometry code need no recreation.
            if (now.spareDrives != spareDrives_ || now.geometryCode != geometryCode_) Set(kModified);
        } else {
            QError ignored;
            // Order decides: a drive that passes both rules is transformed, not recreated. Only
            // the verdicts count, so the error text is dropped.
            if (drive.PassesTransformationRule(ignored))
                Set(kTransformed);
            else if (drive.PassesSaveRule(ignored))
                Set(kRecreate);
            else
                Set(kModified);
        }
    }
    Clear(kAccessChanged);
    if (HasDriveAccessList(drive) && !HasStatusBit(kDeleted) &&
        (now.accessList != accessList_ || now.accessFlag != accessFlag_))
        Set(kAccessChanged);
    Clear(kAcceleratorChanged);
    if (now.acceleratorEnabled != acceleratorEnabled_) Set(kAcceleratorChanged);
    // Anything else that changed still needs a configuration write.
    constexpr uint8_t kDecided = 1u << kRecreate | 1u << kNew | 1u << kTransformed | 1u << kDeleted |
                                 1u << kAccessChanged | 1u << kAcceleratorChanged;
    // Catches differences the branches above pass over, such as a drive count rising from 3 to 4
    // with an identical layout. Requiring kExists keeps absent or renumbered drives out.
    if (HasStatusBit(kExists) && (status_ & kDecided) == 0 && DiffersFrom(now)) Set(kModified);
}

void QLogicalDriveSummary::MarkDeleted() {
    ClearStatus();
    // A summary without a record has nothing to delete, so its status stays empty. The next
    // Refresh discards this mark.
    if (builtFromDrive_) {
        Set(kExists);
        Set(kDeleted);
    }
}
