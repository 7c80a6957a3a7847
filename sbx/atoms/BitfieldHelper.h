// Extracts and inserts the bit fields of command bytes.
#pragma once

template <class T>
class BitfieldHelper {
public:
    BitfieldHelper() = default;
    virtual ~BitfieldHelper() = default;
    virtual bool IsValid() const { return true; }

    T Extract(T value, unsigned bit, unsigned width) const {
        return static_cast<T>((value >> (bit % 32)) & Mask(width));
    }
    // The value is not masked: it must fit in `width` bits.
    void SetBits(T& target, T value, unsigned bit, unsigned width) const {
        const unsigned shift = bit % 32;
        target = static_cast<T>((target & ~(Mask(width) << shift)) | (value << shift));
    }

private:
    static T Mask(unsigned width) {
        T mask = 0;
        for (unsigned i = 0; i < width; ++i) mask = static_cast<T>(mask * 2 + 1);
        return mask;
    }
};
