// The save and transformation rules of a logical drive, run on the drive's
// context.
#include "model/node/checks/LogicalDriveRules.h"
#include "model/node/arrays/QLogicalDrive.h"

bool QLogicalDrive::PassesSaveRule(QError& out) const {
    QError error;
    const bool holds = context_ != nullptr && LogicalDriveSaveRule().Check(*context_, error);
    out = error;
    return holds;
}

bool QLogicalDrive::PassesTransformationRule(QError& out) const {
    QError error;
    const bool holds = context_ != nullptr && LogicalDriveTransformationRule().Check(*context_, error);
    out = error;
    return holds;
}
