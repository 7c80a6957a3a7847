/*
 * Resolves a focus path into the controller and array pointers that the array services work on,
 * and turns focus keys back into drives and arrays of that controller. The path object is kept for
 * the whole lifetime, while the two pointers are only borrowed from its context.
 */
#include "arrays/ArrayPath.h"

#include "glue/Focus.h"
#include "model/node/arrays/QArray.h"
#include "model/devices/QPhysicalDrive.h"
#include "model/node/controller/QScsiController.h"

namespace Service {

// A null path needs no test of its own: dynamic_cast of a null pointer gives null, so both
// pointers stay unset.
ArrayPath::ArrayPath(std::unique_ptr<ContextCapsule> path) : path_(std::move(path)) {
    if (const auto* context = dynamic_cast<const ScsiControllerContext*>(path_.get()))
        controller = context->GetController();
    if (const auto* context = dynamic_cast<const ArrayContext*>(path_.get()); context && context->HasArray())
        array = context->GetArray();
    // Keeps the rule that an array is never held without its controller.
    if (controller == nullptr) array = nullptr;
}

ArrayPath::~ArrayPath() {
    array = nullptr;
    controller = nullptr;
}

bool ArrayPath::IsValid() const {
    return marker_.IsValid() && controller != nullptr && controller->IsValid() &&
           (array == nullptr || array->IsValid());
}

std::string ArrayPath::GetFocusKey() const {
    if (array != nullptr) return Glue::GetFocusKey(*array);
    return controller ? Glue::GetFocusKey(*controller) : "";
}

// Needs a controller, which is not tested here.
void ArrayPath::Update(QArray* changed) const {
    if (changed != nullptr) changed->ResyncLogicalDrives();
    controller->PrepareCommit();
}

QPhysicalDrive* ArrayPath::DriveOfKey(const std::string& key) const {
    Glue::Focus focus;
    if (controller == nullptr || !focus.Parse(key) || !focus.HasPhysicalDrive()) return nullptr;
    const int index = focus.GetPhysicalDrive();
    // The range is checked before the cast, which would turn 65536 into slot 0.
    if (index < 0 || index >= controller->GetPhysicalDrives().GetCapacity()) return nullptr;
    return controller->GetPhysicalDrives().Get(static_cast<uint16_t>(index));
}

QArray* ArrayPath::ArrayOfKey(const std::string& key) const {
    Glue::Focus focus;
    if (controller == nullptr || !focus.Parse(key) || !focus.HasArray()) return nullptr;
    const int number = focus.GetArray();
    if (number < 0 || number >= controller->GetArrays().GetCapacity()) return nullptr;
    return controller->GetArrays().Get(static_cast<uint16_t>(number));
}

}  // namespace Service
