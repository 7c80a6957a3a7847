// File serving: the MIME table and the file answer with its modification checks (the mapping of
// a URL to a file is in pages/UrlMapping.h, the proxy-prefix parser in core/ZymoStrings.h).
#pragma once

#include <cstdint>
#include <string>

#include "core/HttpRequest.h"
#include "core/ZymoStrings.h"
#include "pages/UrlMapping.h"

struct MimeRow {
    const char* Extension;  // with its dot
    const char* ContentType;
    uint32_t Kind;
};
// The row whose extension begins the path's extension (case-blind); null when none matches.
const MimeRow* FindMimeType(const char* extension);

// Prepares the request's file path as the response; returns 0. A path that would leave its
// served folder is answered as missing.
int ProcessHttpFile(HTTPRequest* request);
