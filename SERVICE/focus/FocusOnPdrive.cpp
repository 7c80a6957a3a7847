// The values of a focus that ends at a physical drive. A failed drive
// answers fixed values for what it cannot report.
#include <string>

#include "atoms/PhysicalDriveFields.h"
#include "base/FocusKeys.h"
#include "common/ChoiceIds.h"
#include "common/ControllerValues.h"
#include "common/ServiceChecks.h"
#include "common/ServiceMaps.h"
#include "focus/FocussableIDGetService.h"
#include "model/devices/QPhysicalDrive.h"

namespace Service {
namespace {

// What a failed drive answers for its identify texts.
constexpr const char* kUnknownText = "???";

// Needs a focused physical drive: SetPhysicalDrive stores the pointer before it selects this
// state, and nothing here tests it for null.
const QPhysicalDrive& Drive(const FocussableIDGetServiceImpl& service) { return *service.GetPhysicalDrive(); }

// Keeps the one item of the drive's property report it is made for.
class TransferSpeedReceiver : public QPhysDrivePropertyReceiver {
public:
    void ReceiveTransferMode(int mode) override { value_ = mode; }
    void ReceiveWide(bool) override {}
    void ReceiveWideActive(bool) override {}
    // Remains 0 if the report does not deliver this item, and that 0 then goes to the choice
    // conversion like a reported value.
    int value_ = 0;
};

// Listens to the wide item only. The empty overrides keep the transfer mode and the active flag
// from reaching value_.
class ActualWidthReceiver : public QPhysDrivePropertyReceiver {
public:
    void ReceiveTransferMode(int) override {}
    void ReceiveWide(bool wide) override { value_ = wide ? 1 : 0; }
    void ReceiveWideActive(bool) override {}
    int value_ = 0;
};

// Differs from ActualWidthReceiver only in the callback it listens to: the active flag instead of
// the wide flag. Swapping the two would exchange the answers of actualWidth and negotiatedWidth
// without a compile error.
class NegotiatedWidthReceiver : public QPhysDrivePropertyReceiver {
public:
    void ReceiveTransferMode(int) override {}
    void ReceiveWide(bool) override {}
    void ReceiveWideActive(bool active) override { value_ = active ? 1 : 0; }
    int value_ = 0;
};

// Runs a whole property report for one item, with the receiver type choosing which. The value is
// read straight after the call, so the report must be complete when ReportProperties returns.
template <class Receiver>
int Reported(const QPhysicalDrive& drive) {
    Receiver receiver;
    drive.ReportProperties(receiver);
    return receiver.value_;
}

// The identify text of the atom's field, never past its width.
template <class Atom>
std::string IdentifyText(const QPhysicalDrive& drive) {
    Atom atom;
    drive.Bind(atom);
    // Held in a local so that the buffer stays valid while the std::string copies from it.
    const STRING text = atom.Value();
    // The explicit length means the copy does not depend on a terminating null in the buffer.
    return std::string(text.GetBuffer(), static_cast<std::size_t>(text.GetTextLength()));
}

}  // namespace

// Counted from 1, so bus 0 reads "1", while scsiId below gives the target unchanged.
FocusText FocusOnPdrive::bus(const Impl& service) const { return ToText(Drive(service).GetBus() + 1u); }
FocusText FocusOnPdrive::scsiId(const Impl& service) const {
    return ToText(static_cast<unsigned>(Drive(service).GetTarget()));
}

FocusText FocusOnPdrive::box(const Impl& service) const {
    uint8_t box = 0;
    Drive(service).GetBoxNumber(box);
    return ToText(static_cast<unsigned>(box));
}

FocusText FocusOnPdrive::bay(const Impl& service) const {
    uint8_t bay = 0;
    Drive(service).GetBayNumber(bay);
    return ToText(static_cast<unsigned>(bay));
}

FocusInt FocusOnPdrive::hasBox(const Impl& service) const { return BoolToYesNo(Drive(service).HasLocation()); }

FocusText FocusOnPdrive::pdriveModel(const Impl& service) const {
    // Tested before the atom is bound, so a failed drive's model field is not read; fwVer follows
    // the same order.
    if (IsFailedPhysicalDrive(Drive(service))) return kUnknownText;
    return IdentifyText<DriveModelAtom>(Drive(service));
}

FocusText FocusOnPdrive::fwVer(const Impl& service) const {
    if (IsFailedPhysicalDrive(Drive(service))) return kUnknownText;
    return IdentifyText<DriveFirmwareAtom>(Drive(service));
}

FocusQuad FocusOnPdrive::driveSize(const Impl& service) const {
    // Asking status as well catches a drive that only its fault list marks as failed. Such a drive
    // answers size 0 yet still gives its model and firmware texts.
    if (IsFailedPhysicalDrive(Drive(service)) || status(service) != Choice::kNormal) return 0;
    DriveBlockCountAtom blocks;
    Drive(service).Bind(blocks);
    // Going through uint32_t leaves the upper half of the 64-bit answer zero, so a block count
    // with its top bit set is not sign-extended.
    return static_cast<uint32_t>(blocks.Value());
}

FocusInt FocusOnPdrive::status(const Impl& service) const {
    const QPhysicalDrive& drive = Drive(service);
    if (IsFailedPhysicalDrive(drive)) return Choice::kFailed;
    QErrorListIterator faults = drive.GetFaults();
    // The same code at both ends narrows the range to a single fault; other faults on the drive
    // leave the answer at kNormal.
    faults.SelectCodeRange(kFaultDriveFailed, kFaultDriveFailed);
    return faults.HasCurrent() ? Choice::kFailed : Choice::kNormal;
}

FocusInt FocusOnPdrive::location(const Impl& service) const {
    if (IsFailedPhysicalDrive(Drive(service))) return Choice::kUnknownChoice;
    return LocationToChoice(Drive(service).IsExternal());
}

FocusInt FocusOnPdrive::actualWidth(const Impl& service) const {
    // WidthToChoice has to be skipped for a failed drive, since the receiver's initial 0 would
    // pass for a reported narrow width.
    if (IsFailedPhysicalDrive(Drive(service))) return Choice::kUnknownChoice;
    return WidthToChoice(Reported<ActualWidthReceiver>(Drive(service)));
}

FocusInt FocusOnPdrive::negotiatedWidth(const Impl& service) const {
    if (IsFailedPhysicalDrive(Drive(service))) return Choice::kUnknownChoice;
    return WidthToChoice(Reported<NegotiatedWidthReceiver>(Drive(service)));
}

FocusInt FocusOnPdrive::transferSpeed(const Impl& service) const {
    if (IsFailedPhysicalDrive(Drive(service))) return Choice::kUnknownChoice;
    return TransferSpeedToChoice(Reported<TransferSpeedReceiver>(Drive(service)));
}

FocusInt FocusOnPdrive::isSpare(const Impl& service) const { return BoolToYesNo(IsSparePhysicalDrive(Drive(service))); }

// These four are fixed answers that do not touch the drive. They are overridden so that the caller
// gets the choice kNo and not the plain state's Type{}.
FocusInt FocusOnPdrive::hasLdrives(const Impl&) const { return Choice::kNo; }
FocusInt FocusOnPdrive::hasNoticeableChange(const Impl&) const { return Choice::kNo; }
FocusInt FocusOnPdrive::hasSwvrSectors(const Impl&) const { return Choice::kNo; }
FocusInt FocusOnPdrive::hasValidPartition(const Impl&) const { return Choice::kNo; }

}  // namespace Service
