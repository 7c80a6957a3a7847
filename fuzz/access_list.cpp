// The access list VLMZYMD.ACL as the set-up program or anyone else left it: the server reads
// it, looks names up and writes it back; what it wrote reads again as the same records.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "WebBench.h"
#include "login/AccessList.h"

namespace {
size_t Count(const WorkingSet* server) {
    size_t n = 0;
    while (server->AccessList != nullptr && server->AccessList[n].Size != 0) ++n;
    return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WebBench& bench = WebBench::Get();
    WorkingSet* server = bench.Server();
    const std::string path = bench.Folder() + "/" + kAclFileName;
    WebBench::WriteFile(path, data, size);
    chmod(path.c_str(), 0600);
    VlmZymoReadACL(server);
    size_t read = Count(server);
    std::string hash, group;
    for (const char* name : {"administrator", "operator", "user", "anonymous", ""})
        LookUpAccessRecord(server, name, &hash, &group);
    if (server->AccessList != nullptr) {
        if (WriteACL(server) != 0) std::abort();
        VlmZymoReadACL(server);
        if (Count(server) != read) std::abort();
    }
    return 0;
}
