// If-Modified-Since dates: whatever is accepted comes out in the one form, and that form is
// accepted again unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/HttpParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view value(reinterpret_cast<const char*>(data), size);
    std::optional<std::string> date = NormalizeHttpDate(value);
    if (!date) return 0;
    std::optional<std::string> again = NormalizeHttpDate(*date);
    if (!again || *again != *date) std::abort();
    return 0;
}
