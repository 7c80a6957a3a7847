// The slot a controller or host adapter sits in: one 16-bit number, 255 when
// it has none.
#pragma once

#include <cstdint>

class SlotNumber {
public:
    static constexpr uint16_t kNone = 255;

    constexpr SlotNumber() = default;  // no slot
    constexpr explicit SlotNumber(uint16_t value) : value_(value) {}

    constexpr uint16_t GetValue() const { return value_; }
    constexpr bool IsNone() const { return value_ == kNone; }

    friend constexpr bool operator==(const SlotNumber&, const SlotNumber&) = default;

private:
    uint16_t value_ = kNone;
};
