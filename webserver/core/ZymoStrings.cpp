// Text helpers of the web server on pool memory, the Base64 and hex conversions, and the
// escapes for request text in pages and headers.
#include "core/ZymoStrings.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/HttpRequest.h"
#include "core/MemoryPool.h"
#include "core/WorkingSet.h"

namespace {

// Does the text work of requests and pages: pool copies, conversions, escapes and the parsing of
// proxy URLs. The pool setters take root and group from the caller, while the Request helpers take
// them from the request and its server. Encoders build a std::string first and hand it to a
// setter, which copies it into the pool. The setters differ in whether they free the old value
// before or after copying, and that decides whether the new text may lie inside the old.
constexpr char kHexUpper[] = "0123456789ABCDEF";

// Lets a setter meet a field that points at text outside the pool, such as a literal: it is then
// overwritten but not freed.
bool IsPoolBlock(const char* text) { return text != nullptr && VlmZymoCheckMemory(text, ZYMO_HERE) != 0; }

// The block is at least minimumSize bytes, which leaves room for a longer text later: "abc" with a
// minimum of 20 gets 20 bytes, not 4. The text must not be null.
char* PoolCopy(const char* text, size_t minimumSize, int* root, PoolGroup* group, const char* tag, int line) {
    size_t length = std::strlen(text);
    size_t size = length + 1 > minimumSize ? length + 1 : minimumSize;
    char* copy = static_cast<char*>(VlmZymoCallocMemory(root, group, 1, size, tag, line));
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
    return copy;
}

// '=' gives -1 like any foreign character, so the decoder has to deal with padding before it asks
// here.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

const char* VlmZymoSkipBlanks(const char* text) {
    while (text != nullptr && *text != '\0' && std::isspace(static_cast<unsigned char>(*text))) ++text;
    return text;
}

// The cast to const picks the other overload; without it this function would call itself without
// end.
char* VlmZymoSkipBlanks(char* text) { return const_cast<char*>(VlmZymoSkipBlanks(static_cast<const char*>(text))); }

int VlmZymoSetPoolString(char** target, const char* text, size_t minimumSize, int* root, PoolGroup* group,
                         const char* tag, int line) {
    if (target == nullptr) return 0;
    // Without this return the text would be freed below before it is copied.
    if (text != nullptr && text == *target) return 1;
    // The old value goes first, so text must not point into the middle of it, and a failed
    // allocation leaves the field null.
    if (IsPoolBlock(*target)) VlmZymoFreeMemory(*target, tag, line);
    *target = nullptr;
    if (text == nullptr) return 1;
    *target = PoolCopy(text, minimumSize, root, group, tag, line);
    return *target != nullptr;
}

char* VlmZymoDuplicatePoolString(const char* text, int* root, PoolGroup* group, const char* tag, int line) {
    return text == nullptr ? nullptr : PoolCopy(text, 0, root, group, tag, line);
}

// Frees the old value without the pool check, so the field must be null or hold a pool block, and
// text must not lie inside that block. Null text clears the field and counts as success.
int VlmZymoReplacePoolString(char** target, const char* text, int* root, PoolGroup* group, const char* tag, int line) {
    if (target == nullptr) return 0;
    if (*target != nullptr) VlmZymoFreeMemory(*target, tag, line);
    *target = text == nullptr ? nullptr : PoolCopy(text, 0, root, group, tag, line);
    return text == nullptr || *target != nullptr;
}

int VlmZymoAppendPoolString(char** target, const char* text, int* root, PoolGroup* group, const char* tag, int line) {
    if (target == nullptr || text == nullptr) return 0;
    // Joining before anything is freed lets text be part of the old value, and a failed allocation
    // leaves the field as it was.
    std::string joined = *target != nullptr ? *target : "";
    joined += text;
    char* copy = PoolCopy(joined.c_str(), 0, root, group, tag, line);
    if (copy == nullptr) return 0;
    if (IsPoolBlock(*target)) VlmZymoFreeMemory(*target, tag, line);
    *target = copy;
    return 1;
}

std::string FormEncoded(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == ' ') {
            out += '+';
        } else if (c == '&' || c == '=') {
            // The escape itself is encoded once more, as the login redirect expects.
            out += "%25";
            // '&' is 0x26, so it becomes "%2526": one decoding gives "%26", a second gives '&'.
            out += kHexUpper[(static_cast<unsigned char>(c) >> 4) & 0xF];
            out += kHexUpper[static_cast<unsigned char>(c) & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

std::string UrlEncoded(std::string_view text) {
    std::string out;
    for (char c : text) {
        // strchr also finds the terminating zero of its list, so a zero byte needs the extra test
        // to pass through unescaped. '+' is escaped because a blank is written as '+'.
        if (std::strchr("&%=\\\r\n;+", c) != nullptr && c != '\0') {
            out += '%';
            out += kHexUpper[(static_cast<unsigned char>(c) >> 4) & 0xF];
            out += kHexUpper[static_cast<unsigned char>(c) & 0xF];
        } else if (c == ' ') {
            out += '+';
        } else {
            out += c;
        }
    }
    return out;
}

int VlmZymoAppendFormEncoded(char** target, const char* text, int* root, PoolGroup* group, const char* tag, int line) {
    if (text == nullptr) return 0;
    return VlmZymoAppendPoolString(target, FormEncoded(text).c_str(), root, group, tag, line);
}

// Null text answers 0 and leaves the field alone, whereas VlmZymoSetPoolString would clear it. The
// encoded copy exists before the old value is freed, so text may be that value.
int VlmZymoSetUrlEncoded(char** target, const char* text, int* root, PoolGroup* group, const char* tag, int line) {
    if (text == nullptr) return 0;
    return VlmZymoSetPoolString(target, UrlEncoded(text).c_str(), 0, root, group, tag, line);
}

// Output may be the text itself, since each group of four characters is read before its three
// bytes at most are written. "QUJD" has the values 16, 20, 9, 3 and gives "ABC". The closing zero
// needs one byte beyond the decoded ones.
int VlmZymoBase64DecodeInPlace(const char* text, unsigned char* output, int length) {
    if (text == nullptr || output == nullptr) return -1;
    // A tail of one to three characters is ignored: of 10 characters, 8 are read.
    int usable = length - length % 4;
    int written = 0;
    for (int i = 0; i + 3 < usable; i += 4) {
        const char* group = text + i;
        // Padding this early answers -1 and leaves the output without a closing zero, while a
        // foreign character only ends the decoding and keeps the bytes so far.
        if (group[0] == '=' || group[1] == '=') return -1;
        int v[4];
        // Padding counts as 0 to pass the check below; the tests for '=' then end the output, so
        // "QQ==" gives the single byte 'A'.
        for (int k = 0; k < 4; ++k) v[k] = group[k] == '=' ? 0 : Base64Value(group[k]);
        if (v[0] < 0 || v[1] < 0 || v[2] < 0 || v[3] < 0) break;
        output[written++] = static_cast<unsigned char>((v[0] << 2) | (v[1] >> 4));
        if (group[2] == '=') break;
        output[written++] = static_cast<unsigned char>(((v[1] & 0xF) << 4) | (v[2] >> 2));
        if (group[3] == '=') break;
        output[written++] = static_cast<unsigned char>(((v[2] & 0x3) << 6) | v[3]);
    }
    output[written] = 0;
    return written;
}

// Stops at the first pair that is incomplete or not hex: "4f2" gives the byte 0x4F and a count of
// 1. The output needs half the text's length and gets no closing zero.
void VlmZymoHexToBytes(const char* text, unsigned char* output, int* count) {
    int n = 0;
    while (text != nullptr && text[0] != '\0' && text[1] != '\0') {
        int high = HexValue(text[0]);
        int low = HexValue(text[1]);
        if (high < 0 || low < 0) break;
        output[n++] = static_cast<unsigned char>(high << 4 | low);
        text += 2;
    }
    if (count != nullptr) *count = n;
}

// The result comes from malloc and not from a pool, so the caller releases it with free. The bytes
// 0x0A and 0xFF give "0aff".
char* VlmZymoBytesToHex(const unsigned char* bytes, int length) {
    static constexpr char kHexLower[] = "0123456789abcdef";
    char* out = static_cast<char*>(std::malloc(static_cast<size_t>(length) * 2 + 1));
    if (out == nullptr) return nullptr;
    for (int i = 0; i < length; ++i) {
        out[2 * i] = kHexLower[bytes[i] >> 4];
        out[2 * i + 1] = kHexLower[bytes[i] & 0xF];
    }
    out[2 * length] = '\0';
    return out;
}

const char* VlmZymoFindString(const char* text, const char* pattern, int caseBlind) {
    // An empty pattern finds nothing, unlike strstr, which would return the start of the text.
    if (text == nullptr || pattern == nullptr || *pattern == '\0') return nullptr;
    size_t n = std::strlen(pattern);
    for (const char* p = text; *p != '\0'; ++p) {
        if (caseBlind ? strncasecmp(p, pattern, n) == 0 : std::strncmp(p, pattern, n) == 0) return p;
    }
    return nullptr;
}

// Works in one pass over the input, so the '&' of an escape it adds is not escaped again.
std::string HtmlEscaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

bool IsHostText(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && std::strchr(".-_:[]", c) == nullptr) return false;
        // strchr matches a zero byte against the end of its list, so the test above lets it
        // through and it is refused here.
        if (c == '\0') return false;
    }
    return true;
}

// Dropping line ends keeps the text within one header line: "a\r\nb" becomes "ab".
std::string HeaderSafe(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c != '\r' && c != '\n' && c != '\0') out += c;
    }
    return out;
}

