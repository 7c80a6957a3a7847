// Set of physical-drive positions of a controller, laid out as buses by
// targets (position = bus x targets per bus + target), with set algebra.
#pragma once

#include <array>
#include <cstdint>

#include "values/QSignature.h"

class QDriveBitmap;

// A linear position in a drive bitmap. It carries a copy of the bits, so it
// stays usable when the bitmap it came from is gone.
class BusTargetIterator {
public:
    BusTargetIterator() = default;
    BusTargetIterator(const QDriveBitmap& bitmap, unsigned position);
    ~BusTargetIterator() { bits_ = {}; }
    BusTargetIterator(const BusTargetIterator&) = default;
    BusTargetIterator& operator=(const BusTargetIterator&) = default;

    bool operator==(const BusTargetIterator& other) const = default;
    bool operator*() const;           // the bit at the position
    BusTargetIterator& operator++();  // stays at the end position

    unsigned GetPosition() const { return position_; }
    unsigned GetEnd() const;
    unsigned GetTargetsPerBus() const { return targetsPerBus_; }

private:
    std::array<uint64_t, 2> bits_{};
    unsigned busCount_ = 0;
    unsigned targetsPerBus_ = 0;
    unsigned position_ = 0;
};

// The set positions of a bitmap from a start position to its end.
class BusTargetRange {
public:
    BusTargetRange(const BusTargetIterator& begin, const BusTargetIterator& end) : begin_(begin), end_(end) {}
    BusTargetRange(const BusTargetRange&) = default;
    BusTargetRange& operator=(const BusTargetRange&) = default;

    bool operator==(const BusTargetRange& other) const = default;
    // True unless this range stands where `end` stands (pass QDriveBitmap::End).
    bool HasMore(const BusTargetRange& end) const { return !(*this == end); }
    BusTargetRange& Next();
    BusTargetRange operator++(int);
    unsigned GetBus() const;
    unsigned GetTarget() const;

    // Moves the begin position to the first set bit at or after it.
    void SkipClear();

private:
    BusTargetIterator begin_;
    BusTargetIterator end_;
};

class QDriveBitmap : public QSignature {
public:
    // 8 buses of 16 targets, the reach of a controller's 16-byte maps.
    static constexpr unsigned kMaxBuses = 8;
    static constexpr unsigned kMaxTargetsPerBus = 16;
    static constexpr unsigned kCapacity = 128;
    static constexpr unsigned kWords = kCapacity / 32;
    // The buses of a controller without extended targets: its 32-bit masks
    // hold 4 buses of 7 targets.
    static constexpr unsigned kMaskBuses = 4;

    QDriveBitmap(unsigned targetsPerBus, unsigned busCount);  // targets first
    QDriveBitmap(const QDriveBitmap&) = default;
    QDriveBitmap& operator=(const QDriveBitmap&) = default;
    ~QDriveBitmap() override = default;
    bool IsValid() const override;

    // Positions 0 to 63 as two 32-bit words, low word first; SetBits clears
    // every position above them.
    void SetBits(uint32_t low, uint32_t high);
    void ToUint64(uint32_t& low, uint32_t& high) const;
    uint64_t GetBits() const { return bits_[0]; }
    // Word i holds positions 32 x i to 32 x i + 31; words beyond kWords read 0.
    uint32_t GetWord(unsigned index) const;
    void SetWord(unsigned index, uint32_t word);
    // One position of the whole capacity, whatever the size.
    bool TestPosition(unsigned position) const;
    void SetPosition(unsigned position, bool set);

    unsigned GetSize() const { return busCount_ * targetsPerBus_; }
    static unsigned GetCapacity() { return kCapacity; }
    unsigned GetBusCount() const { return busCount_; }
    unsigned GetTargetsPerBus() const { return targetsPerBus_; }
    unsigned BitIndex(unsigned bus, unsigned target) const { return bus * targetsPerBus_ + target; }

    bool IsEmpty() const { return (bits_[0] | bits_[1]) == 0; }
    unsigned Count() const;
    // Positions outside the bitmap's size or its capacity are ignored.
    bool Test(unsigned bus, unsigned target) const;
    void Set(unsigned bus, unsigned target);
    void Clear() { bits_ = {}; }

    QDriveBitmap& operator&=(const QDriveBitmap& other);
    QDriveBitmap& operator|=(const QDriveBitmap& other);
    QDriveBitmap& operator^=(const QDriveBitmap& other);
    QDriveBitmap operator&(const QDriveBitmap& other) const;
    QDriveBitmap operator|(const QDriveBitmap& other) const;
    QDriveBitmap operator^(const QDriveBitmap& other) const;
    QDriveBitmap operator~() const;
    QDriveBitmap Minus(const QDriveBitmap& other) const;
    QDriveBitmap& operator<<=(unsigned count);
    QDriveBitmap& operator>>=(unsigned count);
    bool operator==(const QDriveBitmap& other) const;
    bool operator!=(const QDriveBitmap& other) const { return !(*this == other); }

    BusTargetIterator FirstPosition() const;
    BusTargetIterator PastLastPosition() const;
    BusTargetRange Begin() const;
    BusTargetRange End() const;

    // Last position that iteration visits plus one: the size, bounded by the capacity.
    unsigned GetEndPosition() const;

private:
    friend class BusTargetIterator;
    bool HasPosition(unsigned position) const { return position < GetEndPosition(); }
    static bool BitOf(const std::array<uint64_t, 2>& bits, unsigned position) {
        return position < kCapacity && ((bits[position / 64] >> (position % 64)) & 1u);
    }

    std::array<uint64_t, 2> bits_{};  // positions 0 to 63, then 64 to 127
    unsigned busCount_;
    unsigned targetsPerBus_;
};

// How a controller numbers its physical drives in commands.
struct DriveAddressing {
    bool extendedTargets = false;     // bit 7 of identify-controller byte 41
    unsigned char targetsPerBus = 7;  // 7, or identify-controller byte 53 when extended
};

inline constexpr unsigned char kDefaultTargetsPerBus = 7;

// Targets per bus as the model counts them: a controller that reports more
// than a bitmap holds per bus counts as holding that many.
inline constexpr unsigned char BoundTargetsPerBus(unsigned char reported) {
    return reported > QDriveBitmap::kMaxTargetsPerBus ? QDriveBitmap::kMaxTargetsPerBus : reported;
}
inline constexpr unsigned kExtendedDriveIndexBase = 128;

// One-byte index under which the controller addresses the drive at (bus, target).
unsigned char MakeDriveIndex(unsigned bus, unsigned target, const DriveAddressing& addressing);
