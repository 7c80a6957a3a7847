// Page stamps: reading the text form the browser posts back and advancing a stamp.
#include "glue/StateTag.h"

#include <ctime>
#include <limits>
#include <string_view>

namespace Glue {

namespace {

// Reads a number as atoi does (leading blanks, a sign, digits up to the first
// other character, none giving 0) but stops at the 32-bit range instead of
// overflowing.
std::int32_t ReadSaturated(std::string_view text) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > kMax + 1) break;
    }
    if (negative) value = -value;
    if (value > kMax) return static_cast<std::int32_t>(kMax);
    if (value < kMin) return static_cast<std::int32_t>(kMin);
    return static_cast<std::int32_t>(value);
}

}  // namespace

StateTag::StateTag(const std::string& text, bool flag) : flag_(flag) {
    std::string_view whole(text);
    std::size_t underscore = whole.find('_');
    if (underscore == std::string_view::npos) {
        seconds_ = counter_ = ReadSaturated(whole);
    } else {
        seconds_ = ReadSaturated(whole.substr(0, underscore));
        counter_ = ReadSaturated(whole.substr(underscore + 1));
    }
}

std::string StateTag::ToString() const {
    return std::to_string(seconds_) + "_" + std::to_string(static_cast<std::uint32_t>(counter_));
}

void StateTag::Advance() {
    if (seconds_ == 0) seconds_ = static_cast<std::int32_t>(std::time(nullptr));
    counter_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter_) + 1);
}

}  // namespace Glue
