// The fault-list builders: each collects the model's figures and runs the
// array and drive model's checks and the controller's own, in order.
#include "model/node/checks/FaultLists.h"

#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/checks/ArrayFaultChecker.h"
#include "model/node/checks/FaultSink.h"
#include "model/node/checks/LogicalDriveChecker.h"
#include "model/node/controller/ModelWalk.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/families/RaidLevel.h"
#include "values/QErrorList.h"

// Turns the state of a logical drive, an array or a controller into a list of errors that is
// returned by value. The drive and array builders hand their figures to a checker that appends to
// the list. The controller builder walks its arrays twice, first to gather all spares and then to
// compare each array with those before it, and finally marks every error with the controller's
// key.
QErrorList BuildLogicalDriveFaultList(const QLogicalDrive& drive) {
    QErrorList list;
    LogicalDriveChecker checker(list, drive.GetNumber());
    const uint16_t geometryCode = drive.GetGeometryCode();
    const uint8_t raidCode = drive.GetRaidCode();
    const QDriveBitmap drives = drive.GetDriveBitmap();
    checker.CheckGeometryCode(geometryCode);
    checker.CheckDataDrives(drives);
    checker.CheckSize(drive.GetSize(), geometryCode);
    checker.CheckRaidCode(raidCode);
    checker.CheckSpares(raidCode, drive.GetSpareBitmap());
    // Only this check gets the normalized code; the code and spare checks above work on the raw
    // one.
    checker.CheckMaximumDrives(NormalizeRaidCode(raidCode), drives);
    checker.CheckVolumeId(drive.IsConfigured(), drive.GetVolumeId());
    return list;
}

QErrorList BuildArrayFaultList(const QArray& array) {
    QErrorList list;
    CheckArrayConfiguration(array, list);
    return list;
}

QErrorList BuildControllerFaultList(QScsiController& controller) {
    QErrorList list;
    // Stays in force until the function returns, so it covers both walks and the key lookup at the
    // end.
    ActiveControllerGuard guard(controller);
    FaultSink sink(&list);
    QScsiController::CheckLocationKnown(sink, controller);
    QScsiController::CheckVersionLimits(sink, controller);

    const QScsiController::Arrays& arrays = controller.GetArrays();
    if (arrays.GetCount() != 0) {
        QDriveBitmap spares = controller.NewDriveBitmap();
        // Needs a walk of its own: the next one tests each array's data drives against the spares
        // of all arrays, including those that come later.
        ForEachArray(controller, [&spares](const QArray& array) {
            // Spares sit at their device index, in a container as wide as the data drives'.
            const QSparePhysicalDriveContainer& drives = array.GetDrives();
            // Runs to the capacity, not to a count, because spares may leave gaps; an index
            // without a spare gives null and is skipped.
            for (uint16_t index = 0; index < drives.GetCapacity(); ++index)
                if (const QPhysicalDrive* spare = drives.GetSpare(index))
                    spares.Set(spare->GetBus(), spare->GetTarget());
        });
        QDriveBitmap drivesSoFar = controller.NewDriveBitmap();
        uint32_t numbersSoFar = 0;
        ForEachArray(controller, [&](const QArray& array) {
            const QDriveBitmap drives = array.GetDriveBitmap();
            // Compare first, merge afterwards: with this array's drives already in drivesSoFar, it
            // would overlap with itself.
            QScsiController::CheckDriveOverlap(sink, drivesSoFar, drives, array.GetNumber());
            QScsiController::CheckSpareOverlap(sink, spares, drives, array.GetNumber());
            drivesSoFar |= drives;
            uint32_t numbers = 0;
            const QArray::LogicalDrives& logicalDrives = array.GetLogicalDrives();
            for (uint16_t i = 0; i < logicalDrives.GetLabels().GetCount(); ++i) {
                const uint16_t number = logicalDrives.GetLabels().GetLabel(i);
                // A shift by 32 or more is undefined for this mask, so higher numbers stay out of
                // the overlap test. Number 5 sets 0x20.
                if (number < 32) numbers |= 1u << number;
            }
            QScsiController::CheckLogicalDriveOverlap(sink, numbersSoFar, numbers, array.GetNumber());
            numbersSoFar |= numbers;
        });
        // Has to wait for the end of the walk, when drivesSoFar holds the data drives of every
        // array.
        QScsiController::CheckUnusedDrives(sink, controller, drivesSoFar | spares);
    } else {
        QScsiController::CheckNoArrays(sink);
    }

    // Added last, so that the key reaches the errors of all checks above, whichever branch was
    // taken.
    QError key;
    key.AddControllerKey(controller.GetKeyValue());
    list.AddKeysToAll(key);
    return list;
}
