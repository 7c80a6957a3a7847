/*
 * Keeps one use count per number, changed by Use and Release only under the stored owner key, and
 * finds the lowest number whose count is 0.
 */
#include "model/keys/QNumberSource.h"

#include <cstring>

QNumberSource::~QNumberSource() = default;

bool QNumberSource::IsValid() const { return QSignature::IsValid(); }

uint8_t QNumberSource::FirstFree() const { return FirstFree(0); }

uint8_t QNumberSource::FirstFree(uint32_t excluded) const {
    // The mask has 32 bits, so numbers from 32 up skip the shift, which would be undefined there.
    // With 0 held and excluded 0b10, the answer is 2.
    for (uint8_t number = 0; number < Capacity(); ++number)
        if (counts_[number] == 0 && (number >= 32 || ((excluded >> number) & 1u) == 0)) return number;
    return kNoFreeNumber;
}

void QNumberSource::Use(uint8_t number, uint64_t key) {
    // A full count stays full: wrapping to 0 would free a number still held.
    if (key == owner_ && number < Capacity() && counts_[number] != 255) ++counts_[number];
}

void QNumberSource::Release(uint8_t number, uint64_t key) {
    if (key == owner_ && number < Capacity() && counts_[number] > 0) --counts_[number];
}

uint16_t QNumberSource::CountUsed() const {
    uint16_t used = 0;
    for (uint8_t number = 0; number < Capacity(); ++number)
        if (counts_[number] > 0) ++used;
    return used;
}

void QNumberSource::Reset() { std::memset(counts_, 0, sizeof counts_); }
