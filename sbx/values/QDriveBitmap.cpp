// Set of physical-drive positions of a controller, with set algebra.
#include "values/QDriveBitmap.h"

#include <algorithm>
#include <bit>

// Keeps drive positions as bits in two 64-bit words, position p at bit p % 64 of word p / 64, and
// walks the set ones bus by bus. Calls that take a bus and target stay within the bitmap's size,
// while the word, shift and algebra calls work on all 128 positions. An iterator copies the bits
// and dimensions and clamps its start to the end position, so a walk does not see later changes.
// Begin and End wrap such iterators in ranges, and Next moves the first until it equals the
// second.
BusTargetIterator::BusTargetIterator(const QDriveBitmap& bitmap, unsigned position)
    : bits_(bitmap.bits_),
      busCount_(bitmap.GetBusCount()),
      targetsPerBus_(bitmap.GetTargetsPerBus()),
      position_(std::min(position, bitmap.GetEndPosition())) {}

// Computed from the copied dimensions, because the bitmap may no longer exist; it must agree with
// QDriveBitmap::GetEndPosition, or a walk would not meet its end.
unsigned BusTargetIterator::GetEnd() const { return std::min(busCount_ * targetsPerBus_, QDriveBitmap::kCapacity); }

bool BusTargetIterator::operator*() const { return position_ < GetEnd() && QDriveBitmap::BitOf(bits_, position_); }

BusTargetIterator& BusTargetIterator::operator++() {
    if (position_ < GetEnd()) ++position_;
    return *this;
}

// Stops at a set bit or at the end position, where the range equals End() as long as both copied
// the same bits.
void BusTargetRange::SkipClear() {
    while (begin_.GetPosition() < begin_.GetEnd() && !*begin_) ++begin_;
}

BusTargetRange& BusTargetRange::Next() {
    // The step comes first: SkipClear alone would stay on the set bit just visited.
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
    // With no targets per bus there is nothing to divide by, so the answer is 0. With 7 targets,
    // position 18 is bus 2, target 4.
    return begin_.GetTargetsPerBus() ? begin_.GetPosition() / begin_.GetTargetsPerBus() : 0;
}

unsigned BusTargetRange::GetTarget() const {
    return begin_.GetTargetsPerBus() ? begin_.GetPosition() % begin_.GetTargetsPerBus() : 0;
}

QDriveBitmap::QDriveBitmap(unsigned targetsPerBus, unsigned busCount)
    : busCount_(busCount), targetsPerBus_(targetsPerBus) {}

bool QDriveBitmap::IsValid() const {
    // The constructor accepts any dimensions; this check is where oversized ones show, and the
    // other methods only bound positions by the capacity.
    return QSignature::IsValid() && busCount_ <= kMaxBuses && targetsPerBus_ <= kMaxTargetsPerBus;
}

// The cast must come before the shift, as shifting a 32-bit value by 32 is undefined.
void QDriveBitmap::SetBits(uint32_t low, uint32_t high) { bits_ = {uint64_t(high) << 32 | low, 0}; }

void QDriveBitmap::ToUint64(uint32_t& low, uint32_t& high) const {
    low = GetWord(0);
    high = GetWord(1);
}

uint32_t QDriveBitmap::GetWord(unsigned index) const {
    if (index >= kWords) return 0;
    return static_cast<uint32_t>(bits_[index / 2] >> (32 * (index % 2)));
}

void QDriveBitmap::SetWord(unsigned index, uint32_t word) {
    if (index >= kWords) return;
    const unsigned shift = 32 * (index % 2);
    uint64_t& bits = bits_[index / 2];
    // Clears the addressed half first, then puts the word there, so the other 32 positions of the
    // pair stay as they were.
    bits = (bits & ~(uint64_t(0xFFFFFFFFu) << shift)) | uint64_t(word) << shift;
}

bool QDriveBitmap::TestPosition(unsigned position) const { return BitOf(bits_, position); }

void QDriveBitmap::SetPosition(unsigned position, bool set) {
    if (position >= kCapacity) return;
    const uint64_t bit = uint64_t(1) << (position % 64);
    uint64_t& bits = bits_[position / 64];
    bits = set ? bits | bit : bits & ~bit;
}

unsigned QDriveBitmap::Count() const {
    // Counts bits outside the size too: the complement of a 7 by 2 bitmap counts 128, though a
    // walk over it visits 14.
    return static_cast<unsigned>(std::popcount(bits_[0]) + std::popcount(bits_[1]));
}

unsigned QDriveBitmap::GetEndPosition() const { return std::min(GetSize(), kCapacity); }

bool QDriveBitmap::Test(unsigned bus, unsigned target) const {
    // A target past the bus would land on the next one: with 7 targets, bus 0 target 7 has the
    // same position as bus 1 target 0.
    if (target >= targetsPerBus_) return false;
    const unsigned position = BitIndex(bus, target);
    return HasPosition(position) && BitOf(bits_, position);
}

