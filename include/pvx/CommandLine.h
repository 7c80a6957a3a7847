// Pvx::CommandLine: the arguments of a program split into switches and values at their
// first ":", kept in argument order and as a map from switch to value.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "String.h"

namespace Pvx {

class CommandLine {
public:
    using Argument = std::pair<String, String>;  // switch, value

    // Every argument from the second on.
    CommandLine(int argc, const char* const* argv);

    bool Has(const String& name) const { return arguments.count(name.str()) != 0; }
    // The number of distinct switches.
    size_t ArgCount() const { return arguments.size(); }
    // The i-th argument in order; an empty pair beyond the last.
    Argument operator[](size_t i) const;

private:
    std::map<std::string, String> arguments;  // a repeated switch keeps its last value
    std::vector<String> l_values;             // switches in argument order
    std::vector<String> r_values;             // values in argument order
};

}  // namespace Pvx
