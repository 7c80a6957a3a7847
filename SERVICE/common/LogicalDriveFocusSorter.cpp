/*
 * Resolves each focus key to a logical drive of the controller and files the key under the drive's
 * number. The map supplies both the ascending order and the removal of duplicates, and its keys
 * are then copied into the vector that Begin and End expose.
 */
#include "common/LogicalDriveFocusSorter.h"

#include "glue/Focus.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/controller/QScsiController.h"

namespace Service {

LogicalDriveFocusSorter::LogicalDriveFocusSorter(QScsiController& controller, Keys::const_iterator first,
                                                 Keys::const_iterator last) {
    ActiveControllerGuard guard;
    // The model is read with this controller active; the guard covers the whole constructor.
    ActivateController(controller);
    for (; first != last; ++first) {
        Glue::Focus focus;
        if (!focus.Parse(*first) || !focus.HasArray() || !focus.HasLogicalDrive()) continue;
        // The range is tested before narrowing to 16 bits, since 65536 would otherwise become slot
        // 0 and find the wrong array.
        if (focus.GetArray() < 0 || focus.GetArray() > 0xFFFF) continue;
        if (focus.GetLogicalDrive() < 0 || focus.GetLogicalDrive() > 0xFFFF) continue;
        const QArray* array = controller.GetArrays().Get(std::uint16_t(focus.GetArray()));
        const QLogicalDrive* drive =
            array ? array->GetLogicalDrives().Get(std::uint16_t(focus.GetLogicalDrive())) : nullptr;
        if (drive == nullptr) continue;
        // emplace does not replace an existing entry, so of two keys for drive 3 the earlier one
        // stays.
        byNumber_.emplace(drive->GetNumber(), *first);
    }
    sorted_.reserve(byNumber_.size());
    for (const auto& [number, key] : byNumber_) sorted_.push_back(key);
}

LogicalDriveFocusSorter::~LogicalDriveFocusSorter() = default;

}  // namespace Service
