// The "/" extension's readers of request text: the first byte picks a command, the rest is its
// query (also read as a login form). Login targets always stay on this server; the command
// answers without crashing whatever the query holds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "WebBench.h"
#include "root/RootExtension.h"

namespace {
constexpr const char* kCommands[] = {
    "/vlmlogin.htm",       "/vlmopts.htm",          "/vlmdev.htm",        "/Proxy/Reconnect",
    "/Proxy/Purge",        "/Proxy/TranslateTag/x", "/Proxy/LookupTag/x", "/Proxy/SSLLogin",
    "/Proxy/SSLPwdChange", "/Proxy/StatusReport",   "/proxy/QNCert.htm",  "/ActiveDiscovery",
};

void CheckTarget(const std::string& target) {
    if (target.empty() || target[0] != '/') std::abort();
    if (target.size() > 1 && (target[1] == '/' || target[1] == '\\')) std::abort();
    for (char c : target)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string query(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (query.find('\0') != std::string::npos) return 0;
    const char* command = kCommands[data[0] % (sizeof kCommands / sizeof kCommands[0])];

    WebBench& bench = WebBench::Get();
    WebBench::Connection c = bench.Open();
    c.request->Method = kMethodGet;
    c.request->MajorVersion = 1;
    c.request->FullUri = RequestDup(c.request, command, ZYMO_HERE);
    c.request->Request = RequestDup(c.request, query.c_str(), ZYMO_HERE);
    c.request->RequestLength = static_cast<uint32_t>(query.size());
    bench.Route(c.request);

    CheckTarget(LoginRedirectTarget(GetFormField(c.request, "redirecturl"), GetFormField(c.request, "q")));
    uint32_t version[4];
    ReadVersionQuery(query.c_str(), version);
    HoldsOptionItems(query.c_str());
    VlmZymoGenericProxyServer(c.request->Ecb);
    bench.Close(c);
    return 0;
}
