#include "engine/CommitStep.h"

#include <cstdint>
#include <set>
#include <utility>

#include "commands/QCache.h"
#include "model/QArray.h"
#include "model/QLogicalDrive.h"
#include "model/QScsiController.h"
#include "model/values/QError.h"

namespace Images {

namespace {

constexpr int kCommitCommandFailed = 268;

// {array, logical drive} of every logical drive of the controller.
std::set<std::pair<int, int>> LogicalDrivesOf(const QScsiController& controller) {
    std::set<std::pair<int, int>> numbers;
    for (uint16_t a = 0; a < kContainerCapacity<QArray>; ++a) {
        const QArray* array = controller.GetArrays().Get(a);
        for (uint16_t l = 0; array != nullptr && l < kContainerCapacity<QLogicalDrive>; ++l)
            if (const QLogicalDrive* drive = array->GetLogicalDrives().Get(l)) numbers.insert({a, drive->GetNumber()});
    }
    return numbers;
}

bool AnyLogicalDriveChanged(QScsiController& controller) {
    for (uint16_t a = 0; a < kContainerCapacity<QArray>; ++a) {
        QArray* array = controller.GetArrays().Get(a);
        for (uint16_t l = 0; array != nullptr && l < kContainerCapacity<QLogicalDrive>; ++l) {
            QLogicalDrive* drive = array->GetLogicalDrives().Get(l);
            uint8_t changed = 0;
            if (drive != nullptr) drive->IsChanged(changed);
            if (changed != 0) return true;
        }
    }
    return false;
}

}  // namespace

void ReloadController(QScsiController& controller) {
    ActiveControllerGuard guard;
    controller.Activate();
    if (QCache* cache = controller.GetCache()) cache->Invalidate();
    controller.Refresh();
}

// No controller command is written here yet: a copy whose logical drives
// differ from the baseline's is reported as not taken, so that an edit is
// never taken for saved.
void CommitController(QScsiController& edited, const QScsiController& baseline) {
    ActiveControllerGuard guard;
    edited.Activate();
    QError error;
    if (!edited.Validate(error)) {
        edited.AddFault(kFaultControllerUnreachable);
        return;
    }
    if (edited != baseline || LogicalDrivesOf(edited) != LogicalDrivesOf(baseline) || AnyLogicalDriveChanged(edited))
        edited.AddFault(kCommitCommandFailed);
}

}  // namespace Images
