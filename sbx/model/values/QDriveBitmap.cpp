// Set of physical-drive positions of a controller, with set algebra.
#include "model/values/QDriveBitmap.h"

#include <algorithm>
#include <bit>

// A start beyond the bitmap is clamped to its end position, so the iterator never stands further
// out than the end.
BusTargetIterator::BusTargetIterator(const QDriveBitmap& bitmap, unsigned position)
    : bits_(bitmap.GetBits()), busCount_(bitmap.GetBusCount()), targetsPerBus_(bitmap.GetTargetsPerBus()),
      position_(std::min(position, bitmap.GetEndPosition())) {}

unsigned BusTargetIterator::GetEnd() const {
    // The capacity limits the walk even when buses times targets gives more positions than the
    // bitmap can hold.
    return std::min(busCount_ * targetsPerBus_, QDriveBitmap::kCapacity);
}

// The position is tested before the shift, so the end position reads as clear and no shift is made
// there.
bool BusTargetIterator::operator*() const { return position_ < GetEnd() && ((bits_ >> position_) & 1u); }

BusTargetIterator& BusTargetIterator::operator++() {
    if (position_ < GetEnd()) ++position_;
    return *this;
}

// Stays put on a set position and otherwise moves to the next set one or to the end.
void BusTargetRange::SkipClear() {
    while (begin_.GetPosition() < begin_.GetEnd() && !*begin_) ++begin_;
}

BusTargetRange& BusTargetRange::Next() {
    // The step has to come first, because SkipClear alone would not leave the set position the
    // range stands on.
    ++begin_;
    SkipClear();
    return *this;
}

BusTargetRange BusTargetRange::operator++(int) {
    BusTargetRange before = *this;
    Next();
    return before;
}

unsigned BusTargetRange::GetBus() const {
    // With 16 targets per bus, position 35 is bus 35 / 16 = 2 and target 35 % 16 = 3. Zero targets
    // per bus answers 0 instead of dividing by zero.
    return begin_.GetTargetsPerBus() ? begin_.GetPosition() / begin_.GetTargetsPerBus() : 0;
}

unsigned BusTargetRange::GetTarget() const {
    return begin_.GetTargetsPerBus() ? begin_.GetPosition() % begin_.GetTargetsPerBus() : 0;
}

QDriveBitmap::QDriveBitmap(unsigned targetsPerBus, unsigned busCount)
    : busCount_(busCount), targetsPerBus_(targetsPerBus) {}

bool QDriveBitmap::IsValid() const {
    return QSignature::IsValid() && busCount_ <= kMaxBuses && targetsPerBus_ <= kMaxTargetsPerBus;
}

// `high` is widened before the shift, as shifting a 32-bit value by 32 is undefined. Low 1 and
// high 2 give 0x0000000200000001, which ToUint64 splits again.
void QDriveBitmap::SetBits(uint32_t low, uint32_t high) { bits_ = uint64_t(high) << 32 | low; }

void QDriveBitmap::ToUint64(uint32_t& low, uint32_t& high) const {
    low = static_cast<uint32_t>(bits_);
    high = static_cast<uint32_t>(bits_ >> 32);
}

unsigned QDriveBitmap::Count() const { return static_cast<unsigned>(std::popcount(bits_)); }

unsigned QDriveBitmap::GetEndPosition() const { return std::min(GetSize(), kCapacity); }

bool QDriveBitmap::Test(unsigned bus, unsigned target) const {
    // A target beyond its bus must be refused before the position is computed: with 16 per bus,
    // position 16 reads back as bus 1, target 0.
    if (target >= targetsPerBus_) return false;
    const unsigned position = BitIndex(bus, target);
    return HasPosition(position) && ((bits_ >> position) & 1u);
}

// A bus and target outside the bitmap are ignored without notice to the caller.
void QDriveBitmap::Set(unsigned bus, unsigned target) {
    if (target >= targetsPerBus_) return;
    const unsigned position = BitIndex(bus, target);
    if (HasPosition(position)) bits_ |= uint64_t(1) << position;
}

QDriveBitmap& QDriveBitmap::operator&=(const QDriveBitmap& other) {
    // Only the bits are combined; the bus and target counts stay those of the left operand. The
    // same holds for |= and ^=, and for the operators built on copies below.
    bits_ &= other.bits_;
    return *this;
}

QDriveBitmap& QDriveBitmap::operator|=(const QDriveBitmap& other) {
    bits_ |= other.bits_;
    return *this;
}

QDriveBitmap& QDriveBitmap::operator^=(const QDriveBitmap& other) {
    bits_ ^= other.bits_;
    return *this;
}

QDriveBitmap QDriveBitmap::operator&(const QDriveBitmap& other) const { return QDriveBitmap(*this) &= other; }

QDriveBitmap QDriveBitmap::operator|(const QDriveBitmap& other) const { return QDriveBitmap(*this) |= other; }

QDriveBitmap QDriveBitmap::operator^(const QDriveBitmap& other) const { return QDriveBitmap(*this) ^= other; }

QDriveBitmap QDriveBitmap::operator~() const {
    QDriveBitmap inverted(*this);
    // The whole word is flipped, positions past the end included; the range walk stops at the end
    // and does not visit those.
    inverted.bits_ = ~bits_;
    return inverted;
}

QDriveBitmap QDriveBitmap::Minus(const QDriveBitmap& other) const {
    QDriveBitmap difference(*this);
    // Keeps what is set here and clear in `other`: 0110 minus 0011 leaves 0100.
    difference.bits_ &= ~other.bits_;
    return difference;
}

QDriveBitmap& QDriveBitmap::operator<<=(unsigned count) {
    // Shifting by the full width of a word or more is undefined in C++, so such counts are
    // answered with an empty set here and in >>=.
    bits_ = count >= kCapacity ? 0 : bits_ << count;
    return *this;
}

QDriveBitmap& QDriveBitmap::operator>>=(unsigned count) {
    bits_ = count >= kCapacity ? 0 : bits_ >> count;
    return *this;
}

bool QDriveBitmap::operator==(const QDriveBitmap& other) const {
    // Equal bits are not enough: the same position can mean another bus and target when the counts
    // differ.
    return busCount_ == other.busCount_ && targetsPerBus_ == other.targetsPerBus_ && bits_ == other.bits_;
}

BusTargetIterator QDriveBitmap::FirstPosition() const { return BusTargetIterator(*this, 0); }

BusTargetIterator QDriveBitmap::PastLastPosition() const { return BusTargetIterator(*this, GetEndPosition()); }

BusTargetRange QDriveBitmap::Begin() const {
    BusTargetRange range(FirstPosition(), PastLastPosition());
    // Moves to the first set position, since the range would otherwise start at position 0 even if
    // that is clear. With none set it starts at the end.
    range.SkipClear();
    return range;
}

BusTargetRange QDriveBitmap::End() const { return BusTargetRange(PastLastPosition(), PastLastPosition()); }

unsigned char MakeDriveIndex(unsigned bus, unsigned target, const DriveAddressing& addressing) {
    // Without extended targets the default count applies and addressing.targetsPerBus is ignored.
    const unsigned targetsPerBus = addressing.extendedTargets ? addressing.targetsPerBus : kDefaultTargetsPerBus;
    const unsigned base = addressing.extendedTargets ? kExtendedDriveIndexBase : 0;
    // The index wraps at 256, so a sum of 260 becomes 4 and distinct drives can share an index.
    return static_cast<unsigned char>((bus * targetsPerBus + target + base) % 256);
}
