// File serving and URL mapping: the MIME table, default pages, the mapping of a URL to a file
// under its extension's base folder, modification checks, and the proxy-prefix parser.
#pragma once

#include <cstdint>
#include <string>

#include "http/HttpRequest.h"

inline constexpr size_t kMaxMappedPath = 259;
inline constexpr const char* kTooLongPage = "/toolong.htm";

struct MimeRow {
    const char* Extension;  // with its dot
    const char* ContentType;
    uint32_t Kind;
};
// The row whose extension begins the path's extension (case-blind); null when none matches.
const MimeRow* FindMimeType(const char* extension);

// Maps the URL (the request's FullUri when null) under the extension's UrlBase. With a null URL it
// also sets PATH_TRANSLATED and MappedUrl; output (at least 260 bytes) gets a copy. Returns 1
// when an extension was given, else 0.
int VlmZymoMapUrlToPath(HTTPRequest* request, const ZYMOIsapiReference* extension, const char* url, char* output);

// Prepares the request's file path as the response; returns 0. A path that would leave its
// served folder is answered as missing.
int ProcessHttpFile(HTTPRequest* request);

// Where a path lies among the folders served for a request: the extension's directory and the
// "homepage" and "cache" folders of the configuration base. Inside: its real place (links
// followed) is in one of them. Escapes: it is written under one of them but its real place is
// in none (or it does not exist). Elsewhere: neither.
enum class ServedPlace { kElsewhere, kInside, kEscapes };
ServedPlace ServedPlaceOf(const HTTPRequest* request, const std::string& path);

// Length of a leading "/Proxy/a_b_c_d/port" prefix, or 0; address (4 bytes) and port when given.
int ParseProxyPrefix(const char* url, uint8_t* address, uint16_t* port);
