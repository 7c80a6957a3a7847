// What a path context names, and the activation of a controller for the
// length of one operation: shared by the access lists and host-access objects.
#pragma once

#include "model/devices/PathContext.h"
#include "model/node/controller/QScsiController.h"

inline QScsiController* ControllerOf(const ContextCapsule& context) {
    const auto* part = dynamic_cast<const ScsiControllerContext*>(&context);
    return part != nullptr ? part->GetController() : nullptr;
}

inline QLogicalDrive* LogicalDriveOf(const ContextCapsule& context) {
    const auto* part = dynamic_cast<const LogicalDriveContext*>(&context);
    return part != nullptr ? part->GetLogicalDrive() : nullptr;
}

// The controller's logical drive of that number; null when it has none.
inline QLogicalDrive* FindLogicalDrive(const QScsiController& controller, int number) {
    for (uint16_t a = 0; a < kContainerCapacity<QArray>; ++a) {
        const QArray* array = controller.GetArrays().Get(a);
        if (array == nullptr) continue;
        for (uint16_t d = 0; d < kContainerCapacity<QLogicalDrive>; ++d) {
            QLogicalDrive* drive = array->GetLogicalDrives().Get(d);
            if (drive != nullptr && drive->GetNumber() == number) return drive;
        }
    }
    return nullptr;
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
