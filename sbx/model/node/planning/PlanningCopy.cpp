/*
 * Gives planning code a controller copy it can change without touching the live one. A context is
 * resolved into live pointers, a copy is built from the controller and two numbers, and Trial
 * makes further copies on which one candidate can be tried. The array and drive pointers belong to
 * the controller held beside them, so they are looked up anew in each copy. JudgeLogicalDrives
 * then tells whether an array's drives accept the result.
 */
#include "model/node/planning/PlanningCopy.h"

#include "model/devices/PathContext.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/controller/QScsiController.h"
#include "values/QError.h"

NamedObjects::NamedObjects(const ContextCapsule* context) {
    if (context == nullptr) return;
    // Each part is found by a cast of its own, so a context lacking one part still yields the
    // others.
    if (const auto* part = dynamic_cast<const ScsiControllerContext*>(context); part && part->HasController())
        controller = part->GetController();
    if (const auto* part = dynamic_cast<const ArrayContext*>(context)) array = part->GetArray();
    if (const auto* part = dynamic_cast<const LogicalDriveContext*>(context)) drive = part->GetLogicalDrive();
}

ControllerCopy::ControllerCopy(QScsiController& source, uint16_t arrayNumber, uint8_t driveNumber) {
    ActiveControllerGuard guard(source);
    controller = std::make_unique<QScsiController>(source);
    controller->Activate();
    array = controller->GetArrays().Get(arrayNumber);
    drive = array != nullptr ? array->GetLogicalDrives().Get(driveNumber) : nullptr;
}

// Moving hands over the same controller object, so the array and drive pointers stay right in the
// destination; the source loses its controller and is no longer valid.
ControllerCopy::ControllerCopy(ControllerCopy&& other) noexcept = default;
ControllerCopy& ControllerCopy::operator=(ControllerCopy&& other) noexcept = default;

ControllerCopy::~ControllerCopy() {
    drive = nullptr;
    array = nullptr;
    controller.reset();
}

ControllerCopy ControllerCopy::Duplicate() const {
    if (!controller || array == nullptr || drive == nullptr) return ControllerCopy();
    return ControllerCopy(*controller, array->GetNumber(), drive->GetNumber());
}

ControllerCopy ControllerCopy::Trial() const {
    if (!IsValid()) return ControllerCopy();
    controller->Activate();
    array->ResyncLogicalDrives();
    ControllerCopy trial = Duplicate();
    // The copying constructor's guard has ended by now, so the trial must be activated again
    // before it is returned.
    if (trial.controller) trial.controller->Activate();
    return trial;
}

bool ControllerCopy::IsValid() const {
    return controller && controller->IsValid() && array != nullptr && array->IsValid() && drive != nullptr &&
           drive->IsValid();
}

bool JudgeLogicalDrives(const QArray& array, QError& error) {
    const QArray::LogicalDrives& drives = array.GetLogicalDrives();
    const auto& labels = drives.GetLabels();
    for (uint16_t i = 0; i < labels.GetCount(); ++i) {
        const QLogicalDrive* drive = drives.Get(labels.GetLabel(i));
        if (drive == nullptr) continue;
        const bool holds =
            drive->IsConfigured() ? drive->PassesTransformationRule(error) : drive->PassesSaveRule(error);
        if (!holds) return false;
    }
    // An array without logical drives also passes, with the error untouched.
    return true;
}
