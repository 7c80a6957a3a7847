// Whether the controller node may be worked on: what changed since its last
// rebuild, its status checks and Validate, whether its controller can still be
// reached, and whether its logical drives may be reordered now.
#include <memory>
#include <vector>

#include "atoms/LogicalDriveStatusFields.h"
#include "model/node/checks/ArrayFaultChecker.h"
#include "model/node/checks/FaultLists.h"
#include "model/node/controller/ActiveController.h"
#include "model/node/controller/ModelWalk.h"
#include "model/node/controller/QControllerSummary.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/controller/ReorderLogDrive.h"

namespace {

constexpr int kFaultConfigurationNotSupported = 312;
constexpr int kFaultUnsupportedHardware = 284;
constexpr int kFaultLargeVolumeNotSupported = 305;

// The first error of the list with one of the codes, if any.
template <size_t N>
const QError* FindFirst(const QErrorList& list, const int (&codes)[N]) {
    // The list's order decides, not that of the codes: for codes 276 and 261, a list holding 261
    // before 276 yields 261. The pointer leads into the list, so callers copy the error while the
    // list still exists.
    for (QErrorListIterator it = list.GetIterator(); it.HasCurrent(); ++it)
        for (int code : codes)
            if (it.Current()->GetCode() == code) return it.Current();
    return nullptr;
}

}  // namespace

// The node's summary operations: each refreshes first.

bool QScsiController::GetConfigurationChanged() {
    if (!summary_) return false;
    summary_->Refresh(*this);
    return summary_->GetFlag(QControllerSummary::ConfigurationChanged);
}

bool QScsiController::GetLogicalDriveRemoved() {
    if (!summary_) return false;
    summary_->Refresh(*this);
    return summary_->GetFlag(QControllerSummary::LogicalDriveRemoved);
}

bool QScsiController::GetLogicalDriveReconfigured() {
    if (!summary_) return false;
    summary_->Refresh(*this);
    return summary_->GetFlag(QControllerSummary::LogicalDriveReconfigured);
}

// Adds to the vector without clearing it. The reasons come in the order 3, 4, 2, each at most
// once.
void QScsiController::GetChangeReasons(std::vector<int>& reasons) {
    if (!summary_) return;
    summary_->Refresh(*this);
    // When the summary does not belong to the same controller, a comparison with it says nothing,
    // so no reasons are given.
    if (!summary_->GetFlag(QControllerSummary::SameController)) return;
    if (summary_->GetFlag(QControllerSummary::ArrayRemoved)) reasons.push_back(3);
    if (summary_->GetFlag(QControllerSummary::ArrayChanged)) reasons.push_back(4);
    if (summary_->GetFlag(QControllerSummary::SettingsChanged) || summary_->IsOnlyOrderChanged()) reasons.push_back(2);
}

Ssp2ACLEntriesData QScsiController::GetRecordedAccessList() const {
    // Without a summary the list is a default-made one. Unlike the operations above, this does not
    // refresh, so it gives what was recorded.
    return summary_ ? summary_->GetAccessList() : Ssp2ACLEntriesData{};
}

// Status.

bool QScsiController::IsUsable() const {
    // A missing cache does not make the node unusable, but a missing personality does.
    return QSignature::IsValid() && personality_ && personality_->IsValid() && (!cache_ || cache_->IsValid());
}

bool QScsiController::NeedsSummaryRefresh() {
    if (cache_ && cache_->HasFaults()) return true;
    const int lockState = GetLockState();
    return (lockState == 0 && summary_) || (lockState != 0 && !summary_);
}

// The checks run in a fixed order and the first that fails supplies the error, so moving one
// changes which fault is reported when several apply.
bool QScsiController::Validate(QError& error) {
    error = QError();
    ActiveControllerGuard guard(*this);
    const int lockState = GetLockState();
    // The checks sit in a lambda so that each can return at once while the controller key is still
    // added below.
    const bool passed = [&] {
        if (const QError* redundancy = FindFirst(faults_, {kFaultRedundancy})) {
            error = *redundancy;
            return false;
        }
        if (!personality_->IsConfigurationSupported()) {
            error = QError(kFaultConfigurationNotSupported);
            return false;
        }
        // Either source is enough: the fault recorded by a rebuild, or a cache fault that has
        // arisen since.
        if (faults_.Contains(kFaultControllerUnreachable) || (cache_ && cache_->HasFaults())) {
            error = QError(kFaultControllerUnreachable);
            return false;
        }
        if (IsUnavailable()) {
            error = QError(kFaultControllerUnavailable);
            return false;
        }
        if (lockState != 0) {
            error = QError(GetLockStateFault(lockState));
            return false;
        }
        if (!personality_->IsSupportedHardware()) {
            error = QError(kFaultUnsupportedHardware);
            return false;
        }
        // If several of these faults are recorded, the one standing first in the node's list is
        // reported.
        if (const QError* fault = FindFirst(faults_, {276, 261, 262, kFaultDriveMissing})) {
            error = *fault;
            return false;
        }
        // Built afresh from the model as it is now, whereas the checks above use the recorded
        // faults. The error is copied out before this list ends.
        const QErrorList layout = BuildControllerFaultList(*this);
        if (const QError* fault = FindFirst(layout, {1055, 1028, 1027})) {
            error = *fault;
            return false;
        }
        bool ok = true;
        ForEachArray(
            *this,
            [&](QArray& array) {
                // The walk cannot be stopped, so once an array has failed the rest are passed
                // over. Walking by label makes the reported array the first by label.
                if (!ok) return;
                const QErrorList faults = BuildArrayFaultList(array);
                if (const QError* fault = FindFirst(faults, {kFaultLayoutOverlap})) {
                    error = *fault;
                    ok = false;
                }
            },
            WalkOrder::kByLabel);
        if (!ok) return false;
        const bool largeVolumes = GetArrayFeatureFlag();
        ForEachArray(
            *this,
            [&](QArray& array) {
                ForEachLogicalDrive(array, [&](const QLogicalDrive& drive) {
                    // A controller that supports large volumes passes every drive here without its
                    // atom being read.
                    if (!ok || largeVolumes) return;
                    if (BigBlocksValidAtom(drive.GetNumber(), drive.GetCache()).Value() != 0) {
                        error = QError(kFaultLargeVolumeNotSupported);
                        ok = false;
                    }
                });
            },
            WalkOrder::kByLabel);
        return ok;
    }();
    // Also done on success, so a passing call returns an error of code 0 that carries the
    // controller key.
    error.AddControllerKey(GetKeyValue());
    return passed;
}

// The library reports the handle not active, or a command found the
// controller gone (518); a node without a cache reports nothing.
bool QScsiController::IsUnavailable() const { return cache_ != nullptr && cache_->IsControllerUnavailable(); }

// The node's reorder rule and check.

std::shared_ptr<ReorderLogDrive> QScsiController::CreateReorderRule(int /*value*/) {
    return std::make_shared<ReorderLogDrive>(this);
}

bool QScsiController::CheckReorder(QError& error) {
    error = QError();
    // Without a path context there is nothing to ask, so the call is refused before CanReorder
    // dereferences it.
    if (!pathContext_) {
        error = QError(kFaultReorderWithoutArrays);
        return false;
    }
    QError found;
    const bool allowed = ReorderLogDrive::CanReorder(*pathContext_, found);
    // Copied whatever the answer, so the caller sees what CanReorder left in it even when
    // reordering is allowed.
    error = found;
    return allowed;
}
