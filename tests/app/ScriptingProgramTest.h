// The fixture of the scripting tests: every plug-in the example machine needs
// (CISS, ida and both Fibre Channel families) over a simulated machine, a
// working folder, and the real program run in it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ChainMachine.h"
#include "ChildProcess.h"
#include "IpcSandbox.h"

class ScriptingProgramTest : public vlm::support::ChainMachineTest {
protected:
    ScriptingProgramTest(const std::string& chain, const std::string& work)
        : ChainMachineTest(chain, Plugin::kInFolder, {"libvlmcissimgr.so", "libvlmarrimgr.so"}), work_(work) {}

    void SetUp() override {
        ChainMachineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(AddFibreChannelPlugin("libvlmemximgr.so"));
        ASSERT_NO_FATAL_FAILURE(AddFibreChannelPlugin("libvlmqlsdmimgr.so"));
        ASSERT_TRUE(sandbox_.Error().empty()) << sandbox_.Error();
        ASSERT_TRUE(work_.Made());
    }

    // Runs the program in the working folder; it must end with status 0.
    ChildResult Run(const std::vector<std::string>& args) {
        const std::string bin = vlm::support::BinDir();
        std::vector<std::string> argv = {"env", "-C", work_.Path(), bin + "/vlmsbxqn"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> environment = sandbox_.Environment();
        // Under the sanitizers the program's bare-name opens of the chain do not look beside it.
        environment.push_back("LD_LIBRARY_PATH=" + bin);
        ChildResult result = RunChild(argv, environment, std::chrono::seconds(120));
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.status, 0) << result.err;
        return result;
    }

    std::string In(const std::string& name) const { return work_.In(name); }

    IpcSandbox sandbox_;
    vlm::support::TempFolder work_;
};
