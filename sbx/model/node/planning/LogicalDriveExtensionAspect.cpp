/*
 * Works out how far a logical drive can grow and carries the chosen size from the plan to the live
 * drive. The constructor copies the controller of the named objects; CanExtend and
 * GetMaximumExtensionRawSize derive a further copy from that one, so asking never alters the plan.
 * SetNewSize changes the working copy, which the size getters read, and Apply resolves the live
 * objects again before writing. Neither SetNewSize nor Apply judges the size, so a caller asks
 * CanExtend or CheckStoredSize first.
 */
#include "model/node/planning/LogicalDriveExtensionAspect.h"

#include <algorithm>

#include "model/node/checks/ControllerTransformationCapabilityAspect.h"
#include "model/devices/PathContext.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/families/RaidLevel.h"
#include "values/DiskGeometry.h"
#include "values/QError.h"

namespace {

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined. Low
// 5 and high 1 give 4294967301.
uint64_t SizeOf(uint32_t low, uint32_t high) { return uint64_t{high} << 32 | low; }
uint32_t Low32(uint64_t size) { return static_cast<uint32_t>(size); }

std::unique_ptr<ContextCapsule> CloneOf(const ContextCapsule* context) {
    return context != nullptr ? context->Clone() : nullptr;
}

}  // namespace

// The copy is given numbers, not pointers, because the live array and drive are different objects
// from those in the copy. An early return leaves working_ empty, which IsValid reports.
LogicalDriveExtensionAspect::LogicalDriveExtensionAspect(const ContextCapsule& context) : context_(context.Clone()) {
    const NamedObjects live(context_.get());
    if (!live.Complete()) return;
    working_ = ControllerCopy(*live.controller, live.array->GetNumber(), live.drive->GetNumber());
}

LogicalDriveExtensionAspect::LogicalDriveExtensionAspect(const LogicalDriveExtensionAspect& other)
    : context_(CloneOf(other.context_.get())), newSize_(other.newSize_), working_(other.working_.Duplicate()) {}

LogicalDriveExtensionAspect& LogicalDriveExtensionAspect::operator=(const LogicalDriveExtensionAspect& other) {
    if (this == &other) return *this;
    context_ = CloneOf(other.context_.get());
    newSize_ = other.newSize_;
    working_ = other.working_.Duplicate();
    return *this;
}

LogicalDriveExtensionAspect::~LogicalDriveExtensionAspect() = default;

bool LogicalDriveExtensionAspect::IsValid() const { return context_ != nullptr && working_.IsValid(); }

// An aspect that is not valid answers false and leaves any code other than 789 in error as it was.
bool LogicalDriveExtensionAspect::CanExtend(uint32_t low, uint32_t high, QError& error) {
    if (error.GetCode() == kWarningBeyondGeometryLimit) error = QError();
    if (!IsValid()) return false;
    const uint64_t size = SizeOf(low, high);
    ActiveControllerGuard guard;
    // Declared after the guard, so the trial copy is destroyed before the guard's own destructor
    // runs.
    const ControllerCopy trial = working_.Trial();
    if (!trial.IsValid()) return false;
    if (size > trial.drive->GetMaximumSize()) {
        error = QError(kFaultExtensionOutOfReach);
        return false;
    }
    trial.drive->SetRequestedSize(low).RefreshAfterChange();
    // The resync comes before the judgement, so the rules see the whole array with the candidate
    // size in it.
    trial.array->ResyncLogicalDrives();
    if (!JudgeLogicalDrives(*trial.array, error)) return false;
    // The upper bound is inclusive: a size equal to LargeLogicalDriveLimit still gets the warning,
    // one sector more does not.
    if (size > kLargeVolumeThreshold && size <= LargeLogicalDriveLimit && trial.controller->GetArrayFeatureFlag())
        error = QError(kWarningBeyondGeometryLimit);
    return true;
}

bool LogicalDriveExtensionAspect::CheckStoredSize(QError& error) {
    return CanExtend(Low32(newSize_), static_cast<uint32_t>(newSize_ >> 32), error);
}

// The size is stored even when the aspect is not valid. Afterwards GetCurrentSize and
// GetMaximumExtension start from the planned drive, no longer from the drive as it was copied.
void LogicalDriveExtensionAspect::SetNewSize(uint32_t low, uint32_t high) {
    newSize_ = SizeOf(low, high);
    if (!IsValid()) return;
    ActiveControllerGuard guard(*working_.controller);
    working_.drive->SetRequestedSize(low).RefreshAfterChange();
    working_.array->ResyncLogicalDrives();
}

