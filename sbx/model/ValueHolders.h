// The holders that property extractors write: one value each, starting at 0
// (an empty text), one distinct type per property derived from these shapes.
#pragma once

#include <cstdint>

#include "model/values/STRING.h"

template <class T>
class NumericValue {
public:
    NumericValue() = default;
    T Get() const { return value_; }
    void Set(T value) { value_ = value; }

private:
    T value_ = 0;
};

class ByteValue : public NumericValue<uint8_t> {};  // flags hold 0 or 1
class WordValue : public NumericValue<uint16_t> {};
class LongValue : public NumericValue<uint32_t> {};
class QuadValue : public NumericValue<uint64_t> {};

class StringValue {
public:
    static constexpr int kModelNameLength = 32;
    static constexpr int kIdentityTextLength = 16;

    explicit StringValue(int capacity = kModelNameLength) : value_(capacity) {}
    STRING Get() const { return value_; }
    // Keeps its own capacity: the text is cut or zero-filled to it.
    void Set(const STRING& text) { value_ = text; }

private:
    STRING value_;
};
