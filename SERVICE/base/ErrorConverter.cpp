// Error conversion: the first level of keys that names something decides.
#include "base/ErrorConverter.h"

#include "glue/Focus.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/controller/QScsiController.h"
#include "values/QError.h"

namespace Service::TypeConversion {

// Each level runs only while no error has been added. Keys that match nothing therefore do not end
// the search: if none of the drive keys is found, the logical drives are tried next.
ErrorConverter::ErrorConverter(const QScsiController& controller, const QError& error) {
    const JError plain(error.GetCode());
    auto add = [&](void (JError::*setFocus)(const std::string&), const std::string& key) {
        // Each error starts from a fresh copy of the plain one, so it carries the code and exactly
        // one focus.
        JError named(plain);
        (named.*setFocus)(key);
        errors_.push_back(named);
    };

    for (unsigned short key : error.GetPhysicalDriveKeys())
        if (const QPhysicalDrive* drive = controller.GetPhysicalDrives().Get(key))
            add(&JError::SetPhysicalDriveFocus, Glue::GetFocusKey(*drive));

    // A logical drive is looked for in the arrays by ascending number; the
    // first that holds the number names it.
    const QScsiController::Arrays& arrays = controller.GetArrays();
    if (errors_.empty()) {
        for (unsigned short number : error.GetLogicalDriveKeys()) {
            // Logical drives are held by the arrays, not by the controller itself, so every array
            // slot may have to be asked.
            for (uint16_t slot = 0; slot < arrays.GetCapacity(); ++slot) {
                const QArray* array = arrays.Get(slot);
                const QLogicalDrive* drive = array ? array->GetLogicalDrives().Get(number) : nullptr;
                if (drive == nullptr) continue;
                add(&JError::SetLogicalDriveFocus, Glue::GetFocusKey(*drive));
                // Ends the array scan only, so each number adds at most one error and the next
                // number is still handled.
                break;
            }
        }
    }
    if (errors_.empty()) {
        for (unsigned short number : error.GetArrayKeys())
            if (const QArray* array = arrays.Get(number)) add(&JError::SetArrayFocus, Glue::GetFocusKey(*array));
    }
    if (errors_.empty() && error.HasControllerKeys()) add(&JError::SetControllerFocus, Glue::GetFocusKey(controller));
    // The fallback that keeps the list from being empty, which callers depend on when they read
    // Begin() untested.
    if (errors_.empty()) errors_.push_back(plain);
}

ErrorConverter::~ErrorConverter() = default;

}  // namespace Service::TypeConversion
