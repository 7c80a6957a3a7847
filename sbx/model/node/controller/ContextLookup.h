// What a path context names, and the activation of a controller for the
// length of one operation: shared by the access lists and host-access objects.
#pragma once

#include "model/devices/PathContext.h"
#include "model/node/controller/ModelWalk.h"
#include "model/node/controller/QScsiController.h"

inline QScsiController* ControllerOf(const ContextCapsule& context) {
    const auto* part = dynamic_cast<const ScsiControllerContext*>(&context);
    return part != nullptr ? part->GetController() : nullptr;
}

inline QLogicalDrive* LogicalDriveOf(const ContextCapsule& context) {
    const auto* part = dynamic_cast<const LogicalDriveContext*>(&context);
    return part != nullptr ? part->GetLogicalDrive() : nullptr;
}

// Makes the controller active (when there is one); the previously active
// controller is active again afterwards.
class ActiveForOperation {
public:
    explicit ActiveForOperation(QScsiController* controller) {
        if (controller != nullptr) controller->Activate();
    }
    ActiveForOperation(const ActiveForOperation&) = delete;
    ActiveForOperation& operator=(const ActiveForOperation&) = delete;

private:
    ActiveControllerGuard guard_;
};
