/*
 * Answers whether logical drives and arrays of one controller may be created or deleted, and
 * gathers warnings about its drives. The answers come from walking the controller's arrays and the
 * drives in them, with small private tests applied to each drive. A refusal is returned as false
 * with the reason in the caller's error, while warnings are appended to a list. The deletion
 * checks make the controller active for their duration, because the drive status they read comes
 * through data atoms.
 */
#include "model/node/controller/ControllerPointer.h"

#include <memory>

#include "atoms/ControllerFields.h"
#include "atoms/LogicalDriveStatusFields.h"
#include "model/keys/QLabelledContainer.h"
#include "model/node/arrays/QArray.h"
#include "model/node/controller/ModelWalk.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/families/RaidLevel.h"
#include "model/parts/ValueHolders.h"
#include "values/QHostContext.h"

namespace {

// The host system's code, and the codes the logical-drive limit applies to.
constexpr uint32_t kHostSystemCode = kLinuxInterfaceId;
constexpr uint32_t kLimitedSystemCode = 2;
constexpr uint32_t kExemptSystemCode = 139;
constexpr uint16_t kWarningDriveLimit = 9;
constexpr uint16_t kOwnerFlagFeature = 9;
constexpr int kFaultDualParityDisabled = 1101;

}  // namespace

// The controller is dereferenced later without a null check, so it has to be a real one.
ControllerPointer::ControllerPointer(QScsiController* controller) : controller_(controller) {}
ControllerPointer::~ControllerPointer() { controller_ = nullptr; }

bool ControllerPointer::CanCreateLogicalDrive(QError& out) {
    if (QLogicalDrive::CanCreateLogicalDrive(out)) return true;
    // The drive check is not told which controller it is for, so the key is added to its error
    // here.
    out.AddControllerKey(controller_->GetKeyValue());
    return false;
}

// The atom is given no cache, so the count is that of the active controller; the right one has to
// be active before the call.
uint8_t ControllerPointer::GetLogicalDriveCount() const { return IdLogicalDriveCountAtom().Value(); }

bool ControllerPointer::IsLogicalDriveLimitReached(uint16_t limit) const {
    ByteValue fibre;
    controller_->GetIsFibreAttached(fibre);
    // The limit itself counts as reached: with a limit of 9, nine drives in use give true and
    // eight give false.
    return fibre.Get() != 0 && kHostSystemCode == kLimitedSystemCode && kHostSystemCode != kExemptSystemCode &&
           controller_->CountLogicalDrivesInUse() >= limit;
}

// Adds the limit warning first, then those found while walking the drives, and the parity warning
// last. The result tells whether this call added anything, not whether the list was empty before.
bool ControllerPointer::CollectLogicalDriveWarnings(QErrorList& warnings) {
    const uint16_t key = controller_->GetKeyValue();
    bool appended = false;
    if (IsLogicalDriveLimitReached(kWarningDriveLimit)) {
        QError limit(kFaultLogicalDriveLimit);
        limit.AddControllerKey(key);
        warnings.Add(limit);
        appended = true;
    }
    std::unique_ptr<QError> parity;
    bool dualParityReported = false;
    bool ownerFlagReported = false;
    const bool ownerFlagSupported = controller_->IsFeatureEnabled(kOwnerFlagFeature);
    ForEachArray(*controller_, [&](const QArray& array) {
        AnyLogicalDrive(array, [&](const QLogicalDrive& drive) {
            for (QErrorListIterator it = drive.GetFaults(); it.HasCurrent(); ++it) {
                if (it.Current()->GetCode() != kFaultParityNotInitialised) continue;
                // One error is shared by all affected drives and made at the first hit. If drives
                // 1 and 4 have the fault, a single warning carries both keys, and it can be added
                // only after the walk.
                if (!parity) parity = std::make_unique<QError>(kFaultParityNotInitialised);
                parity->AddLogicalDriveKey(drive.GetNumber());
            }
            if (!dualParityReported) {
                QError error;
                const auto level = CreateRaidLevel(NormalizeRaidCode(drive.GetRaidCode()));
                // Only a refusal with code 1101 counts; a level refused for another reason adds no
                // warning. The flag limits this to one warning per call, however many drives
                // match.
                if (level && !level->CheckRaidTable(*controller_, error) &&
                    error.GetCode() == kFaultDualParityDisabled) {
                    warnings.Add(QError(kFaultDualParityNotOffered));
                    dualParityReported = true;
                }
            }
            if (!ownerFlagReported && !ownerFlagSupported && drive.GetOwnerFlag() == 1) {
                QError owner(kFaultOwnerFlagUnsupported);
                owner.AddControllerKey(key);
                warnings.Add(owner);
                ownerFlagReported = true;
            }
            // False means no match, so the walk goes on and every drive is examined.
            return false;
        });
    });
    if (parity) {
        parity->AddControllerKey(key);
        warnings.Add(*parity);
    }
    return appended || parity || dualParityReported || ownerFlagReported;
}