void QDriveBitmap::Set(unsigned bus, unsigned target) {
    if (target >= targetsPerBus_) return;
    const unsigned position = BitIndex(bus, target);
    if (HasPosition(position)) SetPosition(position, true);
}

// Only the bits are combined; the left side keeps its dimensions and those of the other are not
// compared. The other operators do the same.
QDriveBitmap& QDriveBitmap::operator&=(const QDriveBitmap& other) {
    for (unsigned i = 0; i < bits_.size(); ++i) bits_[i] &= other.bits_[i];
    return *this;
}

QDriveBitmap& QDriveBitmap::operator|=(const QDriveBitmap& other) {
    for (unsigned i = 0; i < bits_.size(); ++i) bits_[i] |= other.bits_[i];
    return *this;
}

QDriveBitmap& QDriveBitmap::operator^=(const QDriveBitmap& other) {
    for (unsigned i = 0; i < bits_.size(); ++i) bits_[i] ^= other.bits_[i];
    return *this;
}

QDriveBitmap QDriveBitmap::operator&(const QDriveBitmap& other) const { return QDriveBitmap(*this) &= other; }

QDriveBitmap QDriveBitmap::operator|(const QDriveBitmap& other) const { return QDriveBitmap(*this) |= other; }

QDriveBitmap QDriveBitmap::operator^(const QDriveBitmap& other) const { return QDriveBitmap(*this) ^= other; }

QDriveBitmap QDriveBitmap::operator~() const {
    QDriveBitmap inverted(*this);
    for (uint64_t& bits : inverted.bits_) bits = ~bits;
    return inverted;
}

QDriveBitmap QDriveBitmap::Minus(const QDriveBitmap& other) const {
    QDriveBitmap difference(*this);
    for (unsigned i = 0; i < bits_.size(); ++i) difference.bits_[i] &= ~other.bits_[i];
    return difference;
}

QDriveBitmap& QDriveBitmap::operator<<=(unsigned count) {
    if (count >= kCapacity) {
        bits_ = {};
    } else if (count >= 64) {
        // The low word moves up whole and then by the rest: a shift by 65 puts position 0 at 65.
        bits_ = {0, bits_[0] << (count - 64)};
    } else if (count != 0) {
        // The top bits of the low word carry into the high one, so position 63 shifted by 1
        // becomes 64. A count of 0 must not get here, since it would shift by 64, which is
        // undefined.
        bits_ = {bits_[0] << count, bits_[1] << count | bits_[0] >> (64 - count)};
    }
    return *this;
}

QDriveBitmap& QDriveBitmap::operator>>=(unsigned count) {
    if (count >= kCapacity) {
        bits_ = {};
    } else if (count >= 64) {
        bits_ = {bits_[1] >> (count - 64), 0};
    } else if (count != 0) {
        // Mirrors the left shift: the low bits of the high word fill the top of the low word, so
        // position 64 shifted by 1 becomes 63.
        bits_ = {bits_[0] >> count | bits_[1] << (64 - count), bits_[1] >> count};
    }
    return *this;
}

bool QDriveBitmap::operator==(const QDriveBitmap& other) const {
    return busCount_ == other.busCount_ && targetsPerBus_ == other.targetsPerBus_ && bits_ == other.bits_;
}

BusTargetIterator QDriveBitmap::FirstPosition() const { return BusTargetIterator(*this, 0); }

BusTargetIterator QDriveBitmap::PastLastPosition() const { return BusTargetIterator(*this, GetEndPosition()); }

BusTargetRange QDriveBitmap::Begin() const {
    BusTargetRange range(FirstPosition(), PastLastPosition());
    // Without this an empty bitmap's Begin would stand at position 0, differ from End and yield a
    // drive that is not set.
    range.SkipClear();
    return range;
}

// Range equality includes the copied bits, so take Begin and End from the same content; if the
// bitmap changes between them, the walk never compares equal to its end.
BusTargetRange QDriveBitmap::End() const { return BusTargetRange(PastLastPosition(), PastLastPosition()); }

unsigned char MakeDriveIndex(unsigned bus, unsigned target, const DriveAddressing& addressing) {
    const unsigned targetsPerBus = addressing.extendedTargets ? addressing.targetsPerBus : kDefaultTargetsPerBus;
    const unsigned base = addressing.extendedTargets ? kExtendedDriveIndexBase : 0;
    // The index wraps to one byte: with 16 extended targets, bus 1 target 2 gives 16 + 2 + 128 =
    // 146, and bus 15 target 15 gives 383, which becomes 127.
    return static_cast<unsigned char>((bus * targetsPerBus + target + base) % 256);
}
