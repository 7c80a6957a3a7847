/*
 * Builds machine texts for the simulator and turns the first controller of such a machine into a
 * live node that tests inspect and edit. OnRebuilt writes the text, opens the controller in a
 * child process, refreshes the node before and after taking its lock, and hands it to the
 * scenario. Inside a scenario the lookups find drives, arrays and logical drives, and the Add
 * functions use them to change arrays and then resync the logical drives. The node is local to
 * OnRebuilt, so references into it must not be kept beyond the scenario.
 */
#include "RebuiltController.h"

#include <stdexcept>

#include "model/devices/DeviceIndex.h"
#include "model/node/families/LocalControllers.h"

// Drives(4) gives targets 0 to 2 with 71132960 blocks and target 3 with 143374000. The extra text
// is appended as it is, so it must bring its own newlines.
std::string Drives(int count, const std::string& extra) {
    std::string text;
    for (int target = 0; target < count; ++target) {
        text += "drive = bus=0 target=" + std::to_string(target) +
                " blocks=" + std::to_string(target < 3 ? 71132960 : 143374000) + "\n";
    }
    return text + extra;
}

std::string MachineWith(const std::string& lines) {
    return "[controller 0]\npci = bus=6 devfn=0x00 slot=2\nfirmware = \"2.84\"\nbuses = 2\ntargets = 16\n" + lines;
}

QPhysicalDrive& DriveAt(QScsiController& node, unsigned bus, unsigned target) {
    QPhysicalDrive* drive = node.GetPhysicalDrives().Get(DeviceIndex(bus, target));
    if (drive == nullptr) throw std::runtime_error("no drive at " + std::to_string(bus) + ":" + std::to_string(target));
    return *drive;
}

QArray& ArrayWith(QScsiController& node, unsigned bus, unsigned target) {
    // Runs to the capacity and skips null slots, so an array is found even when lower numbers are
    // free.
    for (uint16_t number = 0; number < node.GetArrays().GetCapacity(); ++number) {
        QArray* array = node.GetArrays().Get(number);
        if (array != nullptr && array->GetDrives().Get(DeviceIndex(bus, target)) != nullptr) return *array;
    }
    throw std::runtime_error("no array holds " + std::to_string(bus) + ":" + std::to_string(target));
}

QLogicalDrive& LogicalDrive(QScsiController& node, uint8_t number) {
    for (uint16_t i = 0; i < node.GetArrays().GetCapacity(); ++i) {
        QArray* array = node.GetArrays().Get(i);
        if (array == nullptr) continue;
        if (QLogicalDrive* drive = array->GetLogicalDrives().Get(number)) return *drive;
    }
    throw std::runtime_error("no logical drive " + std::to_string(number));
}

QArray& AddArray(QScsiController& node, const std::vector<std::pair<unsigned, unsigned>>& drives) {
    QArray array = node.NewArray();
    for (const auto& [bus, target] : drives) array.GetDrives().Add(DriveAt(node, bus, target));
    // The number is read before the local array is added, because it is the way back to the node's
    // own entry. The reference returned must be to that entry, as the local one ends with this
    // function.
    const uint16_t number = array.GetNumber();
    node.GetArrays().Add(array);
    node.DistributeContext();
    QArray& added = *node.GetArrays().Get(number);
    added.ResyncLogicalDrives();
    return added;
}

void AddSpare(QScsiController& node, QArray& array, unsigned bus, unsigned target) {
    array.GetDrives().AddSpare(DriveAt(node, bus, target));
    array.ResyncLogicalDrives();
}

void AddDataDrive(QScsiController& node, QArray& array, unsigned bus, unsigned target) {
    array.GetDrives().Add(DriveAt(node, bus, target));
    array.ResyncLogicalDrives();
}

void RebuiltControllerTest::OnRebuilt(const std::string& machine, const Scenario& scenario, const Family& family) {
    if (!machine.empty()) WriteMachine(machine);
    InChild([&] {
        QHostContext host;
        QBusInterface bus(host);
        ASSERT_TRUE(bus.IsLoaded());
        const auto handle = static_cast<uint16_t>(OpenController(bus, 0));
        ASSERT_NE(handle, 0);
        // Declared before the node, which is built on a reference to it, so it is destroyed after
        // the node. An empty family function selects the default.
        const std::unique_ptr<QAbstractController> personality =
            family ? family(&bus, handle) : std::make_unique<QPciOskrinController>(&bus, handle);
        QScsiController node(OnePathContext(), bus, handle, *personality);
        node.Refresh();
        node.Lock();
        node.Refresh();
        ActiveControllerGuard guard(node);
        scenario(node);
    });
}

std::string RebuiltControllerTest::WithDriveFailedLater(const std::string& machine, unsigned bus, unsigned target) {
    WriteMachine(machine);
    InChild([] {
        QHostContext host;
        QBusInterface bus(host);
        ASSERT_TRUE(bus.IsLoaded());
        const NEXA_HANDLE handle = OpenController(bus, 0);
        ASSERT_NE(handle, 0);
        // A write makes the simulator save what it keeps.
        std::vector<uint8_t> delay(512, 0);
        bus.SetSurfaceDelay(handle, delay.data());
    });
    std::string kept = Machine();
    // The closing space keeps target=1 from matching the line of target=10.
    const std::string line = "drive = bus=" + std::to_string(bus) + " target=" + std::to_string(target) + " ";
    const size_t at = kept.find(line);
    // This search can run on into a later drive's line. The comparison with the next newline
    // rejects such a hit, so a drive that is not ok is reported instead of another one being
    // failed.
    const size_t state = at == std::string::npos ? at : kept.find("state=ok", at);
    if (state == std::string::npos || state > kept.find('\n', at)) {
        ADD_FAILURE() << "no healthy drive " << bus << ":" << target << " in\n" << kept;
        return kept;
    }
    // Eight is the length of "state=ok"; the rest of the line stays as the simulator saved it.
    return kept.replace(state, 8, "state=failed");
}
