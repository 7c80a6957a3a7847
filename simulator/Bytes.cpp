// Field and hex helpers of the simulator.
#include "Bytes.h"

#include <cstring>

namespace vlmsim {

// Fills fixed-width text fields and turns bytes into hex text and back. HexTrimmed drops trailing
// zero bytes and ParseHex puts them back by zero-filling up to the asked size, so the two
// round-trip when the size is the same.
void PutText(uint8_t* p, size_t width, std::string_view text, char pad) {
    std::memset(p, pad, width);
    if (!text.empty()) std::memcpy(p, text.data(), std::min(width, text.size()));
}

std::string HexTrimmed(const uint8_t* data, size_t size) {
    while (size > 0 && data[size - 1] == 0) --size;
    return Hex(data, size);
}

std::string Hex(const uint8_t* data, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 15]);
    }
    return out;
}

std::optional<Bytes> ParseHex(std::string_view text, size_t size) {
    // An odd digit count is refused, while a short text passes: "0a1" fails, and "0a" with size 4
    // gives 0a 00 00 00.
    if (text.size() % 2 != 0 || text.size() / 2 > size) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Bytes out(size, 0);
    for (size_t i = 0; i < text.size() / 2; ++i) {
        const int hi = digit(text[2 * i]);
        const int lo = digit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = uint8_t(hi << 4 | lo);
    }
    return out;
}

}  // namespace vlmsim
