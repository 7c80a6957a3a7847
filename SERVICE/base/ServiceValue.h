// The depth of a node in the object tree that the hierarchy walk sends to its
// receivers and that hierarchy queries take back.
#pragma once

#include <cstdint>

class ServiceValue {
public:
    constexpr ServiceValue() = default;
    constexpr ServiceValue(std::int32_t value) : value_(value) {}

    // The named levels of the tree.
    static constexpr ServiceValue Root() { return 0; }
    static constexpr ServiceValue Controller() { return 1; }
    static constexpr ServiceValue Array() { return 2; }
    static constexpr ServiceValue UnassignedDrive() { return 2; }
    static constexpr ServiceValue TapeDrive() { return 2; }
    static constexpr ServiceValue ArrayDrive() { return 3; }
    static constexpr ServiceValue LogicalDrive() { return 3; }
    static constexpr ServiceValue ArrayFault() { return 3; }

    constexpr std::int32_t Get() const { return value_; }
    constexpr ServiceValue& operator++() {
        ++value_;
        return *this;
    }
    constexpr bool operator==(const ServiceValue& other) const { return value_ == other.value_; }
    constexpr bool operator<(const ServiceValue& other) const { return value_ < other.value_; }

private:
    std::int32_t value_ = 0;
};
