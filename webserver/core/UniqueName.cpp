// Short unique names in base 32.
#include "core/UniqueName.h"

#include "core/OSLayer.h"

// Writes numbers as fixed-length base-32 text from the last digit backwards (33 in three digits
// gives "011", in four bytes) and counts under a lock, so that two threads do not draw the same
// number until the counter wraps.
void MakeBase32Name(uint32_t value, int digits, char* out) {
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = kBase32Digits[value & 31u];
        value >>= 5;
    }
    out[digits] = '\0';
}

uint32_t NextUniqueNameCounter() {
    static uint32_t processUniqueNameCounter = 0;
    CriticalSectionGuard guard(kCsSharedFiles, ZYMO_HERE);
    return processUniqueNameCounter++;
}
