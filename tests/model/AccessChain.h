// External controllers behind a simulated CISS controller, as nodes filled
// from the controller through the real chain, for the access-list and
// host-mode tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CommandChain.h"
#include "model/node/controller/QScsiController.h"
#include "model/parts/WorldWideName.h"

// An 8-byte host name numbered i.
WorldWideName Host(int i);
// The bytes as hexadecimal text.
std::string HexOf(const std::vector<uint8_t>& bytes);
// A CISS controller and one external controller behind it: product, firmware,
// `access-control` value, `drives` healthy drives (bus 0 then bus 1, eight
// targets each) and the further lines of the external controller.
std::string RemoteMachine(const std::string& product, const std::string& firmware, int access, int drives,
                          const std::string& lines);
// The same controller behind an Emulex adapter instead: the host-mode
// commands reach only controllers on a Fibre Channel fabric.
std::string FabricMachine(const std::string& product, const std::string& firmware, int access, int drives,
                          const std::string& lines);
// A one-drive RAID 0 logical drive on the number-th drive.
std::string LogicalLine(int number);
// The logical drive of that number; null when the node has none.
QLogicalDrive* DriveNumbered(QScsiController& node, int number);
// The generation the machine file records for the external controller; 0 when none.
uint32_t GenerationOf(const std::string& machine);

class AccessChainTest : public CommandChainTest {
protected:
    // A node of personality P over the external controller, filled as an
    // image fills it: rebuild, lock, rebuild.
    // Behind the first Emulex adapter with `fabric`, else behind the first
    // CISS controller.
    template <class P>
    void OnRemote(const std::function<void(QScsiController&)>& scenario, bool fabric = false) const {
        InChild([&] {
            QHostContext host;
            QBusInterface bus(host);
            ASSERT_TRUE(bus.IsLoaded());
            const uint16_t handle = RemoteHandle(bus, fabric);
            ASSERT_NE(handle, 0);
            {
                QScsiController node(OnePathContext(), bus, handle, P(&bus, handle, QHostControllerPtr()));
                Populate(node);
                scenario(node);
            }
            QCurrentCache::Set(nullptr);
        });
    }

    static void Populate(QScsiController& node);
    static uint16_t RemoteHandle(QBusInterface& bus, bool fabric);
    static NEXA_HANDLE OpenAdapter(QBusInterface& bus);
};
