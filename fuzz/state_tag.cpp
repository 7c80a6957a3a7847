// Page stamps as pages post them back: a stamp with a counter in the signed range reads back
// from its own text, and matches it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "glue/StateTag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Glue::StateTag tag(text, true);
    const std::string written = tag.ToString();
    // The counter is written unsigned; past the signed range it reads back saturated.
    if (tag.GetCounter() < 0) return 0;
    if (!(Glue::StateTag(written, false) == tag) || !tag.Matches(written)) {
        std::fprintf(stderr, "the stamp of \"%s\" does not read back from \"%s\"\n", text.c_str(), written.c_str());
        std::abort();
    }
    return 0;
}
