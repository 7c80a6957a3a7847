// Ordered list of model errors and its filtering iterator.
#include "values/QErrorList.h"

#include <algorithm>

// Keeps errors in insertion order and lets a caller walk them through a bitmap of accepted codes.
// An iterator owns its filter, which starts out accepting everything; the Select and Skip calls
// reset it before they mark codes, so the latest call decides alone. Changing the filter does not
// move the iterator. HasCurrent therefore has to run before Current: it steps past a rejected
// error and detects the end.
QCodeFilter::QCodeFilter() : bits_(std::make_unique<std::array<unsigned char, kBlocks * kBlockBytes>>()) {
    bits_->fill(0);
}

// Copies the bits rather than the pointer, so a copied iterator can be refiltered without touching
// the one it came from.
QCodeFilter::QCodeFilter(const QCodeFilter& other)
    : bits_(std::make_unique<std::array<unsigned char, kBlocks * kBlockBytes>>(*other.bits_)),
      acceptsUnlisted_(other.acceptsUnlisted_) {}

QCodeFilter& QCodeFilter::operator=(const QCodeFilter& other) {
    if (this != &other) {
        *bits_ = *other.bits_;
        acceptsUnlisted_ = other.acceptsUnlisted_;
    }
    return *this;
}

bool QCodeFilter::InRange(unsigned short code) { return (code >> 8) < kBlocks && (code & 0xFF) < kCodesPerBlock; }

void QCodeFilter::SetAll() {
    bits_->fill(0xFF);
    acceptsUnlisted_ = true;
}

void QCodeFilter::ClearAll() {
    bits_->fill(0);
    acceptsUnlisted_ = false;
}

namespace {
// Valid only for codes that pass InRange. Code 305 is 0x131, block 1 and low byte 49: byte 1 * 26
// + 6 = 32, and bit 1 of it, mask 0x02.
int ByteOf(unsigned short code) { return (code >> 8) * QCodeFilter::kBlockBytes + (code & 0xFF) / 8; }
unsigned char BitOf(unsigned short code) { return static_cast<unsigned char>(1u << ((code & 0xFF) % 8)); }
}  // namespace

void QCodeFilter::Set(unsigned short code) {
    if (InRange(code)) (*bits_)[ByteOf(code)] |= BitOf(code);
}

void QCodeFilter::Clear(unsigned short code) {
    if (InRange(code)) (*bits_)[ByteOf(code)] &= static_cast<unsigned char>(~BitOf(code));
}

bool QCodeFilter::IsSet(unsigned short code) const { return InRange(code) && ((*bits_)[ByteOf(code)] & BitOf(code)); }

// Not the negation of IsSet: for a code without a bit both answer false.
bool QCodeFilter::IsClear(unsigned short code) const {
    return InRange(code) && !((*bits_)[ByteOf(code)] & BitOf(code));
}

bool QCodeFilter::Accepts(int code) const {
    // Only the low 16 bits are judged, so 65536 + 290 is treated like 290.
    const auto low16 = static_cast<unsigned short>(code);
    return InRange(low16) ? IsSet(low16) : acceptsUnlisted_;
}

QErrorListIterator::QErrorListIterator(Position first, Position end) : current_(first), end_(end) { filter_.SetAll(); }

bool QErrorListIterator::HasCurrent() {
    if (current_ != end_ && !filter_.Accepts(current_->GetCode())) Advance();
    return current_ != end_;
}

void QErrorListIterator::Advance() {
    // Steps before testing, so that an accepted current error is left behind too.
    do {
        ++current_;
    } while (current_ != end_ && !filter_.Accepts(current_->GetCode()));
}

QErrorListIterator& QErrorListIterator::operator++() {
    if (current_ != end_) Advance();
    return *this;
}

QErrorListIterator QErrorListIterator::operator++(int) {
    QErrorListIterator before = *this;
    ++*this;
    return before;
}

void QErrorListIterator::SelectCodes(const unsigned short* codes, unsigned short count) {
    filter_.ClearAll();
    for (unsigned short i = 0; i < count; ++i) filter_.Set(codes[i]);
}

void QErrorListIterator::SkipCodes(const unsigned short* codes, unsigned short count) {
    filter_.SetAll();
    for (unsigned short i = 0; i < count; ++i) filter_.Clear(codes[i]);
}

void QErrorListIterator::SelectCodeRange(unsigned short first, unsigned short last) {
    filter_.ClearAll();
    // The counter is wider than the codes: with last at 65535 an unsigned short would wrap to 0
    // and the loop would not end. A first above last selects nothing.
    for (unsigned code = first; code <= last; ++code) filter_.Set(static_cast<unsigned short>(code));
}

void QErrorListIterator::SkipCodeRange(unsigned short first, unsigned short last) {
    filter_.SetAll();
    for (unsigned code = first; code <= last; ++code) filter_.Clear(static_cast<unsigned short>(code));
}

void QErrorList::Remove(int code) {
    // Iterators standing on a removed error become invalid; those on other errors stay usable.
    errors_.remove_if([code](const QError& e) { return e.HasCode(code); });
}

bool QErrorList::Contains(int code) const {
    return std::any_of(errors_.begin(), errors_.end(), [code](const QError& e) { return e.HasCode(code); });
}

void QErrorList::AddKeysToAll(const QError& keys) {
    for (QError& e : errors_) e.AddKeys(keys);
}

QError QErrorList::CollectKeys() const {
    // The collecting error is a new one, with code 0 and a tag of its own.
    QError keys;
    for (const QError& e : errors_) keys.AddKeys(e);
    return keys;
}
