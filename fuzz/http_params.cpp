// Parameter look-up: the first line of the input is the parameter's name, the rest the query
// of a GET request. A name is decoded once: asking twice gives the same value.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "WebBench.h"
#include "pages/PageEngine.h"

namespace {
std::string Looked(IsapiECB* ecb, const std::string& key) {
    const char* value = LookupParameter(ecb, key.c_str());
    return value == nullptr ? std::string("<none>") : std::string(value);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t newline = text.find('\n');
    if (newline == std::string::npos) return 0;
    std::string key = text.substr(0, newline) + "=";
    std::string query = text.substr(newline + 1);
    if (key.find('\0') != std::string::npos || query.find('\0') != std::string::npos) return 0;

    WebBench& bench = WebBench::Get();
    WebBench::Connection c = bench.Open();
    c.request->Method = kMethodGet;
    c.request->Request = RequestDup(c.request, query.c_str(), ZYMO_HERE);
    c.request->RequestLength = static_cast<uint32_t>(query.size());
    bench.Route(c.request);
    std::string once = Looked(c.request->Ecb, key);
    if (Looked(c.request->Ecb, key) != once) std::abort();
    Looked(c.request->Ecb, "x=");
    if (Looked(c.request->Ecb, key) != once) std::abort();
    bench.Close(c);
    return 0;
}
