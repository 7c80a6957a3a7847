// The values of a focus that ends at a logical drive.
#include <string>

#include "atoms/ControllerFields.h"
#include "atoms/LogicalDriveConfigFields.h"
#include "atoms/LogicalDriveStatusFields.h"
#include "base/FocusKeys.h"
#include "base/ValueConversions.h"
#include "common/ChoiceIds.h"
#include "common/ControllerValues.h"
#include "common/ServiceChecks.h"
#include "common/ServiceMaps.h"
#include "focus/FocussableIDGetService.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/devices/QPhysicalDrive.h"
#include "model/node/controller/QScsiController.h"

namespace Service {
namespace {

// The codes STATUS answers for, in no order of their own: the drive's list decides.
constexpr unsigned short kStatusCodes[] = {271, 272, 778, 273, 300, 777, 779, 785, 775, 776};
// osStatus answers this both for a drive that is not configured and for an atom value other than
// 1, so a caller cannot tell the two cases apart.
constexpr std::int32_t kUnknownStatus = 170;
// Compared with the choice that ldriveVolumeType returns, not with the raw atom value, so it has
// to stay in the numbering of VolumeTypeToChoice.
constexpr std::int32_t kSourceVolume = 153;

// Dereferences without a check. The service selects this state only after SetLogicalDrive has
// stored a drive, and SetFocus drops the pointer and the state together.
QLogicalDrive& Drive(const FocussableIDGetServiceImpl& service) { return *service.GetLogicalDrive(); }

// The Atom type alone picks the field and the result type. Each call binds a fresh local atom to
// the drive and takes its value.
template <class Atom>
auto BoundValue(const QLogicalDrive& drive) {
    Atom atom;
    drive.BindDataAtom(atom);
    return atom.Value();
}

// Done in the low byte and still to do in the high byte, each 0 to 100. A
// status not read counts as nothing left; no total, or at least the total
// left, as nothing done.
FocusPercent Progress(const QLogicalDrive& drive, uint32_t total) {
    bool fresh = false;
    uint32_t left = drive.GetProgress(fresh);
    if (!fresh) left = 0;
    float done = 100.0f;
    // The test for left >= total must come before the subtraction, which is unsigned: a total of
    // 100 with 101 left would wrap to 4294967295.
    if (left != 0) done = total == 0 || left >= total ? 0.0f : static_cast<float>(total - left) / total * 100.0f;
    const float rest = 100.0f - done;
    // Both casts cut off the fraction. With 200 in total and 50 left the result is 75 | 25 << 8,
    // or 6475; with 3 in total and 1 left the bytes are 66 and 33, which add up to 99.
    return static_cast<FocusPercent>(static_cast<unsigned>(done) | static_cast<unsigned>(rest) << 8);
}

}  // namespace

FocusText FocusOnLdrive::ldriveNumber(const Impl& service) const {
    return ToText(static_cast<unsigned>(Drive(service).GetNumber()));
}

// Counts from 1 where ldriveNumber counts from 0, so drive 0 has the id "1".
FocusText FocusOnLdrive::ldriveId(const Impl& service) const {
    return ToText(static_cast<unsigned>(std::stoul(ldriveNumber(service)) + 1));
}

FocusQuad FocusOnLdrive::driveSize(const Impl& service) const { return Drive(service).GetSize(); }

FocusText FocusOnLdrive::head(const Impl& service) const {
    uint8_t heads = 0;
    Drive(service).GetHeads(heads);
    return ToText(static_cast<unsigned>(heads));
}

FocusText FocusOnLdrive::sectorPerTrack(const Impl& service) const {
    uint8_t sectors = 0;
    Drive(service).GetSectorsPerTrack(sectors);
    return ToText(static_cast<unsigned>(sectors));
}

FocusText FocusOnLdrive::cylinder(const Impl& service) const {
    uint16_t cylinders = 0;
    Drive(service).GetCylinders(cylinders);
    return ToText(static_cast<unsigned>(cylinders));
}

FocusQuad FocusOnLdrive::stripe(const Impl& service) const {
    uint16_t stripe = 0;
    Drive(service).GetStripeSize(stripe);
    return stripe;
}

FocusInt FocusOnLdrive::raid(const Impl& service) const { return RaidCodeToChoice(Drive(service).GetRaidCode()); }

FocusInt FocusOnLdrive::cacheStatus(const Impl& service) const {
    // The presence atom is read without binding it to the drive, and a zero there decides the
    // answer before the drive's own setting is looked at.
    if (CachePresenceAtom().Value() == 0) return Choice::kNo;
    uint8_t enabled = 0;
    Drive(service).GetArrayAcceleratorEnabled(enabled);
    return enabled != 0 ? Choice::kEnable : Choice::kDisable;
}

FocusInt FocusOnLdrive::status(const Impl& service) const {
    QErrorListIterator errors = Drive(service).GetFaults();
    // Faults with other codes are left out here, so a drive that has only those still answers
    // kNormal.
    errors.SelectCodes(kStatusCodes, static_cast<unsigned short>(std::size(kStatusCodes)));
    return errors.HasCurrent() ? ErrorCodeToChoice(errors.Current()->GetCode()) : Choice::kNormal;
}

// A set position whose slot is out of range or holds no drive names nothing.
FocusTextList FocusOnLdrive::failedPdrives(const Impl& service) const {
    const QDriveBitmap failed = Drive(service).GetFailedBitmap();
    const QContainer<QPhysicalDrive>& drives = service.GetController()->GetPhysicalDrives();
    FocusTextList keys;
    // Each set position gives a bus and a target, which DeviceIndex turns into the slot number of
    // the controller's drive container.
    for (BusTargetRange it = failed.Begin(), end = failed.End(); it.HasMore(end); it.Next()) {
        if (const QPhysicalDrive* drive = drives.Get(DeviceIndex(it.GetBus(), it.GetTarget())))
            keys.push_back(Glue::GetFocusKey(*drive));
    }
    return keys;
}

// Does not check whether an expansion is running: with nothing left it answers 100 done and 0 to
// do, so isExpanding is needed to tell the cases apart.
FocusPercent FocusOnLdrive::expandPercentage(const Impl& service) const {
    return Progress(Drive(service), Drive(service).GetSize());
}

// Uses the same remaining amount as expandPercentage but measures it against the size per drive.
// With 100 left, a size per drive of 200 gives 50 done, where a full size of 400 would give 75.
FocusPercent FocusOnLdrive::rebuildPercentage(const Impl& service) const {
    return Progress(Drive(service), Drive(service).GetSizePerDrive());
}

FocusInt FocusOnLdrive::isConfigured(const Impl& service) const {
    return BoolToYesNo(IsConfiguredCheck(Drive(service)));
}
FocusInt FocusOnLdrive::isExpanding(const Impl& service) const { return BoolToYesNo(IsExpandingCheck(Drive(service))); }
FocusInt FocusOnLdrive::isRebuilding(const Impl& service) const {
    return BoolToYesNo(IsRebuildingCheck(Drive(service)));
}
FocusInt FocusOnLdrive::hasValidPartition(const Impl& service) const {
    return BoolToYesNo(HasValidPartitionCheck(Drive(service)));
}
FocusInt FocusOnLdrive::hasSwvrSectors(const Impl& service) const {
    return BoolToYesNo(HasSwvrSectorsCheck(Drive(service)));
}
FocusInt FocusOnLdrive::hasNoticeableChange(const Impl& service) const { return HasAnyStateOf(Drive(service)); }
FocusInt FocusOnLdrive::hasLdrives(const Impl&) const { return Choice::kNo; }

FocusInt FocusOnLdrive::ldriveVolumeType(const Impl& service) const {
    return VolumeTypeToChoice(BoundValue<SnapshotVolumeTypeAtom>(Drive(service)));
}

FocusInt FocusOnLdrive::isResourceVolume(const Impl& service) const {
    return BoolToYesNo(ldriveVolumeType(service) == Service::Choice::kResourceVolume);
}

FocusInt FocusOnLdrive::isSourceVolume(const Impl& service) const {
    return BoolToYesNo(ldriveVolumeType(service) == kSourceVolume);
}

// The stored number is raised by 1 to match ldriveId, so a stored 0 reads "1". The volume type is
// not consulted.
FocusText FocusOnLdrive::sourceVolume(const Impl& service) const {
    return ToText(static_cast<unsigned>(BoundValue<SnapshotSourceVolumeAtom>(Drive(service))) + 1);
}

FocusInt FocusOnLdrive::replicaState(const Impl& service) const {
    return ReplicaStateToChoice(BoundValue<ReplicaStateAtom>(Drive(service)));
}

FocusInt FocusOnLdrive::osStatus(const Impl& service) const {
    const QLogicalDrive& drive = Drive(service);
    // Tested first, so the status atom is bound only for a configured drive.
    if (!drive.IsConfigured()) return kUnknownStatus;
    return BoundValue<OsDriveStatusAtom>(drive) == 1 ? Service::Choice::kOnline : kUnknownStatus;
}

}  // namespace Service
