// World-wide-name value class of libNexa.
#include "FcWWN.h"

#include <cstdio>
#include <cstring>

namespace nexa {

// Holds a device's node and port names as two separately owned 8-byte arrays, either of which may
// be absent. Copies duplicate the bytes, so no two values share storage. The text form uses the
// port name alone, and the prefix test works on that text, while equality looks at both names.
const char* const gc_pszCorvaleWWNPrefix = "5000C0DE";
const char* const gc_pszCorvaleWWNPrefixOlderFCMNGR = "2000C0DE";

std::unique_ptr<std::uint8_t[]> FcWWN::Copy(const std::uint8_t* bytes, std::size_t count) {
    // A missing name stays null, so a copy of an empty value is empty too.
    if (bytes == nullptr) return nullptr;
    auto copy = std::make_unique<std::uint8_t[]>(count);
    std::memcpy(copy.get(), bytes, count);
    return copy;
}

FcWWN::FcWWN(const std::uint8_t* node, const std::uint8_t* port)
    : node_(Copy(node, mc_bNodeLen)), port_(Copy(port, mc_bPortLen)) {}

FcWWN::FcWWN(const FcWWN& other)
    : node_(Copy(other.node_.get(), mc_bNodeLen)), port_(Copy(other.port_.get(), mc_bPortLen)) {}

FcWWN& FcWWN::operator=(const FcWWN& other) {
    if (this != &other) {
        node_ = Copy(other.node_.get(), mc_bNodeLen);
        port_ = Copy(other.port_.get(), mc_bPortLen);
    }
    return *this;
}

std::string FcWWN::ByteString(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    if (bytes == nullptr) return text;
    // Two digits and the terminator; the byte 0x0F becomes "0F".
    char digits[3];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, "%02lX", static_cast<unsigned long>(bytes[i]));
        text += digits;
    }
    return text;
}

std::string FcWWN::oWorldWideName() const { return ByteString(port_.get(), mc_bPortLen); }

bool FcWWN::operator==(const FcWWN& other) const {
    auto same = [](const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
        // Two absent names are equal; an absent and a present one are not.
        if (a == nullptr || b == nullptr) return a == b;
        return std::memcmp(a, b, n) == 0;
    };
    return same(node_.get(), other.node_.get(), mc_bNodeLen) && same(port_.get(), other.port_.get(), mc_bPortLen);
}

bool FcWWN::isTarvexDevice() const {
    const std::string text = oWorldWideName();
    for (const char* prefix : {gc_pszCorvaleWWNPrefix, gc_pszCorvaleWWNPrefixOlderFCMNGR}) {
        // Eight characters cover the first four bytes of the port name; an empty text matches
        // neither prefix.
        if (text.compare(0, std::strlen(prefix), prefix) == 0) return true;
    }
    return false;
}

}  // namespace nexa
