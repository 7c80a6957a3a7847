// Short unique names in base 32 (debug files, extension ids, cache files).
#pragma once

#include <cstdint>

inline constexpr const char* kBase32Digits = "0123456789ABCDEFGHJKLMNPQRSTVWXY";

// Writes the low 5*digits bits of value as digits base-32 characters, most
// significant first, and a terminating zero.
void MakeBase32Name(uint32_t value, int digits, char* out);
// The process-wide counter of unique names; grows by one per call (under
// critical section 3).
uint32_t NextUniqueNameCounter();
