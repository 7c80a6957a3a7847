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

// Prepares the request's file path as the response; returns 0.
int ProcessHttpFile(HTTPRequest* request);

// Length of a leading "/Proxy/a_b_c_d/port" prefix, or 0; address (4 bytes) and port when given.
int ParseProxyPrefix(const char* url, uint8_t* address, uint16_t* port);
