/*
 * Plans a change of RAID level and stripe size for an existing logical drive and writes it to the
 * live controller on request. The constructor takes the drive's present level and stripe size as
 * the first target, copies the controller and fills the lists of levels and stripe sizes.
 * CheckMigration tries a pair on a throw-away copy, and the other checks on a level or stripe size
 * go through it. SelectLevel and SelectStripeSize end in SetTarget, which writes the target into
 * the working copy; Apply repeats that write on the live drive. CanMigrate needs no aspect and
 * tells beforehand whether the drive qualifies.
 */
#include "model/node/planning/LogicalDriveMigrationAspect.h"

#include "model/node/controller/ControllerPointer.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/node/checks/ControllerTransformationCapabilityAspect.h"
#include "model/node/checks/LogicalDriveRules.h"
#include "model/devices/PathContext.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/controller/QScsiController.h"
#include "values/QError.h"

using public_RAID::Raid;

namespace {

bool Refuse(QError& error, int code) {
    error = QError(code);
    return false;
}

// A refusal of the capability checks that migration lets pass.
bool PassesOrTolerated(bool passed, const QError& error) {
    return passed || error.GetCode() == kFaultDualParityNotOffered;
}

}  // namespace

LogicalDriveRaidAndStripeSizeMigrationAspect::LogicalDriveRaidAndStripeSizeMigrationAspect(
    const ContextCapsule& context)
    : context_(context.Clone()) {
    const NamedObjects live(context_.get());
    if (!live.Complete()) return;
    {
        // The block ends the live controller's guard before the copy is made. The target must be
        // set by now, as BuildLevelList and RefreshStripeSizes both read it.
        ActiveControllerGuard guard(*live.controller);
        target_ = CreateRaidLevel(NormalizeRaidCode(live.drive->GetRaidCode()));
        live.drive->GetStripeSize(targetStripeSize_);
    }
    working_ = ControllerCopy(*live.controller, live.array->GetNumber(), live.drive->GetNumber());
    if (!working_.controller) return;
    ActiveControllerGuard guard(*working_.controller);
    familyTable_ = working_.controller->CreateRaidTable();
    BuildLevelList();
    RefreshStripeSizes();
}

LogicalDriveRaidAndStripeSizeMigrationAspect::~LogicalDriveRaidAndStripeSizeMigrationAspect() = default;

bool LogicalDriveRaidAndStripeSizeMigrationAspect::IsValid() const {
    return context_ != nullptr && target_ != nullptr && HasUsableStripeSizes() && working_.IsValid() &&
           familyTable_ != nullptr && familyTable_->IsValid();
}

// One size that the family table does not allow for the target makes the answer false, and with it
// IsValid; an empty list does the same.
bool LogicalDriveRaidAndStripeSizeMigrationAspect::HasUsableStripeSizes() const {
    if (stripeSizes_.empty() || !target_ || !familyTable_) return false;
    for (const uint16_t size : stripeSizes_)
        if (!familyTable_->IsStripeSizeAllowed(*target_, size)) return false;
    return true;
}

// Needs a working controller, which the constructor has checked. Levels are cloned because the
// offered table is destroyed when this method returns. The drive's own level is appended when the
// controller does not offer it, so the list still contains the present state.
void LogicalDriveRaidAndStripeSizeMigrationAspect::BuildLevelList() {
    levels_.clear();
    const std::unique_ptr<ControllerRaidTable> offered = working_.controller->GetRaidTable();
    if (offered)
        for (auto it = offered->Begin(); !(it == offered->End()); ++it) levels_.push_back(it.GetLevel().Clone());
    if (target_ && !(offered && offered->HasLevel(*target_))) levels_.push_back(target_->Clone());
}

void LogicalDriveRaidAndStripeSizeMigrationAspect::RefreshStripeSizes() {
    stripeSizes_.clear();
    if (target_ && familyTable_) stripeSizes_ = familyTable_->GetStripeSizes(*target_);
}

// Leaves the working copy and the target untouched. A false answer with an empty error means that
// no trial could be made; otherwise the refusal comes from the rules of the array's drives.
bool LogicalDriveRaidAndStripeSizeMigrationAspect::CheckMigration(const Raid& level, uint16_t stripeSize,
                                                                  QError& error) {
    error = QError();
    if (!working_.IsValid()) return false;
    ActiveControllerGuard guard;
    const ControllerCopy trial = working_.Trial();
    if (!trial.IsValid()) return false;
    trial.drive->SetRaidCode(RaidCodeOf(level)).SetStripeSize(stripeSize).RefreshAfterChange();
    trial.array->ResyncLogicalDrives();
    return JudgeLogicalDrives(*trial.array, error);
}

// Stops at the first stripe size that passes. When all fail, error holds the refusal of the last
// size tried; when the level has no sizes, error keeps what the caller passed in.
bool LogicalDriveRaidAndStripeSizeMigrationAspect::CanMigrateToLevel(const Raid& level, QError& error) {
    for (const uint16_t size : GetStripeSizesOf(level)) {
        error = QError();
        if (CheckMigration(level, size, error)) return true;
    }
    return false;
}

bool LogicalDriveRaidAndStripeSizeMigrationAspect::CanMigrateToStripeSize(uint16_t stripeSize, QError& error) {
    error = QError();
    return target_ != nullptr && CheckMigration(*target_, stripeSize, error);
}

bool LogicalDriveRaidAndStripeSizeMigrationAspect::CheckTarget(QError& error) {
    if (!target_) {
        error = QError();
        return false;
    }
    return CheckMigration(*target_, targetStripeSize_, error);
}

