// Focus keys as pages post them back: a key that reads builds a key that reads back to itself,
// and every cut of it reads too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "glue/Focus.h"

namespace {

// Aborting is what makes the fuzzer keep the input as a failure. The key is printed as a C string,
// so the message stops at its first zero byte.
void Check(bool good, const char* what, const std::string& key) {
    if (good) return;
    std::fprintf(stderr, "%s: \"%s\"\n", what, key.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Glue::Focus focus;
    // A text that fails to parse is not skipped: whatever Parse leaves in focus must still build a
    // key that passes the checks below.
    const bool whole = focus.Parse(text);
    Check(whole == Glue::Focus::IsValidFocusKey(text), "a key reads differently the second time", text);
    const std::string key = focus.GetKey();
    Glue::Focus again;
    Check(again.Parse(key), "a built key does not read", key);
    Check(again.GetKey() == key, "a built key reads back as another", key);
    Glue::Focus reversed;
    focus.SendPathReverse(reversed);
    Check(reversed == focus, "the reverse path names another focus", key);
    // The cuts are temporaries held by the braced list, which lives until the loop ends, so the
    // reference stays valid.
    for (const Glue::Focus& cut :
         {focus.GetDiscoveryFocus(), focus.GetControllerFocus(), focus.GetArrayFocus(), focus.GetLogicalDriveFocus(),
          focus.GetPhysicalDriveFocus(), focus.GetTapeDeviceFocus(), focus.GetSwitchFocus()}) {
        Check(Glue::Focus::IsValidFocusKey(cut.GetKey()), "a cut key does not read", key);
        Check(cut.GetKey().size() <= key.size(), "a cut key is longer than the key", key);
    }
    return 0;
}
