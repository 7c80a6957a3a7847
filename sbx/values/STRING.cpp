// Fixed-length text value of the text data atoms.
#include "values/STRING.h"

#include <algorithm>
#include <cstring>

// Holds a text in a zero-filled buffer one byte longer than its fixed length. Only construction
// sets the length; assignment and SetBytes clear the buffer and then copy at most that many bytes,
// which keeps the last byte zero.
STRING::STRING(int length) : length_(std::max(length, 0)), buffer_(std::make_unique<char[]>(length_ + 1)) {}

// A null pointer gives an empty text of length 0.
STRING::STRING(const char* text) : STRING(text ? int(std::strlen(text)) : 0) {
    if (length_ > 0) std::memcpy(buffer_.get(), text, length_);
}

// The base copy takes the marker along, so a copy of a destroyed string is not valid either.
STRING::STRING(const STRING& other)
    : QSignature(other), length_(other.length_), buffer_(std::make_unique<char[]>(length_ + 1)) {
    std::memcpy(buffer_.get(), other.buffer_.get(), length_ + 1);
}

STRING& STRING::operator=(const STRING& other) {
    if (this != &other) {
        std::memset(buffer_.get(), 0, length_ + 1);
        std::memcpy(buffer_.get(), other.buffer_.get(), std::min(length_, other.length_));
    }
    return *this;
}

STRING& STRING::operator=(const char* text) {
    std::memset(buffer_.get(), 0, length_ + 1);
    if (text) std::strncpy(buffer_.get(), text, length_);
    return *this;
}

STRING::~STRING() { buffer_.reset(); }

bool STRING::IsValid() const {
    return QSignature::IsValid() && length_ >= 0 && buffer_ != nullptr && buffer_[length_] == '\0';
}

void STRING::SetBytes(const void* bytes) {
    std::memset(buffer_.get(), 0, length_ + 1);
    // The caller must supply at least length_ readable bytes; a zero byte does not stop the copy.
    if (bytes) std::memcpy(buffer_.get(), bytes, length_);
}

int STRING::GetTextLength() const { return int(strnlen(buffer_.get(), length_)); }

STRING STRING::Tail(int start) const {
    if (start < 0 || start >= length_) return STRING(0);
    // The new length runs to the first zero byte: "ABCDEF" from 2 gives "CDEF" with length 4.
    return STRING(buffer_.get() + start);
}

bool STRING::operator==(const STRING& other) const { return std::strcmp(buffer_.get(), other.buffer_.get()) == 0; }

bool STRING::operator==(const char* text) const { return std::strcmp(buffer_.get(), text ? text : "") == 0; }
