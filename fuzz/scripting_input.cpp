// Scripting input files through the checks and the grouping of input mode:
// a file either fails with its error written (and nothing grouped), or every
// group begins with its controller section, which carries the header pairs.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "ScriptingDrivers.h"
#include "pages/writers/IniReader.h"
#include "replication/RVKStringDictionary.h"

namespace {

void Check(bool good, const char* what) {
    if (good) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// The error file goes to a folder of its own.
const bool inFolder = [] {
    char pattern[] = "/tmp/fuzz-scripting-XXXXXX";
    return ::mkdtemp(pattern) != nullptr && ::chdir(pattern) == 0;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Check(inFolder, "no working folder");
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    const IniReader reader(stream);
    const std::vector<RVK::Clonvey::Pair> pairs(reader.Begin(), reader.End());
    RVK::Clonvey::ClearErrorFlag();
    RVK::Clonvey clonvey;
    std::vector<std::vector<RVK::Clonvey::Pair>> groups;
    const bool passed = clonvey.CheckAndGroup(pairs, groups);
    Check(passed != clonvey.HasError(), "a result disagrees with the error flag");
    if (!passed) {
        Check(groups.empty(), "a failed file grouped pairs");
        return 0;
    }
    const RVK::RVKStringDictionary& words = RVK::ScriptingDictionary();
    Check(!groups.empty(), "a passed file without a group");
    std::size_t count = 0;
    for (const auto& group : groups) {
        Check(!group.empty() && words.GetCommandId(group.front().first) == RVK::Command::kController,
              "a group that does not begin with its controller");
        int actions = 0;
        for (const auto& [key, value] : group) actions += words.GetCommandId(key) == RVK::Command::kAction;
        Check(actions == 1, "a group without its one action");
        count += group.size();
    }
    // Every pair after the header comes back once, with two header pairs per group.
    Check(count >= 2 * groups.size() && count - 2 * groups.size() <= pairs.size(), "pairs lost or made up");
    return 0;
}
