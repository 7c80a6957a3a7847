// Counted block of bytes: the value type of the structure data atoms.
#pragma once

#include <memory>

class STRUCT {
public:
    STRUCT() = default;
    explicit STRUCT(unsigned short length);
    STRUCT(const void* bytes, unsigned short length);
    STRUCT(const STRUCT& other);
    // An empty target takes the source's length; a non-empty one keeps its
    // own and receives as much as fits; an empty source changes nothing.
    STRUCT& operator=(const STRUCT& other);
    ~STRUCT() = default;

    bool IsValid() const { return (length_ == 0) == (data_ == nullptr); }
    bool operator==(const STRUCT& other) const;
    bool operator!=(const STRUCT& other) const { return !(*this == other); }

    unsigned char* GetData() { return data_.get(); }
    const unsigned char* GetData() const { return data_.get(); }
    unsigned short GetLength() const { return length_; }
    unsigned char* begin() { return data_.get(); }
    unsigned char* end() { return data_.get() + length_; }
    const unsigned char* begin() const { return data_.get(); }
    const unsigned char* end() const { return data_.get() + length_; }
    unsigned char* operator[](unsigned short i) { return data_.get() + i; }

private:
    unsigned short length_ = 0;
    std::unique_ptr<unsigned char[]> data_;
};
