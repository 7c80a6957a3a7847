// The conditions every transformation check of a controller ends with:
// fail-safe mode, logical drives being transformed, the cache's faults and
// readiness; and whether a controller has memory for transformations.
#include "atoms/ControllerFields.h"
#include "model/devices/PathContext.h"
#include "model/node/controller/QScsiController.h"
#include "model/parts/ValueHolders.h"

namespace {

constexpr int kFaultCacheFault = 259;
constexpr int kFaultDualParityUnusable = 788;
constexpr int kFaultLogicalDriveTransforming = 1078;
constexpr int kFaultCacheNotReady = 1079;
constexpr int kFaultFailSafe = 1080;

// Cache status bits (offset 32 of the cache status).
constexpr uint32_t kCacheStatusDisabledTemporarily = 1u << 1;
constexpr uint32_t kCacheStatusDisabled = 1u << 2;

// Narrows the iterator to one code, so its current entry, if there is one, is the first fault of
// that code. Null means none is recorded. The pointer is not a copy made here, so use it before
// the list changes.
const QError* FirstFault(const QErrorList& faults, int code) {
    QErrorListIterator it = faults.GetIterator();
    const auto wanted = static_cast<unsigned short>(code);
    it.SelectCodes(&wanted, 1);
    return it.HasCurrent() ? it.Current() : nullptr;
}

}  // namespace

bool QScsiController::CheckFailSafe(QError& error) {
    ByteValue flagged;
    GetFailSafeFirst(flagged);
    if (flagged.Get() == 0) return true;
    error = QError(kFaultFailSafe);
    return false;
}

bool QScsiController::CheckCacheFault259(QError& error) {
    if (CachePresenceAtom(cache_.get()).Value() == 0) return true;
    const QError* fault = FirstFault(faults_, kFaultCacheFault);
    if (fault == nullptr) return true;
    // Copies the recorded fault whole instead of building a new one from the code, so whatever was
    // stored with it reaches the caller.
    error = *fault;
    return false;
}

bool QScsiController::CheckCacheReady(QError& error) {
    if (CachePresenceAtom(cache_.get()).Value() == 0) return true;
    const uint32_t status = static_cast<uint32_t>(CacheStatusBitsAtom(cache_.get()).Value());
    const bool dualParityFault = faults_.Contains(kFaultDualParityUnusable);
    // Fault 788 takes precedence over a temporary disable but not over a full one. Status 2
    // without 788 gives 1079; status 2 with 788 falls through and reports 788; status 4 gives 1079
    // either way.
    if ((status & kCacheStatusDisabled) != 0 || ((status & kCacheStatusDisabledTemporarily) != 0 && !dualParityFault)) {
        error = QError(kFaultCacheNotReady);
        return false;
    }
    if (!dualParityFault) return true;
    error = QError(kFaultDualParityUnusable);
    return false;
}

// Works on the controller named by the context and answers false if there is none. A usable cache
// settles it; the memory size is read only without one, and any nonzero size is enough.
bool QScsiController::HasTransformationMemory(const ContextCapsule& context) {
    const auto* named = dynamic_cast<const ScsiControllerContext*>(&context);
    if (named == nullptr || !named->HasController()) return false;
    QScsiController& controller = *named->GetController();
    ByteValue usable;
    controller.GetHasUsableCache(usable);
    if (usable.Get() != 0) return true;
    LongValue memory;
    controller.GetTransformationMemory(memory);
    return memory.Get() != 0;
}

bool QScsiController::CheckNoTransformingDrives(QError& error) {
    // Array slots may have gaps, so the whole capacity is walked and null slots are skipped. The
    // first array with the fault decides.
    for (uint16_t slot = 0; slot < arrays_.GetCapacity(); ++slot) {
        const QArray* array = arrays_.Get(slot);
        if (array == nullptr || !array->HasLogicalDriveFaultA()) continue;
        error = QError(kFaultLogicalDriveTransforming);
        return false;
    }
    return true;
}
