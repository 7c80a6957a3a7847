// A set of logical-drive numbers 0 to 31, one bit each, and a walk over it.
#pragma once

#include <cstdint>

class LogicalDriveMask {
public:
    LogicalDriveMask() = default;
    explicit LogicalDriveMask(uint32_t word) : word_(word) {}
    LogicalDriveMask(const LogicalDriveMask&) = default;
    LogicalDriveMask& operator=(const LogicalDriveMask&) = default;
    ~LogicalDriveMask() { word_ = 0; }

    static LogicalDriveMask Intersect(const LogicalDriveMask& a, const LogicalDriveMask& b) {
        return LogicalDriveMask(a.word_ & b.word_);
    }
    bool IsEmpty() const { return word_ == 0; }
    static constexpr unsigned Capacity() { return 32; }
    // The number is taken modulo 32.
    bool Contains(unsigned number) const { return (word_ >> (number % 32)) & 1u; }
    void Add(unsigned number) { word_ |= 1u << (number % 32); }
    uint32_t GetWord() const { return word_; }
    bool operator==(const LogicalDriveMask& other) const { return word_ == other.word_; }

private:
    uint32_t word_ = 0;
};

// Visits the members in ascending order. Position p (1 to 32) stands for
// drive p - 1; 0 is before the start and 33 the end.
class LogicalDriveMaskIterator {
public:
    explicit LogicalDriveMaskIterator(const LogicalDriveMask& mask) : mask_(&mask) { Next(); }
    bool IsValid() const { return position_ >= 1 && position_ <= 32; }
    unsigned Current() const { return position_ - 1u; }
    void Next();

private:
    const LogicalDriveMask* mask_;
    uint16_t position_ = 0;
};
