// Builders of the fault lists that validation reads: of one logical drive,
// of one array, and of a controller's array layout as a whole.
#pragma once

class QArray;
class QErrorList;
class QLogicalDrive;
class QScsiController;

QErrorList BuildLogicalDriveFaultList(const QLogicalDrive& drive);
QErrorList BuildArrayFaultList(const QArray& array);
QErrorList BuildControllerFaultList(QScsiController& controller);
