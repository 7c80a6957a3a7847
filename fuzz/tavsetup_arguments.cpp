// TavSetup's arguments: the input is the value of ORBEKWEBSETUP; its quoted arguments are
// split into switches and values, and a server-name list is cut at its commas.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "SetupCommand.h"
#include "pvx/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string value(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> arguments{"./orbekwebsetup"};
    if (!ParseEV(value.c_str(), arguments)) return 0;
    if (arguments.size() > kMaxEnvironmentArguments + 1) std::abort();
    std::vector<const char*> words;
    for (const std::string& argument : arguments) words.push_back(argument.c_str());
    const Pvx::CommandLine line(static_cast<int>(words.size()), words.data());
    if (line.ArgCount() > arguments.size() - 1) std::abort();
    for (size_t i = 0; i <= line.ArgCount(); ++i) {
        const auto [name, text] = line[i];
        std::vector<Pvx::String> names;
        text.Tokenize(names, ",");
        for (const Pvx::String& piece : names) {
            if (piece.Empty() || piece.str().find(',') != std::string::npos) std::abort();
        }
    }
    return 0;
}