// A drive that is not configured yet never blocks. For a configured one, only status 1 does, and
// the error is left untouched otherwise.
bool ControllerPointer::IsDeletionBlocked(const QLogicalDrive& drive, QError& out) const {
    if (!drive.IsConfigured()) return false;
    if (OsDriveStatusAtom(drive.GetNumber(), drive.GetCache()).Value() != 1) return false;
    out = QError(kFaultLogicalDriveInUse);
    return true;
}

// Looks for a drive in the array that is still unconfigured, has its owner flag set to 1 and names
// this drive as owner. Drive 3 is held back, for example, by a new drive whose owner is 3.
bool ControllerPointer::IsOwnerOfNewResourceVolume(const QLogicalDrive& drive, const QArray& array, QError& out) const {
    const bool owner = AnyLogicalDrive(array, [&drive](const QLogicalDrive& other) {
        return !other.IsConfigured() && other.GetOwnerFlag() == 1 && other.GetOwner() == drive.GetNumber();
    });
    if (owner) out = QError(kFaultOwnsNewResourceVolume);
    return owner;
}

bool ControllerPointer::CanDeleteAllLogicalDrives(QError& out) {
    ActiveControllerGuard guard(*controller_);
    bool blocked = false;
    ForEachArray(*controller_, [&](const QArray& array) {
        // Arrays after the first blocked one are skipped, so neither the answer nor the error is
        // overwritten. A controller without drives passes.
        if (!blocked)
            blocked = AnyLogicalDrive(array, [&](const QLogicalDrive& drive) { return IsDeletionBlocked(drive, out); });
    });
    return !blocked;
}

bool ControllerPointer::CanDeleteArray(const QArray& array, QError& out) {
    ActiveControllerGuard guard(*controller_);
    bool blocked = false;
    bool conflict = false;
    // Relies on the walk stopping at the first true, since blocked is assigned anew for each
    // drive. Only other arrays are searched for dependent new drives; those in this array do not
    // count. If a drive is both blocked and an owner, the owner error is written last and is the
    // one reported.
    AnyLogicalDrive(array, [&](const QLogicalDrive& drive) {
        blocked = IsDeletionBlocked(drive, out);
        ForEachArray(*controller_, [&](const QArray& other) {
            if (!conflict && other.GetNumber() != array.GetNumber())
                conflict = IsOwnerOfNewResourceVolume(drive, other, out);
        });
        return blocked || conflict;
    });
    return !blocked && !conflict;
}

bool ControllerPointer::CanDeleteLogicalDrive(const QLogicalDrive& drive, QError& out) {
    ActiveControllerGuard guard(*controller_);
    const bool blocked = IsDeletionBlocked(drive, out);
    bool last = false;
    bool conflict = false;
    if (!blocked) {
        ForEachArray(*controller_, [&](const QArray& array) {
            if (conflict) return;
            if (!last) {
                const QLogicalDrive* highest = LastLogicalDrive(array);
                // The drive must be the last one of some array; an array with no last drive gives
                // null. Once that is found, the remaining arrays are still searched for new drives
                // that depend on it, its own array included.
                last = highest != nullptr && highest->IsSameDrive(drive);
            }
            conflict = IsOwnerOfNewResourceVolume(drive, array, out);
        });
    }
    // Written only when neither of the other reasons applies, so it does not replace a more
    // specific error.
    if (!blocked && !conflict && !last) out = QError(kFaultNotLastLogicalDrive);
    return !blocked && last && !conflict;
}
