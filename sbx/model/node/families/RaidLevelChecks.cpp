// The checks of a RAID level against an array's data drives and against the
// node's RAID tables (whether the controller offers the level).
#include "model/node/arrays/QArray.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/families/RaidLevel.h"
#include "model/parts/ValueHolders.h"
#include "values/QError.h"

bool public_RAID::Raid::CheckRaidTable(QScsiController& controller, QError& error) const {
    error = QError();
    const std::unique_ptr<ControllerRaidTable> offered = controller.GetRaidTable();
    if (offered && offered->HasLevel(GetCode())) return true;
    CheckMinimumDrives(0, error);  // assigns the level's too-few code
    return false;
}

bool private_ConcreteRAID::DoubleParityShield::CheckRaidTable(QScsiController& controller, QError& error) const {
    error = QError();
    ActiveControllerGuard guard(controller);
    const std::unique_ptr<ControllerRaidTable> family = controller.CreateRaidTable();
    if (!family || !family->HasLevel(kDoubleParityShieldCode)) {
        error = QError(1100);
        return false;
    }
    ByteValue offered;
    controller.GetDoubleParityShieldSupport(offered);
    if (offered.Get() == 0) {
        error = QError(1101);
        return false;
    }
    return true;
}

bool public_RAID::Raid::CheckArrayDrives(const QArray& array, QError& error) const {
    return CheckMinimumDrives(array.GetDataDriveCount(), error);
}
