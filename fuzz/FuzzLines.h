// Helpers of the targets that read their input as lines.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

// The line that starts at at, without its line feed; at moves past it.
inline std::string NextLine(const std::string& text, std::size_t& at) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    return line;
}

// A finding: says what broke and stops the run.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}
