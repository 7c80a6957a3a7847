// The one redaction step of every log line: credentials of headers and form fields become '*'.
#include "core/Redaction.h"

#include <strings.h>

#include <cstring>

namespace {

// Header names and form fields whose values never reach a log. A header's value
// runs to the end of its line, a field's to the next '&', ';' or blank.
struct SecretKey {
    const char* name;
    bool wholeLine;
};
constexpr SecretKey kSecretKeys[] = {
    {"authorization", true}, {"cookie", true}, {"tarvex-zymd", false}, {"password", false}, {"passwd", false},
    {"pwd", false},          {"hash", false},  {"digest", false},      {"token", false},    {"secret", false},
};

bool ValueEnds(char c, bool wholeLine) {
    if (c == '\r' || c == '\n' || c == '\0') return true;
    return !wholeLine && (c == '&' || c == ';' || c == ' ' || c == '"' || c == '\'');
}

}  // namespace

void RedactSecrets(char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        for (const SecretKey& key : kSecretKeys) {
            size_t keyLength = std::strlen(key.name);
            if (i + keyLength > length) continue;
            if (strncasecmp(text + i, key.name, keyLength) != 0) continue;
            size_t p = i + keyLength;
            while (p < length && text[p] == ' ') ++p;
            if (p >= length || (text[p] != ':' && text[p] != '=')) continue;
            ++p;
            while (p < length && text[p] == ' ') ++p;
            while (p < length && !ValueEnds(text[p], key.wholeLine)) text[p++] = '*';
            i = p;
            break;
        }
    }
}
