/*
 * Holds a planned accelerator setting and host access against a private controller copy, then
 * replays both onto the live objects on request. The constructor copies the controller and finds
 * the array and drive in it by number; later calls change the copy. Apply takes the live objects
 * from the stored context again and writes the plan there. Controller work runs under an
 * ActiveControllerGuard naming the controller being touched, so live and private work do not mix.
 */
#include "model/node/planning/ModifyLogicalDriveAspect.h"

#include "atoms/ControllerFields.h"
#include "model/node/access/HostAccess.h"
#include "model/node/planning/LogicalDriveReceivers.h"
#include "model/node/planning/PlanningCopy.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/controller/QScsiController.h"
#include "values/QError.h"

namespace {

bool Refuse(QError& error, int code) {
    error = QError(code);
    return false;
}

}  // namespace

ModifyLogicalDriveAspect::ModifyLogicalDriveAspect(const ContextCapsule& context) : context_(context.Clone()) {
    const NamedObjects live(context_.Get());
    // Returning here leaves the private pointers null, which is what makes IsValid answer false
    // and the setters and Apply do nothing.
    if (!live.Complete()) return;
    ActiveControllerGuard guard(*live.controller);
    controller_ = std::make_unique<QScsiController>(*live.controller);
    controller_->Activate();
    // Both pointers lead into the private controller, so they are looked up by number in the copy
    // and never deleted on their own.
    array_ = controller_->GetArrays().Get(live.array->GetNumber());
    drive_ = array_ ? array_->GetLogicalDrives().Get(live.drive->GetNumber()) : nullptr;
    // The plan starts from the drive's present setting, so an Apply without an earlier change
    // writes back the value read here.
    if (drive_ != nullptr && IsAcceleratorSupported()) drive_->GetArrayAcceleratorEnabled(accelerator_);
    if (drive_ == nullptr || !CanUseSsp()) return;
    // A second context is pointed at the private objects, so host access is planned against the
    // copy, while context_ keeps naming the live ones for Apply.
    accessContext_ = context_.Get()->Clone();
    if (auto* part = dynamic_cast<ScsiControllerContext*>(accessContext_.get())) part->SetController(controller_.get());
    if (auto* part = dynamic_cast<ArrayContext*>(accessContext_.get())) part->SetArray(array_);
    if (auto* part = dynamic_cast<LogicalDriveContext*>(accessContext_.get())) part->SetLogicalDrive(drive_);
    hostAccess_ = std::make_unique<LogicalDriveHostAccess>(*accessContext_);
}

ModifyLogicalDriveAspect::~ModifyLogicalDriveAspect() {
    // Teardown runs from user to used: the host access was built on accessContext_, which in turn
    // names objects inside controller_.
    hostAccess_.reset();
    accessContext_.reset();
    receiver_ = nullptr;
    drive_ = nullptr;
    array_ = nullptr;
    controller_.reset();
}

bool ModifyLogicalDriveAspect::IsValid() const {
    return CSignature::IsValid() && context_.Get() != nullptr && controller_ && controller_->IsValid() &&
           array_ != nullptr && array_->IsValid() && drive_ != nullptr && drive_->IsValid() &&
           (receiver_ == nullptr || receiver_->IsValid());
}

bool ModifyLogicalDriveAspect::IsAcceleratorSupported() const {
    if (!controller_) return false;
    ActiveControllerGuard guard(*controller_);
    return CachePresenceAtom(controller_->GetCache()).Value() != 0;
}

bool ModifyLogicalDriveAspect::CanUseSsp() const {
    const NamedObjects live(context_.Get());
    if (live.controller == nullptr) return false;
    // The question goes to the live controller, and the reason for a refusal is dropped because
    // callers need only yes or no.
    ActiveControllerGuard guard(*live.controller);
    QError ignored;
    return live.controller->CanUseSsp(ignored);
}

void ModifyLogicalDriveAspect::SetArrayAccelerator(uint8_t enabled) {
    if (!IsValid()) return;
    accelerator_ = enabled;
    ActiveControllerGuard guard(*controller_);
    drive_->SetArrayAcceleratorEnabled(enabled).RefreshAfterChange();
    array_->ResyncLogicalDrives();
}

void ModifyLogicalDriveAspect::SetReceiver(LogicalDriveParameterReceiver* receiver) {
    receiver_ = receiver;
    if (receiver_ != nullptr && IsAcceleratorSupported()) receiver_->ReceiveAccelerator(accelerator_);
}

void ModifyLogicalDriveAspect::ClearReceiver(LogicalDriveParameterReceiver* receiver) {
    // A receiver that was already replaced cannot remove its successor.
    if (receiver_ == receiver) receiver_ = nullptr;
}

void ModifyLogicalDriveAspect::Describe(LogicalDriveCapabilityReceiver& receiver) const {
    receiver.ReceiveAcceleratorAvailable(IsAcceleratorSupported());
    receiver.ReceiveSspAvailable(CanUseSsp());
}

void ModifyLogicalDriveAspect::Apply() {
    if (!IsValid()) return;
    const NamedObjects live(context_.Get());
    if (!live.Complete()) return;
    ActiveControllerGuard guard(*live.controller);
    live.drive->SetArrayAcceleratorEnabled(accelerator_).RefreshAfterChange();
    if (hostAccess_ && hostAccess_->IsValid()) hostAccess_->ApplyTo(*context_.Get());
    live.array->ResyncLogicalDrives();
    live.controller->UpdateDriveRoles();
}

// The first matching fault decides: a drive with both 776 and 775 is refused with 1090, not 1089.
// On success the error is left as it came.
bool ModifyLogicalDriveAspect::CanModify(const ContextCapsule& context, QError& error) {
    const NamedObjects live(&context);
    if (!live.Complete()) return Refuse(error, kFaultArrayHasFailedDrive);
    ActiveControllerGuard guard(*live.controller);
    if (live.array->HasDriveFault()) return Refuse(error, kFaultArrayHasFailedDrive);
    if (live.drive->HasMigrationBlockingFault()) return Refuse(error, kFaultLogicalDriveFailed);
    if (live.drive->HasFault776Or778()) return Refuse(error, kFaultLogicalDriveRebuilding);
    if (live.drive->HasFault775Or777()) return Refuse(error, kFaultLogicalDriveExpanding);
    return true;
}
