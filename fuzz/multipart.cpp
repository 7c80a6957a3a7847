// Multipart uploads: the input is a posted body with the boundary "XyZ". Whatever it holds,
// every stored file lies directly in the target folder and is a regular file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "TempFolder.h"
#include "root/RootExtension.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TempFolder place("multipart");
    namespace fs = std::filesystem;
    const std::string target = place.Path() + "/target";
    std::error_code ignored;
    fs::remove_all(place.Path(), ignored);
    fs::create_directories(target);
    size_t at = 0;
    ByteSource source = [&](char* buffer, size_t wanted) {
        size_t n = wanted < size - at ? wanted : size - at;
        std::memcpy(buffer, data + at, n);
        at += n;
        return n;
    };
    MultipartOutcome outcome =
        StoreMultipartBody(source, "XyZ", data != nullptr && size > 0 ? data[0] & 3 : 0, "f", target.c_str(), 0);
    if (outcome.StoredCount > 0 && fs::path(outcome.StoredPath).parent_path() != target) std::abort();
    for (const auto& entry : fs::recursive_directory_iterator(place.Path(), ignored)) {
        if (entry.path().parent_path() != target && entry.path() != target) std::abort();
        if (entry.path() != target && !entry.is_regular_file()) std::abort();
    }
    return 0;
}
