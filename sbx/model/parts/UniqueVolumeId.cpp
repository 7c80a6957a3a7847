/*
 * Mixes a time and two bytes into a volume identifier; equal inputs give equal identifiers.
 */
#include "model/parts/UniqueVolumeId.h"

#include <ctime>

uint8_t* MakeUniqueVolumeIdAt(uint8_t* buffer, uint8_t a, uint8_t b, uint32_t seconds) {
    uint32_t value = seconds ^ (uint32_t{a} << 20) ^ (uint32_t{b} << 12);
    // For a = 1, b = 2 and seconds = 0 the value 0x00102000 becomes 0xA0102000, stored as 00 20 10
    // A0.
    value = (value & 0x0FFFFFFFu) | 0xA0000000u;
    for (int i = 0; i < 4; ++i) buffer[i] = static_cast<uint8_t>(value >> (8 * i));
    return buffer;
}

uint8_t* MakeUniqueVolumeId(uint8_t* buffer, uint8_t a, uint8_t b) {
    return MakeUniqueVolumeIdAt(buffer, a, b, static_cast<uint32_t>(std::time(nullptr)));
}
