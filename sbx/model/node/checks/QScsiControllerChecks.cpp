// The controller node's status faults, recorded once it is loaded, and the
// configuration checks of its array layout.
#include "atoms/ControllerFields.h"
#include "model/node/controller/ControllerPointer.h"
#include "model/node/checks/FaultSink.h"
#include "model/node/checks/LogicalDriveChecker.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/controller/RedundantController.h"
#include "model/node/controller/SysmodelVersionHandler.h"
#include "model/parts/ValueHolders.h"

namespace {

constexpr int kFaultCacheFault = 259;
constexpr int kFaultNoPhysicalDrives = 267;
constexpr int kFaultFailSafeMisconfigured = 269;
constexpr int kFaultCacheFirmwareConflict = 276;
constexpr int kFaultUnsupportedHardware = 284;
constexpr int kFaultCacheBatteries = 771;
constexpr int kFaultCacheModuleMissing = 772;
constexpr int kFaultRedundancyNotInstalled = 291;
constexpr int kFaultNoArrays = 1025;
constexpr int kFaultUnusedDrives = 1026;
constexpr int kFaultSharedDrives = 1027;
constexpr int kFaultSpareIsDataDrive = 1028;
constexpr int kFaultSharedLogicalDriveNumbers = 1030;
constexpr int kFaultLocationUnknown = 1102;

struct CacheErrorRow {
    int value;
    int fault;
};
// The table has gaps, and 0 is a listed value with a fault of its own, so a zero error code does
// not mean that there is no error.
constexpr CacheErrorRow kCacheErrorFaults[] = {{0, 286}, {1, 772}, {2, 773}, {3, 774}, {8, 784}, {17, 261}, {18, 262}};

QDriveBitmap Both(const QDriveBitmap& a, const QDriveBitmap& b) { return b & a; }

}  // namespace

int QScsiController::GetCacheErrorFault(int cacheError) {
    for (const CacheErrorRow& row : kCacheErrorFaults)
        if (row.value == cacheError) return row.fault;
    // No row has 0 as its fault, so 0 can tell the caller that the value is not listed.
    return 0;
}

// Adds to faults_ what the loaded state shows. The physical drives, the cache and the personality
// must be in place before it runs, because it reads them directly.
void QScsiController::RecordStatusFaults() {
    if (physicalDrives_.GetCount() == 0) AddFault(kFaultNoPhysicalDrives);

    const auto status = static_cast<uint32_t>(CacheStatusBitsAtom(cache_.get()).Value());
    // The error code is read only when bit 0 is clear and bit 1 or 2 is set: status 2, 4 or 6
    // leads to the lookup, status 3 does not.
    if ((status & 1) == 0 && (status & 6) != 0) {
        const int fault = GetCacheErrorFault(CacheErrorCodeAtom(cache_.get()).Value());
        if (fault != 0) AddFault(fault);
    }
    // The table maps error code 1 to this same fault, 772, so the module is asked for only if the
    // fault has not been recorded yet.
    if (!faults_.Contains(kFaultCacheModuleMissing)) {
        ByteValue present;
        GetCacheModulePresent(present);
        if (present.Get() == 0) AddFault(kFaultCacheModuleMissing);
    }
    if ((status & (1u << 3)) != 0) AddFault(kFaultCacheBatteries);
    if ((status & (1u << 4)) != 0) AddFault(kFaultCacheFault);

    if (personality_->HasCacheFirmwareConflict()) AddFault(kFaultCacheFirmwareConflict);

    // A fail-safe mode flagged in the first mask and missing from the second.
    ByteValue first, secondClear;
    GetFailSafeFirst(first);
    // The second mask matters only when the first one flags a mode, so it is not read otherwise.
    if (first.Get() != 0) {
        GetFailSafeSecondClear(secondClear);
        if (secondClear.Get() != 0) AddFault(kFaultFailSafeMisconfigured);
    }

    QErrorList warnings;
    ControllerPointer(this).CollectLogicalDriveWarnings(warnings);
    for (QErrorListIterator it = warnings.GetIterator(); it.HasCurrent(); ++it) faults_.Add(*it.Current());

    ByteValue supported;
    GetIsSupportedHardware(supported);
    if (supported.Get() == 0) AddFault(kFaultUnsupportedHardware);

    if (HasRedundancyData()) {
        QError redundancy;
        RedundantControllerAspect(this).CheckRedundancy(redundancy);
        // Code 0 means that nothing was found, and redundancy that is not installed is not
        // recorded as a status fault.
        if (redundancy.GetCode() != 0 && redundancy.GetCode() != kFaultRedundancyNotInstalled) faults_.Add(redundancy);
    }
}