// Picks a stripe size to go with the level. The level already on the working drive keeps its
// stripe size; another level gets its default if that passes, else the first size that does. With
// default 128 refused, 16 refused and 32 accepted, the choice is 32. If nothing passes, the
// default is still set as the target, and CheckTarget then gives the refusal.
void LogicalDriveRaidAndStripeSizeMigrationAspect::SelectLevel(const Raid& level) {
    if (!working_.IsValid() || !familyTable_) return;
    uint16_t stripe = familyTable_->GetDefaultStripeSize(level);
    bool same = false;
    {
        ActiveControllerGuard guard(*working_.controller);
        same = NormalizeRaidCode(working_.drive->GetRaidCode()) == RaidCodeOf(level);
        if (same) working_.drive->GetStripeSize(stripe);
    }
    QError error;
    if (!same && !CheckMigration(level, stripe, error)) {
        for (const uint16_t size : GetStripeSizesOf(level)) {
            if (CheckMigration(level, size, error)) {
                stripe = size;
                break;
            }
        }
    }
    SetTarget(level, stripe);
}

void LogicalDriveRaidAndStripeSizeMigrationAspect::SelectStripeSize(uint16_t stripeSize) {
    if (target_) SetTarget(*target_, stripeSize);
}

void LogicalDriveRaidAndStripeSizeMigrationAspect::SetTarget(const Raid& level, uint16_t stripeSize) {
    // SelectStripeSize passes the present target itself, which needs no clone. The code below
    // reads *target_ and not level, so it works for both callers.
    if (&level != target_.get()) target_ = level.Clone();
    targetStripeSize_ = stripeSize;
    RefreshStripeSizes();
    if (!working_.IsValid()) return;
    ActiveControllerGuard guard(*working_.controller);
    working_.drive->SetRaidCode(RaidCodeOf(*target_)).SetStripeSize(stripeSize).RefreshAfterChange();
    working_.array->ResyncLogicalDrives();
}

// The target is not judged again here, so CheckTarget has to be asked beforehand. Drive roles are
// updated last, once the array has been resynced with the new level.
void LogicalDriveRaidAndStripeSizeMigrationAspect::Apply() {
    if (!IsValid()) return;
    const NamedObjects live(context_.get());
    if (!live.Complete()) return;
    ActiveControllerGuard guard(*live.controller);
    live.drive->SetRaidCode(RaidCodeOf(*target_)).SetStripeSize(targetStripeSize_).RefreshAfterChange();
    live.array->ResyncLogicalDrives();
    live.controller->UpdateDriveRoles();
}

// Reads the working drive, so after SetTarget this is the planned stripe size and not the live
// one.
uint16_t LogicalDriveRaidAndStripeSizeMigrationAspect::GetCurrentStripeSize() const {
    if (!working_.IsValid()) return 0;
    ActiveControllerGuard guard(*working_.controller);
    uint16_t stripe = 0;
    working_.drive->GetStripeSize(stripe);
    return stripe;
}

LogicalDriveRaidAndStripeSizeMigrationAspect::StripeSizes
LogicalDriveRaidAndStripeSizeMigrationAspect::GetStripeSizesOf(const Raid& level) const {
    return familyTable_ ? familyTable_->GetStripeSizes(level) : StripeSizes();
}

uint16_t LogicalDriveRaidAndStripeSizeMigrationAspect::GetDefaultStripeSize() const {
    return target_ ? GetDefaultStripeSize(*target_) : 0;
}

uint16_t LogicalDriveRaidAndStripeSizeMigrationAspect::GetDefaultStripeSize(const Raid& level) const {
    return familyTable_ ? familyTable_->GetDefaultStripeSize(level) : 0;
}

// The checks run from the array's faults through the controller's capability to the drive's own
// rule, and the first refusal decides. An incomplete context gets the same code as a failed drive
// in the array.
bool LogicalDriveRaidAndStripeSizeMigrationAspect::CanMigrate(const ContextCapsule& context, QError& error) {
    const NamedObjects live(&context);
    if (!live.Complete()) return Refuse(error, kFaultArrayHasFailedDrive);
    ActiveControllerGuard guard(*live.controller);
    if (live.array->HasDriveFault()) return Refuse(error, kFaultArrayHasFailedDrive);
    const QArray::LogicalDrives& drives = live.array->GetLogicalDrives();
    const auto& labels = drives.GetLabels();
    // Every logical drive of the array is examined, so a fault on a neighbour also blocks the
    // migration.
    for (uint16_t i = 0; i < labels.GetCount(); ++i) {
        const QLogicalDrive* drive = drives.Get(labels.GetLabel(i));
        if (drive != nullptr && drive->HasMigrationBlockingFault()) return Refuse(error, kFaultFailedDrive);
    }
    const AspectHandle<ControllerTransformationCapabilityAspect> holder =
        live.controller->GetTransformationCapability();
    auto* capability = holder.Get();
    if (capability == nullptr) return Refuse(error, 0);
    // The helper takes error by reference and therefore sees the code that the capability check
    // has just written.
    if (!PassesOrTolerated(capability->CanMigrateRaid(error), error)) return false;
    if (!PassesOrTolerated(capability->CanMigrateStripeSize(error), error)) return false;
    // A tolerated refusal is wiped, so that it does not accompany a positive answer.
    if (error.GetCode() == kFaultDualParityNotOffered) error = QError();
    return live.drive->PassesTransformationRule(error);
}
