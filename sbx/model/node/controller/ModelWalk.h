// The one walk over a controller's arrays and their logical drives. Arrays go
// by array number and an array's logical drives in its label order (the order
// the user sees), unless the caller asks for the other order.
#pragma once

#include <cstdint>

#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/controller/QScsiController.h"

enum class WalkOrder {
    kByNumber,  // the container's slots, ascending
    kByLabel,   // the container's label order
};

namespace model_walk {

// Visits the members of a labelled container in the order and stops at the
// first for which `visit` answers true; whether it stopped. The labels are
// taken before the first visit. Members come as the container hands them out.
template <class Member, class Visit>
bool Until(const QLabelledContainer<Member>& container, WalkOrder order, Visit& visit) {
    if (order == WalkOrder::kByLabel) {
        const auto labels = container.GetLabels();
        for (uint16_t i = 0; i < labels.GetCount(); ++i)
            if (Member* member = container.Get(labels.GetLabel(i)); member != nullptr && visit(*member)) return true;
        return false;
    }
    for (uint16_t slot = 0; slot < container.GetCapacity(); ++slot)
        if (Member* member = container.Get(slot); member != nullptr && visit(*member)) return true;
    return false;
}

// A visit that never stops the walk.
template <class Visit>
auto Always(Visit& visit) {
    return [&visit](auto& member) {
        visit(member);
        return false;
    };
}

}  // namespace model_walk

// Whether some array passes the test; the walk stops at the first that does.
template <class Test>
bool AnyArray(const QScsiController& controller, Test test, WalkOrder order = WalkOrder::kByNumber) {
    return model_walk::Until(controller.GetArrays(), order, test);
}

template <class Visit>
void ForEachArray(const QScsiController& controller, Visit visit, WalkOrder order = WalkOrder::kByNumber) {
    auto always = model_walk::Always(visit);
    model_walk::Until(controller.GetArrays(), order, always);
}

// Whether some logical drive of the array passes the test; the walk stops at
// the first that does.
template <class Test>
bool AnyLogicalDrive(const QArray& array, Test test, WalkOrder order = WalkOrder::kByLabel) {
    return model_walk::Until(array.GetLogicalDrives(), order, test);
}

template <class Visit>
void ForEachLogicalDrive(const QArray& array, Visit visit, WalkOrder order = WalkOrder::kByLabel) {
    auto always = model_walk::Always(visit);
    model_walk::Until(array.GetLogicalDrives(), order, always);
}

// Every logical drive of the controller: array after array, each array's
// drives together.
template <class Test>
bool AnyLogicalDrive(const QScsiController& controller, Test test, WalkOrder arrays = WalkOrder::kByNumber,
                     WalkOrder drives = WalkOrder::kByLabel) {
    return AnyArray(
        controller, [&](QArray& array) { return AnyLogicalDrive(array, test, drives); }, arrays);
}

template <class Visit>
void ForEachLogicalDrive(const QScsiController& controller, Visit visit, WalkOrder arrays = WalkOrder::kByNumber,
                         WalkOrder drives = WalkOrder::kByLabel) {
    auto always = model_walk::Always(visit);
    AnyLogicalDrive(controller, always, arrays, drives);
}

// The first and the last logical drive of the array in label order; null
// when it has none.
inline QLogicalDrive* FirstLogicalDrive(const QArray& array) {
    const QArray::LogicalDrives& drives = array.GetLogicalDrives();
    return drives.GetLabels().GetCount() == 0 ? nullptr : drives.Get(drives.GetLabels().GetLabel(0));
}

inline QLogicalDrive* LastLogicalDrive(const QArray& array) {
    const QArray::LogicalDrives& drives = array.GetLogicalDrives();
    const uint16_t count = drives.GetLabels().GetCount();
    return count == 0 ? nullptr : drives.Get(drives.GetLabels().GetLabel(count - 1));
}

// The controller's logical drive of that number; null when it has none.
inline QLogicalDrive* FindLogicalDrive(const QScsiController& controller, int number) {
    QLogicalDrive* found = nullptr;
    AnyLogicalDrive(
        controller,
        [&](QLogicalDrive& drive) {
            if (drive.GetNumber() != number) return false;
            found = &drive;
            return true;
        },
        WalkOrder::kByNumber, WalkOrder::kByNumber);
    return found;
}
