/*
 * Decides whether a logical drive may be modified, from the controller, array and drive that one
 * context names. A context lacking any of them is refused before a pointer is used. The fault
 * checks then run in a fixed order and the first that applies sets the error; on success the error
 * is left untouched.
 */
#include "model/ModifyLogicalDriveAspect.h"

#include "model/PathContext.h"
#include "model/QArray.h"
#include "model/QLogicalDrive.h"
#include "model/QScsiController.h"
#include "model/values/QError.h"

namespace {

bool Refuse(QError& error, int code) {
    error = QError(code);
    return false;
}

}  // namespace

bool ModifyLogicalDriveAspect::CanModify(const ContextCapsule& context, QError& error) {
    const auto* named = dynamic_cast<const ScsiControllerContext*>(&context);
    const auto* arrayPart = dynamic_cast<const ArrayContext*>(&context);
    const auto* drivePart = dynamic_cast<const LogicalDriveContext*>(&context);
    if (named == nullptr || !named->HasController() || arrayPart == nullptr || arrayPart->GetArray() == nullptr ||
        drivePart == nullptr || drivePart->GetLogicalDrive() == nullptr)
        return Refuse(error, kFaultArrayHasFailedDrive);
    // Lives until the function returns, so its scope covers the activation and every fault check
    // after it, whichever return is taken.
    ActiveControllerGuard guard;
    named->GetController()->Activate();
    const QLogicalDrive& drive = *drivePart->GetLogicalDrive();
    if (arrayPart->GetArray()->HasDriveFault()) return Refuse(error, kFaultArrayHasFailedDrive);
    if (drive.HasMigrationBlockingFault()) return Refuse(error, kFaultLogicalDriveFailed);
    if (drive.HasFault776Or778()) return Refuse(error, kFaultLogicalDriveRebuilding);
    if (drive.HasFault775Or777()) return Refuse(error, kFaultLogicalDriveExpanding);
    return true;
}
