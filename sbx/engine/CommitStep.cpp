#include "engine/CommitStep.h"

#include "commands/QCache.h"
#include "model/QScsiController.h"
#include "model/values/QError.h"

namespace Images {

namespace {
constexpr int kCommitCommandFailed = 268;
}

void ReloadController(QScsiController& controller) {
    ActiveControllerGuard guard;
    controller.Activate();
    if (QCache* cache = controller.GetCache()) cache->Invalidate();
    controller.Refresh();
}

// No controller command is written here yet: a copy that differs from its
// baseline is reported as not taken, so an edit is never taken for saved.
void CommitController(QScsiController& edited, const QScsiController& baseline) {
    ActiveControllerGuard guard;
    edited.Activate();
    QError error;
    if (!edited.Validate(error)) {
        edited.AddFault(kFaultControllerUnreachable);
        return;
    }
    if (edited != baseline) edited.AddFault(kCommitCommandFailed);
}

}  // namespace Images
