// Checks of request text before the "/" extension acts on it or writes it into a page or a log.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/HttpRequest.h"
#include "core/WorkingSet.h"
#include "root/RootExtension.h"

namespace {

// The first entry with the name wins when a header is repeated, and names compare without regard
// to case. The result points into the request's own header list, so it must not be freed or kept
// longer than the request.
const char* HeaderOf(const HTTPRequest* request, const char* name) {
    for (const ZymoHeaderEntry* h = request->Headers; h != nullptr; h = h->Next)
        if (h->Name != nullptr && h->Value != nullptr && strcasecmp(h->Name, name) == 0) return h->Value;
    return nullptr;
}

struct Place {
    std::string scheme;
    std::string host;
    unsigned port = 0;
};

unsigned DefaultPort(const std::string& scheme) { return scheme == "https" ? 443 : 80; }

// "host" or "host:port" (a bracketed address keeps its brackets); false when the port is no number.
bool SplitHostPort(const std::string& text, const std::string& scheme, Place* place) {
    size_t colon = text.rfind(':');
    // A "]" after the last colon means the colon lies inside a bracketed address: "[::1]" has no
    // port, while "[::1]:8080" is cut before 8080.
    if (colon != std::string::npos && text.find(']', colon) == std::string::npos) {
        std::string digits = text.substr(colon + 1);
        // At most five digits are accepted, so strtoul cannot overflow; "host:" with nothing after
        // the colon fails too.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        place->host = text.substr(0, colon);
        place->port = static_cast<unsigned>(std::strtoul(digits.c_str(), nullptr, 10));
    } else {
        place->host = text;
        place->port = DefaultPort(scheme);
    }
    for (char& c : place->host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return !place->host.empty();
}

// The scheme, host and port an Origin or Referer value names.
bool ReadPlace(const std::string& value, Place* place) {
    size_t scheme = value.find("://");
    if (scheme == std::string::npos) return false;
    place->scheme = value.substr(0, scheme);
    for (char& c : place->scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t start = scheme + 3;
    size_t end = value.find_first_of("/?#", start);
    std::string authority = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    return SplitHostPort(authority, place->scheme, place);
}

// Where the request was sent: the scheme of its connection and its Host header.
bool RequestPlace(const HTTPRequest* request, Place* place) {
    place->scheme = request->Tls != nullptr ? "https" : "http";
    const char* host = HeaderOf(request, "Host");
    return host != nullptr && SplitHostPort(host, place->scheme, place);
}

bool SamePlace(const char* value, const Place& own) {
    Place other;
    return ReadPlace(value, &other) && other.scheme == own.scheme && other.host == own.host && other.port == own.port;
}

}  // namespace

bool IsCrossSiteRequest(const HTTPRequest* request) {
    if (request->ForwardFlags != 0) return false;  // the proxy checked it
    const char* fetchSite = HeaderOf(request, "Sec-Fetch-Site");
    // Only the value "cross-site" decides here; any other value leaves the decision to Origin and
    // Referer.
    if (fetchSite != nullptr && strcasecmp(fetchSite, "cross-site") == 0) return true;
    const char* origin = HeaderOf(request, "Origin");
    const char* referer = HeaderOf(request, "Referer");
    if (origin == nullptr && referer == nullptr) return false;
    Place own;
    // Without a usable Host header there is nothing to compare with, so the request counts as
    // cross-site.
    if (!RequestPlace(request, &own)) return true;
    // An Origin of "null" has no "://", so ReadPlace fails and the request counts as foreign. When
    // both headers are present, both must match.
    if (origin != nullptr && !SamePlace(origin, own)) return true;
    return referer != nullptr && !SamePlace(referer, own);
}

bool IsSafeTagName(const std::string& name) {
    if (name.empty() || name.find("..") != std::string::npos) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '/' && c != '.' && c != '-') return false;
    return true;
}

bool IsSafeTagQuery(const std::string& query) {
    for (char c : query) {
        auto u = static_cast<unsigned char>(c);
        // An angle bracket would end or open a tag when the query is written into
        // "<!=NAME/QUERY>". Bytes from 0x80 up pass, and so does an empty query.
        if (c == '<' || c == '>' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

std::string LogSafe(const std::string& text) {
    std::string out;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            // Four characters and the terminator are written, as in "\x0A" for a line feed, so
            // eight bytes suffice.
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", u);
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

bool ReadVersionQuery(const char* text, uint32_t version[4]) {
    if (text == nullptr || strncasecmp(text, "Version=", 8) != 0) return false;
    const char* at = text + 8;
    for (int i = 0; i < 4; ++i) {
        // strtoul would accept leading blanks and a sign, so the digit is checked first.
        if (!std::isdigit(static_cast<unsigned char>(*at))) return false;
        char* end = nullptr;
        unsigned long value = std::strtoul(at, &end, 10);
        // strtoul returns its largest value on overflow, so overlong numbers are rejected here as
        // well.
        if (value > 0xFFFF) return false;
        version[i] = static_cast<uint32_t>(value);
        at = end;
        if (i < 3) {
            if (*at != '.') return false;
            ++at;
        }
    }
    return true;
}
