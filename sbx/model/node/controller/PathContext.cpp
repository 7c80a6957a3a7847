// The controller part of the path contexts and the path context with every
// kind of part.
#include "model/devices/PathContext.h"

#include "commands/cache/QCache.h"
#include "model/devices/QPhysicalDrive.h"
#include "model/node/controller/QScsiController.h"
#include "model/devices/QTapeDevice.h"
#include "model/devices/Switch.h"

// The node is not owned: the pointer is cleared and nothing is deleted.
ScsiControllerContext::~ScsiControllerContext() { controller_ = nullptr; }
// A context that names no controller counts as valid; only a node that is set can make this part
// invalid.
bool ScsiControllerContext::IsValid() const { return controller_ == nullptr || controller_->IsValid(); }
bool ScsiControllerContext::HasController() const { return controller_ != nullptr; }
QScsiController* ScsiControllerContext::GetController() const { return controller_; }
void ScsiControllerContext::SetController(QScsiController* controller) { controller_ = controller; }

OnePathContext::OnePathContext() = default;

OnePathContext::OnePathContext(const OnePathContext& other) = default;

// The parts clear their pointers in reverse order as they are destroyed;
// the capsule's marker goes last.
OnePathContext::~OnePathContext() = default;

// The copy constructor is the defaulted one, so a clone names the same controller node as its
// source.
std::unique_ptr<ContextCapsule> OnePathContext::Clone() const { return std::make_unique<OnePathContext>(*this); }

// Each part must agree, and the chain stops at the first that does not.
bool OnePathContext::IsValid() const {
    return ContextCapsule::IsValid() && SystemPropertyContext::IsValid() && ScsiControllerContext::IsValid() &&
           ArrayContext::IsValid() && LogicalDriveContext::IsValid() && PhysicalDriveContext::IsValid() &&
           CacheContext::IsValid() && TapeDeviceContext::IsValid() && SwitchContext::IsValid();
}

// Levels go out from the controller downwards, and the receiver gets numbers instead of pointers.
// An absent controller, physical drive, tape device or switch is skipped without a call, so a
// receiver cannot count on hearing of each level.
void OnePathContext::SendPath(PathReceiver& receiver) const {
    if (HasController()) receiver.SetController(GetController()->GetKeyValue());
    ArrayContext::SendLevel(receiver);
    LogicalDriveContext::SendLevel(receiver);
    if (HasPhysicalDrive()) receiver.SetPhysicalDrive(GetPhysicalDrive()->GetDeviceIndex());
    if (HasTapeDevice()) receiver.SetTapeDevice(GetTapeDevice()->GetDeviceIndex());
    if (HasSwitch()) receiver.SetSwitch(GetSwitch()->GetKey().GetValue());
}
