// VLMZYMD.CFG transactions: the input is the file the other agents left; one agent reads it,
// takes the next user number, and writes it back; a second agent then reads what was written.
#include <cstdint>
#include <filesystem>

#include "AgentBench.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = AgentBench::Folder() + "/" + kConfigFileName;
    AgentBench::WriteFile(path, data, size);
    {
        AgentBench agent("AgentA", 2301, 1);
        // The agent's own extension file exists, as it does while the agent runs.
        AgentBench::WriteFile(agent.ExtensionFile(1), "", 0);
        VlmZymoReadConfiguration(agent.server());
        VlmZymoNextUser(agent.server());
        VlmZymoWriteConfiguration(agent.server());
    }
    {
        AgentBench other("AgentB", 49400, 2);
        VlmZymoReadConfiguration(other.server());
        ConfigurationIsOurs(other.server());
        VlmZymoWriteConfiguration(other.server());
    }
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(AgentBench::Folder(), ignored))
        std::filesystem::remove_all(entry.path(), ignored);
    return 0;
}
