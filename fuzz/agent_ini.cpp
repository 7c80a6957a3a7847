// An agent's ini file as any installed program left it: the server takes the values of its
// [AgentConfiguration] section, each one line of at most 299 characters.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "WebBench.h"
#include "config/AgentConfiguration.h"
#include "core/MemoryPool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WebBench& bench = WebBench::Get();
    WorkingSet* server = bench.Server();
    std::string text(reinterpret_cast<const char*>(data), size);
    AgentIniFile entry{};
    ParseIni(server, &entry, text.c_str());
    for (char** value : {&entry.Name, &entry.Description, &entry.Version, &entry.NavigationFile, &entry.HelpContents,
                         &entry.HelpIndex, &entry.HelpMap}) {
        if (*value == nullptr) continue;
        if ((*value)[0] == '\0' || std::strlen(*value) > 299 || std::strpbrk(*value, "\r\n") != nullptr) std::abort();
        VlmZymoFreeMemory(*value, ZYMO_HERE);
    }
    return 0;
}
