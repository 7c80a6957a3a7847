// Pvx::AutoBufferT: an owned, growable byte array whose new bytes are zero, and
// Pvx::AutoBufferTypedT, the same array seen as records of one type.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Pvx {

template <typename Byte>
class AutoBufferT {
    static_assert(sizeof(Byte) == 1, "a byte array");

public:
    AutoBufferT() = default;
    explicit AutoBufferT(size_t length) { Allocate(length); }
    virtual ~AutoBufferT() = default;

    // Resizes to length bytes; new bytes are zero. False when the memory cannot be had.
    bool Allocate(size_t length) {
        try {
            if (length <= bytes_.size()) {
                bytes_.resize(length);
            } else {
                // A fresh zeroed array with the old bytes copied in (resize's fill-insert path draws a
                // false array-bounds warning from the optimiser).
                std::vector<Byte> grown(length, Byte{0});
                std::copy(bytes_.begin(), bytes_.end(), grown.begin());
                bytes_.swap(grown);
            }
            return true;
        } catch (...) {
            return false;
        }
    }
    Byte* Buffer() { return bytes_.empty() ? nullptr : bytes_.data(); }
    const Byte* Buffer() const { return bytes_.empty() ? nullptr : bytes_.data(); }
    Byte* Begin() { return Buffer(); }
    Byte* Ptr() { return Buffer(); }
    Byte* End() { return Buffer() == nullptr ? nullptr : bytes_.data() + bytes_.size(); }
    size_t Length() const { return bytes_.size(); }

private:
    std::vector<Byte> bytes_;
};

// Records of type Record over the bytes; only whole records count.
template <typename Record, typename Byte = unsigned char>
class AutoBufferTypedT : public AutoBufferT<Byte> {
public:
    bool AllocateRaw(size_t bytes) { return this->Allocate(bytes); }
    size_t Count() const { return this->Length() / sizeof(Record); }
    // The i-th record, copied out (the bytes carry no alignment).
    Record At(size_t i) const;
};

}  // namespace Pvx

#include <cstring>

template <typename Record, typename Byte>
Record Pvx::AutoBufferTypedT<Record, Byte>::At(size_t i) const {
    Record record{};
    if (i < Count()) std::memcpy(&record, this->Buffer() + i * sizeof(Record), sizeof(Record));
    return record;
}
