// The fault-list builders: each collects the model's figures and runs the
// array and drive model's checks and the controller's own, in order.
#include "model/FaultLists.h"

#include "model/ArrayFaultChecker.h"
#include "model/LogicalDriveChecker.h"
#include "model/QArray.h"
#include "model/QLogicalDrive.h"
#include "model/RaidLevel.h"
#include "model/values/QErrorList.h"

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
    checker.CheckMaximumDrives(NormalizeRaidCode(raidCode), drives);
    checker.CheckVolumeId(drive.IsConfigured(), drive.GetVolumeId());
    return list;
}

QErrorList BuildArrayFaultList(const QArray& array) {
    QErrorList list;
    CheckArrayConfiguration(array, list);
    return list;
}
