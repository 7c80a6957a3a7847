// COOKIE.DAT as another agent or a crash left it: the client reads the cookies of a URL from it
// and stores a new one; the rewritten file holds every record read and the new one.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "WebBench.h"
#include "client/Cookies.h"
#include "client/HttpClient.h"

namespace {
size_t Records(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t count = 0;
    ReadCookieRecords(
        reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
        [](void* context, const CookieRecord&) { ++*static_cast<size_t*>(context); }, &count);
    return count;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WebBench& bench = WebBench::Get();
    const std::string path = bench.Folder() + "/" + kCookieFileName;
    WebBench::WriteFile(path, data, size);
    chmod(path.c_str(), 0600);
    const size_t before = Records(path);
    HTTPClient* client = VlmZymoClientCreate(bench.Server(), 0);
    ZYMOClientSetUrl(client, "http://a.example:2301/x/y");
    VlmZymoClientManageCookie(client, nullptr);
    VlmZymoClientManageCookie(client, "Fuzz=1; path=/x");
    VlmZymoClientFreeResources(client);
    const size_t after = Records(path);
    if (after < 1 || after > before + 1) std::abort();
    return 0;
}
