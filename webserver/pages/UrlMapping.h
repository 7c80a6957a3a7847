// The mapping of a URL to a file under its extension's base folder (with the default pages of a
// folder), and where a path lies among the folders served for a request.
#pragma once

#include <cstddef>
#include <string>

#include "core/HttpRequest.h"

struct ZYMOIsapiReference;

inline constexpr size_t kMaxMappedPath = 259;
inline constexpr const char* kTooLongPage = "/toolong.htm";

// Maps the URL (the request's FullUri when null) under the extension's UrlBase. With a null URL it
// also sets PATH_TRANSLATED and MappedUrl; output (at least 260 bytes) gets a copy. Returns 1
// when an extension was given, else 0.
int VlmZymoMapUrlToPath(HTTPRequest* request, const ZYMOIsapiReference* extension, const char* url, char* output);

// Where a path lies among the folders served for a request: the extension's directory and the
// "homepage" and "cache" folders of the configuration base. Inside: its real place (links
// followed) is in one of them. Escapes: it is written under one of them but its real place is
// in none (or it does not exist). Elsewhere: neither.
enum class ServedPlace { kElsewhere, kInside, kEscapes };
ServedPlace ServedPlaceOf(const HTTPRequest* request, const std::string& path);
