// Scenarios over a node of the first controller of a simulated machine, read
// as an image reads it: found, locked, loaded; each in a child process.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "CommandChain.h"
#include "model/node/families/LocalControllers.h"
#include "model/node/controller/QScsiController.h"

class LoadedNodeTest : public CommandChainTest {
protected:
    // An empty machine text reads the machine as the last scenario left it.
    template <class Family = QPciWelkantController>
    void OnLoadedNode(const std::string& machine, const std::function<void(QScsiController&)>& scenario) {
        if (!machine.empty()) WriteMachine(machine);
        InChild([&] {
            QHostContext host;
            QBusInterface bus(host);
            ASSERT_TRUE(bus.IsLoaded());
            const auto handle = static_cast<unsigned short>(OpenController(bus, 0));
            ASSERT_NE(handle, 0);
            auto node = std::make_unique<QScsiController>(OnePathContext(), bus, handle, Family(&bus, handle));
            node->Refresh();
            node->Lock();
            node->Refresh();
            node->Activate();
            scenario(*node);
            node.reset();
            QCurrentCache::Set(nullptr);
        });
    }
};