void LogicalDriveExtensionAspect::Apply() {
    // Size 0 would empty the live drive.
    if (!IsValid() || newSize_ == 0) return;
    const NamedObjects live(context_.get());
    if (!live.Complete()) return;
    ActiveControllerGuard guard(*live.controller);
    live.drive->SetRequestedSize(Low32(newSize_)).RefreshAfterChange();
    live.array->ResyncLogicalDrives();
    live.controller->UpdateDriveRoles();
}

uint64_t LogicalDriveExtensionAspect::GetCurrentSize() const {
    if (!IsValid()) return 0;
    ActiveControllerGuard guard(*working_.controller);
    return working_.drive->GetSize();
}

uint64_t LogicalDriveExtensionAspect::GetCurrentRawSize() const {
    if (!IsValid()) return 0;
    ActiveControllerGuard guard(*working_.controller);
    uint64_t raw = 0;
    working_.drive->GetRawSize(raw);
    return raw;
}

uint64_t LogicalDriveExtensionAspect::GetMaximumExtension() const {
    if (!IsValid()) return 0;
    ActiveControllerGuard guard(*working_.controller);
    const QLogicalDrive& drive = *working_.drive;
    const uint64_t maximum = drive.GetMaximumSize();
    const uint64_t size = drive.GetSize();
    // The comparison keeps the unsigned subtraction from wrapping: maximum 1000 and size 1200 give
    // 0. With maximum 1500, size 1000 and 300 sectors free, the headroom is 500 and the result
    // 300.
    const uint64_t headroom = maximum > size ? maximum - size : 0;
    uint16_t stripe = 0;
    drive.GetStripeSize(stripe);
    const uint64_t free =
        working_.array->GetFreeSizeFor(NormalizeRaidCode(drive.GetRaidCode()), stripe, drive.GetGeometryCode());
    return std::min(headroom, free);
}

// Plans the full extension on a duplicate and takes the difference in raw size. If raw space goes
// from 600 to 750 for an extension of 100, the answer is 150. The result is never below the
// extension itself, which is also the answer when the duplicate cannot be made.
uint64_t LogicalDriveExtensionAspect::GetMaximumExtensionRawSize() const {
    if (!IsValid()) return 0;
    const uint64_t extension = GetMaximumExtension();
    const uint64_t current = GetCurrentRawSize();
    ActiveControllerGuard guard;
    const ControllerCopy trial = working_.Duplicate();
    if (!trial.IsValid()) return extension;
    trial.controller->Activate();
    trial.drive->SetRequestedSize(Low32(trial.drive->GetSize() + extension)).RefreshAfterChange();
    uint64_t raw = 0;
    trial.drive->GetRawSize(raw);
    return std::max(raw > current ? raw - current : 0, extension);
}

bool LogicalDriveExtensionAspect::CheckFirmwareSupport(QError& error, float& version) const {
    version = 0.0f;
    if (!IsValid()) return false;
    ActiveControllerGuard guard(*working_.controller);
    if (working_.drive->GetOwnerFlag() == 1) return true;
    float required = 0.0f;
    if (!working_.controller->GetRequiredMigrationFirmware(required)) {
        error = QError(kFaultExtensionNeedsNoFirmware);
    } else if (required == 0.0f) {
        // The exact comparison works because required starts at 0.0f and stays there unless a
        // version is filled in.
        error = QError(kFaultExtensionFirmwareUnknown);
    } else {
        error = QError(kFaultExtensionNeedsFirmware);
        version = required;
    }
    return false;
}

bool LogicalDriveExtensionAspect::CanExtendLogicalDrive(const ContextCapsule& context, QError& error) {
    const NamedObjects live(&context);
    if (!live.Complete()) {
        error = QError();
        return false;
    }
    ActiveControllerGuard guard(*live.controller);
    // The handle stays in a named variable because capability is a plain pointer obtained from it.
    const AspectHandle<ControllerTransformationCapabilityAspect> holder =
        live.controller->GetTransformationCapability();
    auto* capability = holder.Get();
    if (capability == nullptr || !capability->CanExtend(error)) return false;
    if (!live.drive->PassesTransformationRule(error)) return false;
    uint8_t heads = 0, sectors = 0;
    live.drive->GetHeads(heads).GetSectorsPerTrack(sectors);
    // One cylinder is heads times sectors per track: 255 heads and 32 sectors add 8160, so a drive
    // of 1000000 sectors is tried at 1008160.
    const uint64_t target = uint64_t{live.drive->GetSize()} + uint32_t{heads} * sectors;
    LogicalDriveExtensionAspect aspect(context);
    if (!aspect.CanExtend(Low32(target), static_cast<uint32_t>(target >> 32), error)) return false;
    // CanExtend compares with the geometry's maximum; the array's free room is measured only here.
    if (aspect.GetMaximumExtension() == 0) {
        error = QError(kFaultExtensionOutOfReach);
        return false;
    }
    return true;
}
