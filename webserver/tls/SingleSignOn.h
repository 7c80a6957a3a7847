// Single-login and secure-task records of trusted management servers: reading the record from
// the request's query, and its validation against the trust list.
#pragma once

#include <cstdint>
#include <string>

struct HTTPRequest;

// Order of the record's values.
enum SsoValueIndex : int { kSsoTkn = 0, kSsoKey, kSsoQn, kSsoUn, kSsoUa, kSsoUrl, kSsoValueCount };
inline constexpr size_t kSsoValueLimit = 259;       // characters of every value but TKN
inline constexpr size_t kSsoSignatureLimit = 1024;  // hex digits of TKN: keys up to 4096 bits
inline constexpr uint32_t kUsedKeyLimit = 1024;     // signatures remembered

struct SsoValues {
    std::string Value[kSsoValueCount];
    bool Present[kSsoValueCount] = {};
};

// An accepted signature, refused again while its KEY lies in the window.
struct ZymoUsedKey {
    int64_t Key;
    char Digest[33];
};

// Fills VALUES from the query text; false when it has no "&url=" (or "&URL=") parameter.
bool ReadSsoQuery(const char* text, SsoValues* values);
// Values present counted from the first in table order until one is missing.
int CountSsoValues(const SsoValues& values);
// 1 when the request's record is valid, else 0 (the reason goes to the event log).
int ValidateSSOSTERequest(HTTPRequest* request);
// The same with the reason given back ("" when valid).
int ValidateSsoRecord(HTTPRequest* request, std::string* reason);