// Appends without a test of its own, so the caller must already know that the controller has no
// arrays.
void QScsiController::CheckNoArrays(FaultSink& sink) { sink.Append(QError(kFaultNoArrays)); }

void QScsiController::CheckUnusedDrives(FaultSink& sink, const IControllerDriveMap& drives,
                                        const QDriveBitmap& usedDrives) {
    // What counts as used is up to the caller: a present drive left out of usedDrives, a spare for
    // instance, is reported here.
    const QDriveBitmap unused = drives.GetPresentDrives().Minus(usedDrives);
    if (unused.IsEmpty()) return;
    QError error(kFaultUnusedDrives);
    AddDriveKeys(error, unused);
    sink.Append(error);
}

void QScsiController::CheckDriveOverlap(FaultSink& sink, const QDriveBitmap& drivesSoFar,
                                        const QDriveBitmap& arrayDrives, int arrayNumber) {
    // The drives collected so far must not include this array's own yet, or the array would be
    // reported as sharing every drive with itself. The caller therefore has to add them after this
    // check.
    const QDriveBitmap shared = Both(drivesSoFar, arrayDrives);
    if (shared.IsEmpty()) return;
    QError error(kFaultSharedDrives);
    AddDriveKeys(error, shared);
    error.AddArrayKey(static_cast<unsigned short>(arrayNumber));
    sink.Append(error);
}

void QScsiController::CheckSpareOverlap(FaultSink& sink, const QDriveBitmap& spares, const QDriveBitmap& arrayDrives,
                                        int arrayNumber) {
    const QDriveBitmap shared = Both(spares, arrayDrives);
    if (shared.IsEmpty()) return;
    QError error(kFaultSpareIsDataDrive);
    AddDriveKeys(error, shared);
    error.AddArrayKey(static_cast<unsigned short>(arrayNumber));
    sink.Append(error);
}

void QScsiController::CheckLogicalDriveOverlap(FaultSink& sink, uint32_t numbersSoFar, uint32_t arrayNumbers,
                                               int arrayNumber) {
    // Each bit stands for one logical drive number from 0 to 31. With 0b0110 so far and 0b0100 in
    // this array, bit 2 is shared and the error gets key 2. As with the drives, the array's own
    // numbers must be added afterwards.
    const uint32_t shared = numbersSoFar & arrayNumbers;
    if (shared == 0) return;
    QError error(kFaultSharedLogicalDriveNumbers);
    for (unsigned short number = 0; number < 32; ++number)
        if ((shared >> number) & 1) error.AddLogicalDriveKey(number);
    error.AddArrayKey(static_cast<unsigned short>(arrayNumber));
    sink.Append(error);
}

void QScsiController::CheckLocationKnown(FaultSink& sink, QScsiController& controller) {
    // The guard is held while the controller is asked for its location and is released when the
    // check returns.
    ActiveControllerGuard guard(controller);
    ByteValue unknown;
    controller.GetIsLocationUnknown(unknown);
    if (unknown.Get() != 0) sink.Append(QError(kFaultLocationUnknown));
}

void QScsiController::CheckVersionLimits(FaultSink& sink, QScsiController& controller) {
    QError error;
    // Here true means that there is an error to report, the opposite of the logical drive rules,
    // where true means that the rule holds.
    if (SysmodelVersionHandler(&controller).CheckVersion(error)) sink.Append(error);
}
