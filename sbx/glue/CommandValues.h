// The values that choice and percentage commands carry to the services.
#pragma once

#include <cstdint>

namespace Option {

// A choice id of the keyword dictionary.
struct EnChoice {
    std::int32_t id = 0;
    bool operator==(const EnChoice&) const = default;
};

}  // namespace Option

namespace Unit {

// Two percentages in the order written (a single percentage uses the first).
struct Percent {
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    bool operator==(const Percent&) const = default;
};

}  // namespace Unit
