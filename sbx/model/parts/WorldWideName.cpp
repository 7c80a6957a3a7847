// World-wide names and their texts.
#include "model/parts/WorldWideName.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "commands/binding/QBusInterface.h"
#include "model/parts/WorldWideNameSource.h"

// The count comes from longForm alone, so the caller must supply 16 or 8 readable bytes.
WorldWideName::WorldWideName(const uint8_t* bytes, bool longForm)
    : bytes_(bytes, bytes + (longForm ? kLongLength : kShortLength)), longForm_(longForm) {}

std::string WorldWideNameSource::FormatWorldWideName(const WorldWideName& name) {
    const std::vector<uint8_t>& bytes = name.GetBytes();
    std::string text;
    if (name.IsLongForm()) {
        for (uint8_t byte : bytes) {
            // Zero bytes are the filling that ParseWorldWideName leaves behind a short text; a
            // name without any ends with its 16th byte.
            if (byte == 0) break;
            text += char(byte);
        }
        return text;
    }
    for (uint8_t byte : bytes) {
        // Room for two digits and the terminating zero. The fixed width keeps leading zeros, so
        // 0x0A gives "0A" and the text can be parsed back.
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text;
}

namespace {

// A hexadecimal digit's value, or -1.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

bool WorldWideNameSource::HexPairToByte(const char* pair, uint8_t& byte) {
    const int high = DigitValue(pair[0]);
    // The first digit is judged before the second is read, so an empty string is refused at its
    // terminating zero and nothing behind it is read.
    if (high < 0) return false;
    const int low = DigitValue(pair[1]);
    if (low < 0) return false;
    // "A9" gives 10 * 16 + 9 = 169, which is 0xA9.
    byte = uint8_t(high * 16 + low);
    return true;
}

WorldWideName WorldWideNameSource::ParseWorldWideName(const char* text, bool longForm) {
    if (text == nullptr) return WorldWideName();
    if (longForm) {
        uint8_t bytes[WorldWideName::kLongLength] = {};
        // strnlen stops at 16, so longer text is cut; after shorter text the zeros from the
        // initialiser remain.
        std::memcpy(bytes, text, strnlen(text, sizeof bytes));
        return WorldWideName(bytes, true);
    }
    // The limit is one more than the 16 digits wanted, so that a longer text measures 17 and is
    // refused instead of passing as 16.
    if (strnlen(text, 2 * WorldWideName::kShortLength + 1) != 2 * WorldWideName::kShortLength) return WorldWideName();
    uint8_t bytes[WorldWideName::kShortLength];
    for (size_t i = 0; i < sizeof bytes; ++i)
        if (!HexPairToByte(text + 2 * i, bytes[i])) return WorldWideName();
    return WorldWideName(bytes, false);
}

WorldWideName WorldWideNameSource::ReadWorldWideName(QBusInterface& bus, uint16_t handle, bool longForm) {
    char text[kNameTextBuffer] = {};
    if (bus.GetWorldWideName(handle, text, sizeof text) != 0) return WorldWideName();
    return ParseWorldWideName(text, longForm);
}

// Byte by byte: the vector's own ordering inlines a comparison the compiler
// cannot bound in optimised builds.
bool WorldWideName::operator<(const WorldWideName& other) const {
    // Two names are unordered exactly when their bytes are equal, which agrees with operator==;
    // the form flag takes no part in either.
    const std::size_t common = std::min(bytes_.size(), other.bytes_.size());
    for (std::size_t i = 0; i < common; ++i)
        if (bytes_[i] != other.bytes_[i]) return bytes_[i] < other.bytes_[i];
    return bytes_.size() < other.bytes_.size();
}
