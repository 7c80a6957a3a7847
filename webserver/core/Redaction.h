// The one redaction step of every log line, below the debug log and the operating-system layer
// that both write logs.
#pragma once

#include <cstddef>

// Replaces credentials in text, in place: the values of Authorization, Cookie and
// Set-Cookie headers and of password fields are overwritten with '*'.
void RedactSecrets(char* text, size_t length);
