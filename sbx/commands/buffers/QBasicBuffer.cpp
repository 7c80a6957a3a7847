// Owned byte block of a command's data.
#include "commands/buffers/QBasicBuffer.h"

#include <algorithm>
#include <cstring>

// Allocates, copies and cuts the byte blocks behind command data, and decides whether a block
// counts as filled. Lengths of zero or less give no block at all, which the buffer class reports
// as invalid instead of failing. Each buffer owns its bytes alone, so copies and sub-ranges never
// alias their source.
bool IsBlockFilled(const unsigned char* data, int length) {
    if (data == nullptr) return false;
    int differing = 0;
    for (int i = 0; i < length; ++i) {
        // The count rises only for a differing byte, so 00 DD 01 DD 02 returns true at index 4,
        // its third.
        if (data[i] != kBufferFillByte && ++differing >= kFilledMinimumBytes) return true;
    }
    return false;
}

std::unique_ptr<unsigned char[]> MakeFilledBlock(int length) {
    if (length <= 0) return nullptr;
    auto block = std::make_unique<unsigned char[]>(length);
    std::memset(block.get(), kBufferFillByte, length);
    return block;
}

std::unique_ptr<unsigned char[]> CopyBlock(const unsigned char* source, int length) {
    if (length <= 0) return nullptr;
    auto block = std::make_unique<unsigned char[]>(length);
    std::memcpy(block.get(), source, length);
    return block;
}

QBasicBuffer::QBasicBuffer(int length) : length_(std::max(length, 0)) { data_ = MakeFilledBlock(length_); }

QBasicBuffer::QBasicBuffer(const QBasicBuffer& other) : QSignature(other), length_(other.length_) {
    data_ = CopyBlock(other.data_.get(), length_);
}

QBasicBuffer& QBasicBuffer::operator=(const QBasicBuffer& other) {
    if (this != &other) {
        // The copy is allocated before this object changes, so a failed allocation leaves the old
        // bytes in place.
        QBasicBuffer copy(other);
        QSignature::operator=(other);
        data_ = std::move(copy.data_);
        length_ = copy.length_;
        copy.length_ = 0;
    }
    return *this;
}

QBasicBuffer::~QBasicBuffer() {
    data_.reset();
    length_ = 0;
}

bool QBasicBuffer::IsValid() const { return QSignature::IsValid() && data_ != nullptr && length_ > 0; }

QBasicBuffer QBasicBuffer::SubBuffer(unsigned short offset, unsigned short length) const {
    // With 8 bytes, offset 6 and length 5, 2 bytes are available and 2 are copied; offset 65535
    // gives a negative difference, raised to 0.
    const int available = std::max(length_ - int(offset), 0);
    QBasicBuffer part(std::min(int(length), available));
    if (part.length_ > 0) std::memcpy(part.data_.get(), data_.get() + offset, part.length_);
    return part;
}

QBasicBuffer ZeroBlock(int length) {
    QBasicBuffer block(length);
    std::memset(block.GetData(), 0, length);
    return block;
}
