// The first controller of a simulated machine, rebuilt from what it reports
// through the real chain, for the tests of what the services ask of it; and
// the model edits those tests make on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CommandChain.h"
#include "model/node/families/QAbstractController.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/devices/QPhysicalDrive.h"
#include "model/node/controller/QScsiController.h"

// `count` drives on bus 0, the first three of 71132960 blocks, the others
// larger; then the extra lines.
std::string Drives(int count, const std::string& extra = "");
// One controller with these drive and logical-drive lines.
std::string MachineWith(const std::string& lines);

// Each throws when the controller holds no such object.
QPhysicalDrive& DriveAt(QScsiController& node, unsigned bus, unsigned target);
// The array whose data drives hold the drive.
QArray& ArrayWith(QScsiController& node, unsigned bus, unsigned target);
QLogicalDrive& LogicalDrive(QScsiController& node, uint8_t number);

// A new array of the controller with these of its drives as data drives.
QArray& AddArray(QScsiController& node, const std::vector<std::pair<unsigned, unsigned>>& drives);
void AddSpare(QScsiController& node, QArray& array, unsigned bus, unsigned target);
void AddDataDrive(QScsiController& node, QArray& array, unsigned bus, unsigned target);

class RebuiltControllerTest : public CommandChainTest {
protected:
    using Scenario = std::function<void(QScsiController&)>;
    // The family a node is built with, for the bus and handle of its controller.
    using Family = std::function<std::unique_ptr<QAbstractController>(QBusInterface*, uint16_t)>;

    // A node over the machine's first controller (the simulator's default
    // machine for an empty text), filled from what it reports with its lock
    // taken as an image takes it, and active; an Oskrin unless told otherwise.
    void OnRebuilt(const std::string& machine, const Scenario& scenario, const Family& family = nullptr);

    // The machine as the simulator keeps it once a process has read it, with
    // the drive failed afterwards: a logical drive keeps a member that fails.
    std::string WithDriveFailedLater(const std::string& machine, unsigned bus, unsigned target);
};
