// The 16-bit identity key that a controller or switch shares with its copies.
// Keys run from 0 to 0xFFFE; 0xFFFF stands for no key.
#pragma once

#include <compare>
#include <cstdint>

class DKey {
public:
    static constexpr uint16_t kMinimum = 0;
    static constexpr uint16_t kMaximum = 0xFFFE;
    static constexpr uint16_t kNone = 0xFFFF;

    constexpr DKey() = default;  // no key
    constexpr explicit DKey(uint16_t value) : value_(value) {}

    // An integer outside the 16-bit key range names no key rather than
    // wrapping onto another one.
    static constexpr DKey FromInteger(long value) {
        return value >= kMinimum && value <= kMaximum ? DKey(static_cast<uint16_t>(value)) : DKey();
    }

    constexpr uint16_t GetValue() const { return value_; }
    constexpr bool IsValid() const { return IsValidValue(value_); }
    static constexpr bool IsValidValue(uint16_t value) { return value <= kMaximum; }

    friend constexpr bool operator==(const DKey&, const DKey&) = default;
    friend constexpr auto operator<=>(const DKey&, const DKey&) = default;

private:
    uint16_t value_ = kNone;
};
