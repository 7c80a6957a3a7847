// The page stamp: which edit of a controller image a page was made from, so
// that a request from an outdated page can be told apart.
#pragma once

#include <cstdint>
#include <string>

#include "values/QSignature.h"

namespace Glue {

class StateTag {
public:
    explicit StateTag(bool flag = false) : flag_(flag) {}
    // Seconds from the text before the first "_", counter from the text after
    // it; without "_" both from the whole text.
    StateTag(const std::string& text, bool flag);

    bool IsValid() const { return signature_.IsValid(); }
    // "<seconds>_<counter>"; "0_0" for a stamp never started.
    std::string ToString() const;
    bool GetFlag() const { return flag_; }
    std::int32_t GetSeconds() const { return seconds_; }
    std::int32_t GetCounter() const { return counter_; }

    // Starts the stamp at the current clock time when it never was, then counts one more start.
    void Advance();

    // The flag takes no part in the comparison.
    bool operator==(const StateTag& other) const { return seconds_ == other.seconds_ && counter_ == other.counter_; }
    bool Matches(const std::string& text) const { return *this == StateTag(text, true); }

private:
    CSignature signature_;
    bool flag_;
    std::int32_t seconds_ = 0;
    std::int32_t counter_ = 0;
};

}  // namespace Glue
