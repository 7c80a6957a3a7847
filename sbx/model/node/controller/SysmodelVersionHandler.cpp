/*
 * Chooses version bytes for logical drives from a small rule table and checks the versions they
 * already carry. Defaults are written into each drive's cached configuration, and for a whole
 * controller just the changed drives are visited. The check reads the same major byte and stops
 * with an error at the first drive above the highest known version. Both walks use the controller
 * pointer without a test, so IsValid must hold before them.
 */
#include "model/node/controller/SysmodelVersionHandler.h"

#include <cstdint>

#include "atoms/LogicalDriveConfigFields.h"
#include "model/node/arrays/QArray.h"
#include "model/node/controller/ModelWalk.h"
#include "model/node/controller/QScsiController.h"

namespace {

constexpr uint8_t kHighestKnownVersion = 7;
constexpr uint32_t kMadeVolumeIdClass = 0xA;

using Condition = bool (*)(QLogicalDrive&);
struct Row {
    Condition holds;
    uint8_t major;
    uint8_t minor;
};
// The order decides, as the first row that holds wins: a big drive with several data drives gets
// 7.0, not 5.0.
constexpr Row kRules[] = {
    {&SysmodelVersionHandler::HasSeveralDataDrives, 7, 0},
    {&SysmodelVersionHandler::IsBigDrive, 5, 0},
    {&SysmodelVersionHandler::IsChangedOrUnversioned, 4, 0},
};

uint8_t VersionOf(const QLogicalDrive& drive) { return VersionMajorAtom(drive.GetNumber(), drive.GetCache()).Value(); }

}  // namespace

bool SysmodelVersionHandler::IsValid() const { return controller_ != nullptr && controller_->IsValid(); }

bool SysmodelVersionHandler::HasSeveralDataDrives(QLogicalDrive& drive) { return drive.GetDriveBitmap().Count() > 1; }

bool SysmodelVersionHandler::IsBigDrive(QLogicalDrive& drive) {
    return BigBlocksValidAtom(drive.GetNumber(), drive.GetCache()).Value() != 0;
}

// Major version 0 counts as unversioned, so an unchanged drive without a version also meets this
// rule when ApplyVersionDefault is called on it directly.
bool SysmodelVersionHandler::IsChangedOrUnversioned(QLogicalDrive& drive) {
    uint8_t changed = 0;
    drive.IsChanged(changed);
    return changed != 0 || VersionOf(drive) == 0;
}

void SysmodelVersionHandler::ApplyVersionDefault(QLogicalDrive& drive) {
    for (const Row& row : kRules) {
        if (!row.holds(drive)) continue;
        VersionMajorAtom(drive.GetNumber(), drive.GetCache()) = row.major;
        VersionMinorAtom(drive.GetNumber(), drive.GetCache()) = row.minor;
        return;
    }
}

// A changed drive meets at least the last rule, so each drive passed on from here gets a version.
void SysmodelVersionHandler::ApplyVersionDefaults() {
    ForEachLogicalDrive(*controller_, [](QLogicalDrive& drive) {
        uint8_t changed = 0;
        drive.IsChanged(changed);
        if (changed != 0) ApplyVersionDefault(drive);
    });
}

// The shift leaves the top four bits of a 32-bit identifier: 0xA0000001 gives 0xA and is checked,
// 0x60000001 gives 6 and is not, unless the drive is still unconfigured.
bool SysmodelVersionHandler::IsVersionChecked(const QLogicalDrive& drive) {
    return !drive.IsConfigured() || (drive.GetVolumeId() >> 28) == kMadeVolumeIdClass;
}

bool SysmodelVersionHandler::CheckVersion(QError& out) {
    ActiveControllerGuard guard(*controller_);
    return AnyArray(*controller_, [&out](QArray& array) {
        return AnyLogicalDrive(array, [&](QLogicalDrive& drive) {
            // Version 7 passes and 8 is reported. Returning true ends both walks, and `out` is
            // untouched when no drive fails.
            if (!IsVersionChecked(drive) || VersionOf(drive) <= kHighestKnownVersion) return false;
            out = QError(kFaultLogicalDriveVersion);
            out.AddArrayKey(array.GetNumber());
            out.AddLogicalDriveKey(drive.GetNumber());
            return true;
        });
    });
}
