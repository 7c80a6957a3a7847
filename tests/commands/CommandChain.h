// Runs the command layer over the real chain (libNexa, libvlmimgr, the CISS
// plug-in) on a simulated machine: a temporary configuration folder, machine
// file and journal, and each scenario in a child process of its own.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "commands/QBusInterface.h"

class CommandChainTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the scenario in a child process with the chain's variables set;
    // its failures fail this test.
    void InChild(const std::function<void()>& scenario);
    // The machine file as the simulator wrote it (the default machine until
    // a scenario has run, then whatever it saved).
    std::string Machine() const;
    void WriteMachine(const std::string& text) const;
    std::string Journal() const;

    // Registers the index-th CISS controller with the library; 0 when none.
    static NEXA_HANDLE OpenController(QBusInterface& bus, int index = 0);

    std::string dir_;
    std::string machine_;
    std::string journal_;
};
