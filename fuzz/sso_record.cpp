// The query of a single-login or secure-task request, as a management server's link brings it,
// read and validated (the trust list is empty, so no record may pass); and a posted certificate
// value decoded.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "WebBench.h"
#include "tls/SingleSignOn.h"
#include "tls/TlsFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos) return 0;
    SsoValues values;
    if (ReadSsoQuery(text.c_str(), &values) && !values.Present[kSsoUrl]) std::abort();
    if (CountSsoValues(values) > kSsoValueCount) std::abort();
    if (DecodePostedPem(text.data(), text.size()).size() > text.size()) std::abort();
    WebBench& bench = WebBench::Get();
    WebBench::Connection c = bench.Open();
    c.request->Method = kMethodGet;
    RequestSetText(c.request, &c.request->Request, text.c_str(), ZYMO_HERE);
    std::string reason;
    if (ValidateSsoRecord(c.request, &reason) != 0 || reason.empty()) std::abort();
    bench.Close(c);
    return 0;
}