int RequestRoot(const HTTPRequest* request) {
    return request != nullptr && request->Server != nullptr ? static_cast<int>(request->Server->PoolRoot) : 0;
}

// The request must not be null, although RequestRoot accepts it. The group is passed by address,
// so a change to it lands in the request, while the root is only a local copy.
void* RequestAlloc(HTTPRequest* request, size_t size, const char* tag, int line) {
    int root = RequestRoot(request);
    return VlmZymoCallocMemory(&root, &request->PoolGroup, 1, size, tag, line);
}

// Copies exactly length bytes, so text needs no terminator; the copy's own closing zero relies on
// the block coming zeroed.
char* RequestDupN(HTTPRequest* request, const char* text, size_t length, const char* tag, int line) {
    if (text == nullptr) return nullptr;
    char* copy = static_cast<char*>(RequestAlloc(request, length + 1, tag, line));
    if (copy != nullptr) std::memcpy(copy, text, length);
    return copy;
}

char* RequestDup(HTTPRequest* request, const char* text, const char* tag, int line) {
    return text == nullptr ? nullptr : RequestDupN(request, text, std::strlen(text), tag, line);
}

void RequestFree(void* block, const char* tag, int line) {
    if (block != nullptr && VlmZymoCheckMemory(block, tag, line) != 0) VlmZymoFreeMemory(block, tag, line);
}

