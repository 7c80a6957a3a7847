// Splitting the arguments of a program into switches and values.
#include "CommandLine.h"

#include <string>

namespace Pvx {

// Cuts each argument after the program name at its first colon and stores it twice: in two
// parallel vectors that keep order and repeats, and in a map for lookup by switch.
CommandLine::CommandLine(int argc, const char* const* argv) {
    for (int i = 1; i < argc && argv != nullptr; ++i) {
        const std::string argument = argv[i] != nullptr ? argv[i] : "";
        const size_t colon = argument.find(':');
        String name = argument.substr(0, colon);
        // Without a colon, the substr above has already taken the whole argument as the switch.
        String value = colon == std::string::npos ? std::string() : argument.substr(colon + 1);
        l_values.push_back(name);
        r_values.push_back(value);
        arguments[name.str()] = value;
    }
}

CommandLine::Argument CommandLine::operator[](size_t i) const {
    if (i >= l_values.size()) return {};
    return {l_values[i], r_values[i]};
}

}  // namespace Pvx
