// World-wide name texts from pages and the command library: the short form
// takes exactly 16 hexadecimal digits and formats back to them in upper case;
// the long form keeps at most 16 bytes and formats back to its text's start.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/parts/WorldWideNameSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* c = text.c_str();  // stops at the first zero byte

    const WorldWideName shortName = WorldWideNameSource::ParseWorldWideName(c, false);
    if (!shortName.IsEmpty()) {
        if (shortName.GetLength() != WorldWideName::kShortLength) std::abort();
        std::string upper(c);
        for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        if (WorldWideNameSource::FormatWorldWideName(shortName) != upper) std::abort();
    }

    const WorldWideName longName = WorldWideNameSource::ParseWorldWideName(c, true);
    if (longName.GetLength() != WorldWideName::kLongLength) std::abort();
    if (WorldWideNameSource::FormatWorldWideName(longName) != std::string(c).substr(0, WorldWideName::kLongLength))
        std::abort();
    return 0;
}
