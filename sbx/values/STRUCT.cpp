// Counted block of bytes: the value type of the structure data atoms.
#include "values/STRUCT.h"

#include <algorithm>
#include <cstring>

// Owns a zeroed block of bytes together with its length, and holds no block when the length is 0.
// Assignment copies into the existing block unless the target is empty.
STRUCT::STRUCT(unsigned short length) : length_(length) {
    if (length_ > 0) data_ = std::make_unique<unsigned char[]>(length_);  // zeroed
}

STRUCT::STRUCT(const void* bytes, unsigned short length) : STRUCT(length) {
    if (length_ > 0 && bytes) std::memcpy(data_.get(), bytes, length_);
}

STRUCT::STRUCT(const STRUCT& other) : STRUCT(other.data_.get(), other.length_) {}

STRUCT& STRUCT::operator=(const STRUCT& other) {
    if (this == &other || other.length_ == 0) return *this;
    if (length_ == 0) {
        length_ = other.length_;
        data_ = std::make_unique<unsigned char[]>(length_);
    }
    // Clearing first leaves zeros behind a shorter source: 16 bytes into a block of 20 end in four
    // zero bytes.
    std::memset(data_.get(), 0, length_);
    std::memcpy(data_.get(), other.data_.get(), std::min(length_, other.length_));
    return *this;
}

bool STRUCT::operator==(const STRUCT& other) const {
    if (length_ != other.length_) return false;
    // Two empty blocks are equal without comparing their null pointers.
    return length_ == 0 || std::memcmp(data_.get(), other.data_.get(), length_) == 0;
}
