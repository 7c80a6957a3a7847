// Reload of another agent's extension file: the first byte of the input picks the port mark
// (removed, none, or a port), the rest is the file; the file is then searched for each
// extension the reload registered.
#include <cstdint>
#include <filesystem>

#include "AgentBench.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const int kPorts[] = {-1, 0, 2301, 49400};
    const int port = kPorts[data[0] % 4];
    AgentBench agent("AgentA", 2301, 1);
    const std::string path = agent.ExtensionFile(7);
    AgentBench::WriteFile(path, data + 1, size - 1);
    VlmZymoReloadIsapiExtension(agent.server(), 7, port);
    // The look-up of a registered extension in the file reads it again.
    AgentBench::WriteFile(path, data + 1, size - 1);
    for (ZYMOIsapiReference* e = agent.server()->Extensions; e != nullptr; e = e->Next)
        VlmZymoIsExtensionInFile(agent.server(), 7, e);
    VlmZymoFreeExtensionList(agent.server());
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return 0;
}
