#include "model/node/controller/SysmodelVersionHandler.h"

#include <cstdint>

#include "atoms/LogicalDriveConfigFields.h"
#include "model/node/arrays/QArray.h"
#include "model/node/controller/QScsiController.h"

namespace {

constexpr uint8_t kHighestKnownVersion = 7;
constexpr uint32_t kMadeVolumeIdClass = 0xA;
constexpr uint16_t kArraySlots = 64;

using Condition = bool (*)(QLogicalDrive&);
struct Row {
    Condition holds;
    uint8_t major;
    uint8_t minor;
};
constexpr Row kRules[] = {
    {&SysmodelVersionHandler::HasSeveralDataDrives, 7, 0},
    {&SysmodelVersionHandler::IsBigDrive, 5, 0},
    {&SysmodelVersionHandler::IsChangedOrUnversioned, 4, 0},
};

uint8_t VersionOf(const QLogicalDrive& drive) { return VersionMajorAtom(drive.GetNumber(), drive.GetCache()).Value(); }

// Every logical drive of every array, in container and label order, until visit answers true.
template <class F>
bool AnyLogicalDrive(QScsiController& controller, F visit) {
    for (uint16_t slot = 0; slot < kArraySlots; ++slot) {
        QArray* array = controller.GetArrays().Get(slot);
        if (array == nullptr) continue;
        QArray::LogicalDrives& drives = array->GetLogicalDrives();
        for (uint16_t i = 0; i < drives.GetLabels().GetCount(); ++i)
            if (QLogicalDrive* drive = drives.Get(drives.GetLabels().GetLabel(i)); drive && visit(*array, *drive))
                return true;
    }
    return false;
}

}  // namespace

bool SysmodelVersionHandler::IsValid() const { return controller_ != nullptr && controller_->IsValid(); }

bool SysmodelVersionHandler::HasSeveralDataDrives(QLogicalDrive& drive) { return drive.GetDriveBitmap().Count() > 1; }

bool SysmodelVersionHandler::IsBigDrive(QLogicalDrive& drive) {
    return BigBlocksValidAtom(drive.GetNumber(), drive.GetCache()).Value() != 0;
}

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

void SysmodelVersionHandler::ApplyVersionDefaults() {
    AnyLogicalDrive(*controller_, [](QArray&, QLogicalDrive& drive) {
        uint8_t changed = 0;
        drive.IsChanged(changed);
        if (changed != 0) ApplyVersionDefault(drive);
        return false;
    });
}

bool SysmodelVersionHandler::IsVersionChecked(const QLogicalDrive& drive) {
    return !drive.IsConfigured() || (drive.GetVolumeId() >> 28) == kMadeVolumeIdClass;
}

bool SysmodelVersionHandler::CheckVersion(QError& out) {
    ActiveControllerGuard guard;
    controller_->Activate();
    return AnyLogicalDrive(*controller_, [&out](QArray& array, QLogicalDrive& drive) {
        if (!IsVersionChecked(drive) || VersionOf(drive) <= kHighestKnownVersion) return false;
        out = QError(kFaultLogicalDriveVersion);
        out.AddArrayKey(array.GetNumber());
        out.AddLogicalDriveKey(drive.GetNumber());
        return true;
    });
}
