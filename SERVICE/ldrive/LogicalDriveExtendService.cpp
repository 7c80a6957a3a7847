/*
 * Answers whether a logical drive can be extended, which firmware that takes and which sizes are
 * possible, and carries out the extension. The work is done by the drive's extension aspect, which
 * each call fetches anew after activating the controller. The three yes/no answers and the
 * firmware version share CheckFirmware and read different parts of its result. SetSize either
 * applies the new size or reports one error.
 */
#include "ldrive/LogicalDriveExtendService.h"

#include "base/ErrorConverter.h"
#include "base/FocusKeys.h"
#include "base/JErrorReceiver.h"
#include "common/ServiceMaps.h"
#include "glue/Focus.h"
#include "ldrive/FocusedLogicalDrive.h"
#include "model/node/checks/LogicalDriveChecker.h"
#include "model/node/planning/LogicalDriveExtensionAspect.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/controller/QScsiController.h"
#include "values/QError.h"

namespace Service {
namespace {

using Svc = LogicalDriveExtendService;
using G = GetMembers<Svc>;
using S = SetMembers<Svc>;

// Shared by the command table and by the announcement in SetSize, so both keep the same id.
constexpr int kSizeCommand = 54;  // "LDRIVE_SIZE"

constexpr ServiceMethodRow<G::Int> kInts[] = {
    {89, &Svc::IsExtendPossible},
    {122, &Svc::IsExtendUnrestricted},
    {123, &Svc::IsFirmwareUpgradeNeeded},
};
constexpr ServiceMethodRow<G::QuadList> kQuadLists[] = {{157, &Svc::GetSizeChoices}};
// "FOCUS", "EXTEND_FIRMWARE_VERSION".
constexpr ServiceMethodRow<G::String> kStrings[] = {{79, &Svc::GetFocus}, {76, &Svc::GetFirmwareVersion}};
const GetServiceMethodTables<Svc> kGetTables{NoValueRows{}, kInts,         kQuadLists,    NoValueRows{},
                                             NoValueRows{}, NoValueRows{}, NoValueRows{}, kStrings};

constexpr ServiceMethodRow<S::Number> kNumbers[] = {{kSizeCommand, &Svc::SetSize}};
const SetServiceMethodTables<Svc> kSetTables{NoCommandRows{}, NoCommandRows{}, kNumbers,        NoCommandRows{},
                                             NoCommandRows{}, NoCommandRows{}, NoCommandRows{}, NoCommandRows{}};

}  // namespace

// Both pointers are set or both are null, which is why the other methods test only drive_ before
// they use controller_.
LogicalDriveExtendService::LogicalDriveExtendService(std::unique_ptr<ContextCapsule> path) : path_(std::move(path)) {
    const FocusedLogicalDrive focused(path_.get());
    controller_ = focused.controller;
    drive_ = focused.drive;
}

LogicalDriveExtendService::~LogicalDriveExtendService() {
    drive_ = nullptr;
    controller_ = nullptr;
}

// Reads the path again instead of testing the stored pointers.
bool LogicalDriveExtendService::IsValid() const {
    return marker_.IsValid() && FocusedLogicalDrive(path_.get()).IsValid();
}

// Callers must have checked drive_, since both pointers are used here without a test. A drive
// without an extension aspect gives the result in its initial state.
Svc::FirmwareCheck LogicalDriveExtendService::CheckFirmware() {
    FirmwareCheck check;
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    AspectHandle<LogicalDriveExtensionAspect> aspect = drive_->GetExtensionAspect();
    if (aspect.Get() == nullptr) return check;
    QError error;
    check.resourceVolume = aspect->CheckFirmwareSupport(error, check.version);
    // The code is kept apart from the returned flag: IsExtendPossible uses the flag, the other
    // callers the code.
    check.code = error.GetCode();
    return check;
}

std::int32_t LogicalDriveExtendService::IsExtendPossible() {
    if (drive_ == nullptr) return 0;
    return BoolToYesNo(!CheckFirmware().resourceVolume);
}

// Compares with one particular code, so a different outcome of the check answers no here, even
// where IsExtendPossible says yes.
std::int32_t LogicalDriveExtendService::IsExtendUnrestricted() {
    if (drive_ == nullptr) return 0;
    return BoolToYesNo(CheckFirmware().code == kFaultExtensionNeedsNoFirmware);
}

std::int32_t LogicalDriveExtendService::IsFirmwareUpgradeNeeded() {
    if (drive_ == nullptr) return 0;
    return BoolToYesNo(CheckFirmware().code == kFaultExtensionNeedsFirmware);
}

std::string LogicalDriveExtendService::GetFirmwareVersion() {
    if (drive_ == nullptr) return "";
    const FirmwareCheck check = CheckFirmware();
    // A version is given only when the code asks for new firmware; otherwise the text is empty.
    return check.code == kFaultExtensionNeedsFirmware ? ToText(check.version) : "";
}

std::vector<std::uint64_t> LogicalDriveExtendService::GetSizeChoices() {
    if (drive_ == nullptr) return {};
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    AspectHandle<LogicalDriveExtensionAspect> aspect = drive_->GetExtensionAspect();
    if (aspect.Get() == nullptr) return {};
    const std::uint64_t current = aspect->GetCurrentSize();
    // The two entries are the ends of a range, not a list of steps: a current size of 100 with at
    // most 50 more gives 100 and 150. With nothing to add, both are equal.
    return {current, current + aspect->GetMaximumExtension()};
}

std::string LogicalDriveExtendService::GetFocus() { return drive_ != nullptr ? Glue::GetFocusKey(*drive_) : ""; }

void LogicalDriveExtendService::SetSize(const unsigned long long& size, JErrorReceiver& receiver) {
    if (drive_ == nullptr) return;
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    AspectHandle<LogicalDriveExtensionAspect> aspect = drive_->GetExtensionAspect();
    if (aspect.Get() == nullptr) return;
    // The aspect takes the size in two 32-bit halves: 5000000000 becomes low 705032704 and high 1.
    const auto low = static_cast<std::uint32_t>(size);
    const auto high = static_cast<std::uint32_t>(size >> 32);
    QError error;
    // Size 0 is below every drive: it gets the refusal of a size smaller
    // than the drive, never a silent success.
    if (size == 0) {
        // Asks about size 1 and ignores the answer, as only the error is wanted. If the code is
        // still 0, the fault is filled in so that the report below has one.
        aspect->CanExtend(1, 0, error);
        if (error.GetCode() == 0) error = QError(kFaultSizeBelowGeometry);
    } else if (aspect->CanExtend(low, high, error)) {
        // Reached only after the same aspect has accepted the same two halves; success returns
        // without telling the receiver anything.
        aspect->SetNewSize(low, high);
        aspect->Apply();
        return;
    }
    // The command and its value are announced before the error, so the receiver knows what the
    // error belongs to. Of the converted errors only the first is passed on.
    receiver.AnnounceCommand(kSizeCommand, size);
    const TypeConversion::ErrorConverter converter(*controller_, error);
    receiver.ReceiveError(*converter.Begin());
}

const GetServiceMethodTables<Svc>& Svc::GetMethodTables() const { return kGetTables; }
const SetServiceMethodTables<Svc>& Svc::SetMethodTables() const { return kSetTables; }

}  // namespace Service
