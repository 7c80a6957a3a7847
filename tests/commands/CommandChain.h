// Runs the command layer over the real chain (libNexa, libvlmimgr, the CISS
// plug-in) on a simulated machine, each scenario in a child process of its own.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ChainMachine.h"
#include "commands/QBusInterface.h"

class CommandChainTest : public vlm::support::ChainMachineTest {
protected:
    CommandChainTest() : ChainMachineTest("commands-chain") {}

    // Runs the scenario in a child process with the chain's variables set;
    // its failures fail this test.
    void InChild(const std::function<void()>& scenario) const;

    // Registers the index-th CISS controller with the library; 0 when none.
    static NEXA_HANDLE OpenController(QBusInterface& bus, int index = 0);
};
