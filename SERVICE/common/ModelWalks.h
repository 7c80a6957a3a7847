// Walks over a controller's arrays in array-number order and over their
// logical drives, each array's in label order.
#pragma once

#include <cstdint>

#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/controller/QScsiController.h"

namespace Service {

template <class Visit>
void ForEachArray(QScsiController& controller, Visit visit) {
    QScsiController::Arrays& arrays = controller.GetArrays();
    for (std::uint16_t slot = 0; slot < arrays.GetCapacity(); ++slot)
        if (QArray* array = arrays.Get(slot)) visit(*array);
}

template <class Visit>
void ForEachLogicalDrive(QScsiController& controller, Visit visit) {
    ForEachArray(controller, [&](QArray& array) {
        QArray::LogicalDrives& drives = array.GetLogicalDrives();
        for (std::uint16_t i = 0; i < drives.GetLabels().GetCount(); ++i)
            if (QLogicalDrive* drive = drives.Get(drives.GetLabels().GetLabel(i))) visit(*drive);
    });
}

// Whether some array, or some logical drive, passes the test; the walk
// stops at the first that does.
template <class Test>
bool AnyArray(QScsiController& controller, Test test) {
    QScsiController::Arrays& arrays = controller.GetArrays();
    for (std::uint16_t slot = 0; slot < arrays.GetCapacity(); ++slot)
        if (QArray* array = arrays.Get(slot); array && test(*array)) return true;
    return false;
}

template <class Test>
bool AnyLogicalDrive(QScsiController& controller, Test test) {
    return AnyArray(controller, [&](QArray& array) {
        QArray::LogicalDrives& drives = array.GetLogicalDrives();
        for (std::uint16_t i = 0; i < drives.GetLabels().GetCount(); ++i)
            if (QLogicalDrive* drive = drives.Get(drives.GetLabels().GetLabel(i)); drive && test(*drive)) return true;
        return false;
    });
}

}  // namespace Service
