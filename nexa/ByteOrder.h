// Byte-order helpers for the big-endian fields of BMIC details, command blocks,
// access-control lists and the switch configuration.
#ifndef NEXA_BYTEORDER_H
#define NEXA_BYTEORDER_H

#include <cstddef>
#include <cstdint>

namespace nexa {

inline std::uint16_t ChangeWordOrder(std::uint16_t v) { return static_cast<std::uint16_t>((v >> 8) | (v << 8)); }

inline std::uint32_t ChangeDWordOrder(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Writes the low `length` bytes of `value`, most significant first.
inline void ConvertValueToLittleEndian(std::uint8_t* destination, std::size_t length, std::uint32_t value) {
    for (std::size_t i = 0; i < length; ++i) {
        destination[i] = static_cast<std::uint8_t>(value >> (8 * (length - 1 - i)));
    }
}

inline std::uint32_t ReadBigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

inline std::uint16_t ReadBigEndian16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

}  // namespace nexa

#endif  // NEXA_BYTEORDER_H
