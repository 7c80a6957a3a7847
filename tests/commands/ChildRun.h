// Runs a program as a child with a chosen environment and collects its output.
#pragma once

#include <string>
#include <vector>

struct ChildResult {
    int exitStatus = -1;  // -1 when it did not exit normally
    std::string output;   // standard output and standard error, interleaved
};

// Runs `program` with `args`, the environment of this process minus the
// variables in `unset`, plus `set` ("NAME=value").
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& set = {}, const std::vector<std::string>& unset = {});
