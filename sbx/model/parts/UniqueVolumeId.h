// Volume identifiers of logical drives: 32 bits, the top four 1010, stored
// least significant byte first.
#pragma once

#include <cstdint>

// Fills the 4-byte buffer from the current time and the two bytes; answers it.
uint8_t* MakeUniqueVolumeId(uint8_t* buffer, uint8_t a, uint8_t b);
// The same at the given time, in seconds.
uint8_t* MakeUniqueVolumeIdAt(uint8_t* buffer, uint8_t a, uint8_t b, uint32_t seconds);
