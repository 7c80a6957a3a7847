// Fixed-length text value of the text data atoms: `length` characters and a
// terminating zero byte that is always there.
#pragma once

#include <memory>

#include "values/QSignature.h"

class STRING : public QSignature {
public:
    explicit STRING(int length = 0);
    STRING(const char* text);
    STRING(const STRING& other);
    // Keeps this string's own length and takes as much of the source as fits.
    STRING& operator=(const STRING& other);
    // The same from a character pointer: copies exactly this string's length.
    STRING& operator=(const char* text);
    ~STRING() override;
    bool IsValid() const override;

    // Zero-fills, then copies exactly GetLength() bytes from `bytes`.
    void SetBytes(const void* bytes);

    char* GetBuffer() { return buffer_.get(); }
    const char* GetBuffer() const { return buffer_.get(); }
    int GetLength() const { return length_; }
    int GetTextLength() const;
    STRING Tail(int start) const;

    // Compare the texts up to their first zero byte; fixed lengths do not count.
    bool operator==(const STRING& other) const;
    bool operator==(const char* text) const;

private:
    int length_ = 0;
    std::unique_ptr<char[]> buffer_;
};
