// Owned byte block of a command's data; new blocks hold the 0xDD fill byte.
#pragma once

#include <memory>

#include "values/QSignature.h"

// Fill byte of every new command block, and the "filled" rule built on it.
inline constexpr unsigned char kBufferFillByte = 0xDD;
inline constexpr int kFilledMinimumBytes = 3;  // more than 2 bytes must differ

// True when more than 2 of the bytes differ from the fill byte.
bool IsBlockFilled(const unsigned char* data, int length);

// The byte blocks of the buffers: `length` fill bytes, or a copy of the first
// `length` bytes of `source`; no block for a length of 0.
std::unique_ptr<unsigned char[]> MakeFilledBlock(int length);
std::unique_ptr<unsigned char[]> CopyBlock(const unsigned char* source, int length);

class QBasicBuffer : public QSignature {
public:
    explicit QBasicBuffer(int length);
    QBasicBuffer(const QBasicBuffer& other);
    QBasicBuffer& operator=(const QBasicBuffer& other);
    ~QBasicBuffer() override;
    bool IsValid() const override;

    unsigned char* GetData() { return data_.get(); }
    const unsigned char* GetData() const { return data_.get(); }
    int GetLength() const { return length_; }
    bool IsFilled() const { return IsBlockFilled(data_.get(), length_); }

    // The bytes offset..offset+length-1 as a new buffer, cut to the part that
    // lies inside this block (empty when the range starts beyond it).
    QBasicBuffer SubBuffer(unsigned short offset, unsigned short length) const;

private:
    std::unique_ptr<unsigned char[]> data_;
    int length_ = 0;
};

// A buffer of `length` zero bytes, for blocks the program composes itself.
QBasicBuffer ZeroBlock(int length);
