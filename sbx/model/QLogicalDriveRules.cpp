// The save and transformation rules and the access lists of a logical drive,
// until they are built: no rule passes, and the drive answers as on a
// controller without selective storage presentation.
#include "model/QLogicalDrive.h"

bool QLogicalDrive::PassesSaveRule(QError& out) const {
    out = QError();
    return false;
}

bool QLogicalDrive::PassesTransformationRule(QError& out) const {
    out = QError();
    return false;
}

bool QLogicalDrive::IsSspSupported() const { return false; }
