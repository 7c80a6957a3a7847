// The world-wide name of a Fibre Channel device or host adapter: 8 bytes, or
// 16 bytes in the long form that names a device by a text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class WorldWideName {
public:
    static constexpr size_t kShortLength = 8;
    static constexpr size_t kLongLength = 16;

    WorldWideName() = default;  // empty, short form
    // Copies 16 bytes in the long form, else 8.
    WorldWideName(const uint8_t* bytes, bool longForm);
    WorldWideName(const WorldWideName&) = default;
    WorldWideName& operator=(const WorldWideName&) = default;

    const std::vector<uint8_t>& GetBytes() const { return bytes_; }
    size_t GetLength() const { return bytes_.size(); }
    bool IsEmpty() const { return bytes_.empty(); }
    bool IsLongForm() const { return longForm_; }

    // By the bytes alone; ordered byte by byte, a shorter prefix first.
    bool operator==(const WorldWideName& other) const { return bytes_ == other.bytes_; }
    bool operator<(const WorldWideName& other) const;

private:
    std::vector<uint8_t> bytes_;
    bool longForm_ = false;
};