void RequestSetText(HTTPRequest* request, char** field, const char* text, const char* tag, int line) {
    if (text != nullptr && text == *field) return;
    // Copying before freeing lets text point into the old value, for example past its first
    // characters. Null text or a failed allocation leaves the field null.
    char* copy = RequestDup(request, text, tag, line);
    RequestFree(*field, tag, line);
    *field = copy;
}

// Returns the length of the prefix, or 0 when it is malformed: "/Proxy/1_2_3_4/2301/x" gives 19,
// so url + 19 is "/x". The outputs are written only after the whole prefix has passed.
int ParseProxyPrefix(const char* url, uint8_t* address, uint16_t* port) {
    if (url == nullptr || strncasecmp(url, "/Proxy/", 7) != 0) return 0;
    const char* p = url + 7;
    unsigned parts[4];
    for (int i = 0; i < 4; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
        unsigned value = 0;
        while (std::isdigit(static_cast<unsigned char>(*p))) {
            value = value * 10 + static_cast<unsigned>(*p - '0');
            // Checking after each digit keeps a long run of digits from overflowing; the port loop
            // does the same with 0xFFFF.
            if (value > 255) return 0;
            ++p;
        }
        parts[i] = value;
        if (i < 3) {
            if (*p != '_') return 0;
            ++p;
        }
    }
    if (*p != '/') return 0;
    ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
    unsigned long portValue = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        portValue = portValue * 10 + static_cast<unsigned long>(*p - '0');
        if (portValue > 0xFFFF) return 0;
        ++p;
    }
    // The port must end the text or be followed by a slash, so "2301x" is refused.
    if (*p != '\0' && *p != '/') return 0;
    // With either output null neither is written, but the length is still returned, so a caller
    // can merely test for the prefix.
    if (address != nullptr && port != nullptr) {
        for (int i = 0; i < 4; ++i) address[i] = static_cast<uint8_t>(parts[i]);
        *port = static_cast<uint16_t>(portValue);
    }
    return static_cast<int>(p - url);
}
