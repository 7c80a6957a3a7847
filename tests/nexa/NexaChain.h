// Runs libNexa over the real information manager, the CISS plug-in and the simulated
// machine, each scenario in a child process so that every one starts with fresh
// libraries.
#ifndef TESTS_NEXA_NEXACHAIN_H
#define TESTS_NEXA_NEXACHAIN_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ChainMachine.h"
#include "nexa/NexaCallTable.h"

// Calls slot `name` of the scenario's table with its own type.
#define CHAIN(name) (reinterpret_cast<PFN_##name>(nexa.table[kSlot##name]))

struct NexaLibrary {
    NexaSlotFunction table[kNexaCallTableSlots] = {};
    NEXA_HANDLE host = 0;  // what RegisterHostContext answered
};

class NexaChainTest : public vlm::support::ChainMachineTest {
protected:
    explicit NexaChainTest(std::vector<std::string> plugins = {"libvlmcissimgr.so"})
        : ChainMachineTest("nexa-chain", Plugin::kInFolder, std::move(plugins)) {}

    // Runs the scenario in a child process with libNexa loaded and the host registered.
    void InChild(const std::function<void(NexaLibrary&)>& scenario);
};

// Registers the index-th controller that FindPciIdX finds by class code; 0 when none.
NEXA_HANDLE RegisterPciController(NexaLibrary& nexa, std::uint8_t index);

#endif  // TESTS_NEXA_NEXACHAIN_H
