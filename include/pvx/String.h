// Pvx::String: the set-up program's text string, a thin class over std::string, with a
// zero-filled buffer that can be lent to C calls and a splitter at delimiter characters.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Pvx {

class String {
public:
    String() = default;
    String(const char* text) : text_(text != nullptr ? text : "") {}  // NOLINT: implicit by design
    String(std::string text) : text_(std::move(text)) {}              // NOLINT

    const char* c_str() const { return text_.c_str(); }
    operator const char*() const { return text_.c_str(); }  // NOLINT
    const std::string& str() const { return text_; }
    size_t Length() const { return text_.size(); }
    bool Empty() const { return text_.empty(); }

    String& operator+=(const String& more) {
        text_ += more.text_;
        return *this;
    }
    friend String operator+(String left, const String& right) { return left += right; }
    friend bool operator==(const String& left, const String& right) { return left.text_ == right.text_; }
    friend bool operator==(const String& left, const char* right) { return right != nullptr && left.text_ == right; }

    // Appends to list the pieces between characters of delimiters; runs of delimiters count
    // as one and empty pieces are dropped.
    void Tokenize(std::vector<String>& list, const char* delimiters) const;

    // A zero-filled array of length characters (and a NUL) lent out for the string; when the
    // Buffer ends, its C-string content becomes the string.
    class Buffer {
    public:
        Buffer(String& owner, size_t length) : owner_(owner), bytes_(length + 1, '\0') {}
        ~Buffer() { owner_.text_ = bytes_.data(); }
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;
        char* Data() { return bytes_.data(); }
        size_t Length() const { return bytes_.size() - 1; }

    private:
        String& owner_;
        std::vector<char> bytes_;
    };

private:
    std::string text_;
};

}  // namespace Pvx
