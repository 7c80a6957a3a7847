// Runs the command layer over the real chain (libNexa, libvlmimgr, the CISS
// plug-in) on a simulated machine, each scenario in a child process of its own.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ChainMachine.h"
#include "commands/binding/QBusInterface.h"

class CommandChainTest : public vlm::support::ChainMachineTest {
protected:
    // The configuration names these plug-ins of bin/.
    explicit CommandChainTest(std::vector<std::string> plugins = {"libvlmcissimgr.so"})
        : ChainMachineTest("commands-chain", Plugin::kInFolder, std::move(plugins)) {}

    // Runs the scenario in a child process with the chain's variables set;
    // its failures fail this test.
    void InChild(const std::function<void()>& scenario) const;

    // Registers the index-th CISS controller with the library; 0 when none.
    static NEXA_HANDLE OpenController(QBusInterface& bus, int index = 0);
};
