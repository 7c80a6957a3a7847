// Numbers as pages post them: the parse takes the leading decimal number,
// clamped to the 64-bit range, and every value reads back from its own text.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/ServiceMaps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const long long value = Service::ParseLongLong(text);
    if (Service::ParseLongLong(Service::FormatLongLong(value)) != value) {
        std::fprintf(stderr, "%lld does not read back from its text\n", value);
        std::abort();
    }
    // A text with more digits behind the number's end reads as the same number.
    const long long longer = Service::ParseLongLong(Service::FormatLongLong(value) + "x9");
    if (longer != value) {
        std::fprintf(stderr, "\"%s\" read past the number's end\n", text.c_str());
        std::abort();
    }
    return 0;
}
