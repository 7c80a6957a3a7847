// What a path context names, and the controller's logical drive of a
// number: shared by the access lists and host-access objects.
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
