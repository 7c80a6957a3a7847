/*
 * Reads a controller and a logical drive out of a focus path and stores them only when both are
 * present, so a non-null drive implies a non-null controller.
 */
#include "ldrive/FocusedLogicalDrive.h"

#include "model/devices/PathContext.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/controller/QScsiController.h"

namespace Service {

FocusedLogicalDrive::FocusedLogicalDrive(const ContextCapsule* path) {
    const auto* named = dynamic_cast<const ScsiControllerContext*>(path);
    const auto* focused = dynamic_cast<const LogicalDriveContext*>(path);
    // A null path also ends here, since dynamic_cast turns null into null.
    if (named == nullptr || !named->HasController() || focused == nullptr || !focused->HasLogicalDrive()) return;
    controller = named->GetController();
    drive = focused->GetLogicalDrive();
}

bool FocusedLogicalDrive::IsValid() const {
    return controller != nullptr && controller->IsValid() && drive != nullptr && drive->IsValid();
}

}  // namespace Service
