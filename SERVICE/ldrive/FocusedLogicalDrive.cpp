#include "ldrive/FocusedLogicalDrive.h"

#include "model/PathContext.h"
#include "model/QLogicalDrive.h"
#include "model/QScsiController.h"

namespace Service {

FocusedLogicalDrive::FocusedLogicalDrive(const ContextCapsule* path) {
    const auto* named = dynamic_cast<const ScsiControllerContext*>(path);
    const auto* focused = dynamic_cast<const LogicalDriveContext*>(path);
    if (named == nullptr || !named->HasController() || focused == nullptr || !focused->HasLogicalDrive()) return;
    controller = named->GetController();
    drive = focused->GetLogicalDrive();
}

bool FocusedLogicalDrive::IsValid() const {
    return controller != nullptr && controller->IsValid() && drive != nullptr && drive->IsValid();
}

}  // namespace Service
