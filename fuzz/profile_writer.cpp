// The set-up program's profile writer: the input is an existing vlmzymdx.ini; a key is set
// and removed again, and the key line must stand in the file after the set.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "linux/ProfileWriter.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TempFolder folder("fuzz-profile");
    const std::string path = folder.Path() + "/vlmzymdx.ini";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
    if (WritePrivateProfileString("ZYMDConfiguration", "TrustMode", "TrustByAll", path.c_str()) != 1) std::abort();
    bool found = false;
    for (const std::string& line : SplitProfileLines(ReadAll(path))) found = found || line == "TrustMode=TrustByAll";
    if (!found) std::abort();
    if (WritePrivateProfileString("ZYMDConfiguration", "TrustMode", nullptr, path.c_str()) != 1) std::abort();
    return 0;
}
