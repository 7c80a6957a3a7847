// The simulated machine's file: whatever is read is written back, and what is written reads
// back to the same machine; the text kept from an earlier save never changes what is written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    std::optional<vlmsim::Machine> machine = vlmsim::ParseMachine(text, error);
    if (!machine) return 0;
    const std::string written = vlmsim::FormatMachine(*machine);
    std::optional<vlmsim::Machine> again = vlmsim::ParseMachine(written, error);
    if (!again) {
        std::fprintf(stderr, "the written machine does not read back: %s\n%s", error.c_str(), written.c_str());
        std::abort();
    }
    if (vlmsim::FormatMachine(*again) != written) {
        std::fprintf(stderr, "the written machine reads back as another:\n%s", written.c_str());
        std::abort();
    }
    // Kept from another machine first, then from this one.
    vlmsim::FormattedControllers kept;
    vlmsim::FormatMachine(vlmsim::DefaultMachine(), kept);
    if (vlmsim::FormatMachine(*machine, kept) != written || vlmsim::FormatMachine(*again, kept) != written) {
        std::fprintf(stderr, "the kept text changes what is written:\n%s", written.c_str());
        std::abort();
    }
    return 0;
}
