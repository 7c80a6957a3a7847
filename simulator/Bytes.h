// Little- and big-endian field access in byte buffers, and hex text for the
// machine file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlmsim {

using Bytes = std::vector<uint8_t>;

inline void PutLe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void PutLe64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void PutBe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void PutBe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * (3 - i)));
}
inline uint32_t GetLe16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t GetLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t GetLe64(const uint8_t* p) { return uint64_t(GetLe32(p)) | uint64_t(GetLe32(p + 4)) << 32; }
inline uint32_t GetBe16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
inline uint32_t GetBe32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Copies `text` into a fixed field of `width` bytes, padded with `pad`.
void PutText(uint8_t* p, size_t width, std::string_view text, char pad = ' ');

// Lower-case hex of all `size` bytes.
std::string Hex(const uint8_t* data, size_t size);
inline std::string Hex(const Bytes& data) { return Hex(data.data(), data.size()); }
// Lower-case hex of `data` without its trailing zero bytes ("" for all zero).
std::string HexTrimmed(const uint8_t* data, size_t size);
// Parses hex text into exactly `size` bytes (missing tail = zero); nullopt on
// bad digits or when the text is longer than `size` bytes.
std::optional<Bytes> ParseHex(std::string_view text, size_t size);

}  // namespace vlmsim
