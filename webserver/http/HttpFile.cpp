// File serving and URL mapping.
#include "http/HttpFile.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "core/DebugLog.h"
#include "config/ExtensionRegistry.h"
#include "http/HttpResponse.h"
#include "pages/PageEngine.h"
#include "core/ServerVariables.h"
#include "core/ZymoStrings.h"

namespace {

// Prepares a file as the answer to a request: it settles content type, kind, length, date and
// status but does not read the file's bytes. ProcessHttpFile takes the extension of the request's
// FilePath with PathExtension, looks it up with FindMimeType, falls back to HTML, and then decides
// between 404, 304 and the file itself. The lookup takes the first row that fits, so row order
// matters where one extension begins another, as .htm does .html.
constexpr MimeRow kMimeTypeTable[] = {
    {".txt", "text/plain", kContentText},
    {".htm", "text/html", kContentText},
    {".html", "text/html", kContentText},
    {".jar", "image/jar", kContentBinary},
    {".gif", "image/gif", kContentBinary},
    {".jpg", "image/jpeg", kContentBinary},
    {".idi", "application/x-pollix-idi", kContentBinary},
    {".cgi", "application/octet-stream", kContentBinary},
    {".exe", "application/octet-stream", kContentBinary},
    {".dll", "application/octet-stream", kContentBinary},
    {".doc", "application/msword", kContentBinary},
    {".xls", "application/vnd.ms-excel", kContentBinary},
    {".ppt", "application/vnd.ms-powerpoint", kContentBinary},
    {".pdf", "application/pdf", kContentBinary},
};
constexpr const char* kDefaultContentType = "text/html";

// Only a dot behind the last slash counts, so a dotted folder name gives no extension: "/a.b/page"
// gives "", "/a.b/x.HTML" gives ".HTML".
std::string PathExtension(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.substr(dot);
}

}  // namespace

const MimeRow* FindMimeType(const char* extension) {
    if (extension == nullptr || *extension == '\0') return nullptr;
    size_t n = std::strlen(extension);
    for (const MimeRow& row : kMimeTypeTable) {
        size_t m = std::strlen(row.Extension);
        // Only the row's own length is compared: ".docx" takes the ".doc" row, while ".do" is
        // shorter than that row and finds none.
        if (n >= m && strncasecmp(extension, row.Extension, m) == 0) return &row;
    }
    return nullptr;
}

int ProcessHttpFile(HTTPRequest* request) {
    if (request == nullptr || request->FilePath == nullptr) return 0;
    // A content type set beforehand is kept, and the answer then counts as text whatever the
    // extension is.
    if (request->ContentType != nullptr) {
        request->ContentKind = kContentText;
    } else {
        const MimeRow* row = FindMimeType(PathExtension(request->FilePath).c_str());
        RequestSetText(request, &request->ContentType, row != nullptr ? row->ContentType : kDefaultContentType,
                       ZYMO_HERE);
        request->ContentKind = row != nullptr ? row->Kind : kContentUnknown;
    }
    if (VlmZymoDebugCategoryOn(kDbgHttp | kDbgHttpSummary)) {
        VlmZymoDebugPrint("ProcessHttpFile[%d]: '%s'\n", request->AcceptedSocket, request->FilePath);
    }
    // Has to happen before stat, because Linux takes a backslash as an ordinary character of a
    // file name.
    for (char* p = request->FilePath; *p != '\0'; ++p) {
        if (*p == '\\') *p = '/';
    }
    struct stat status;
    // A missing file, a folder or device, and a path that leaves its served folder all get the
    // same 404, so the answer does not tell them apart.
    if (::stat(request->FilePath, &status) != 0 || !S_ISREG(status.st_mode) ||
        ServedPlaceOf(request, request->FilePath) == ServedPlace::kEscapes) {
        request->Status = 404;
        request->ContentLength = 0;
        request->ContentKind = kContentText;
        return 0;
    }
    struct tm parts;
    gmtime_r(&status.st_mtime, &parts);
    char date[64];
    VlmZymoHttpDate(&parts, date, sizeof date);
    RequestSetText(request, &request->LastModified, date, ZYMO_HERE);
    // The dates are compared as text, not as times: any other date, even a later one, sends the
    // file again. NormalizeHttpDate has already rewritten the header's date into one fixed form.
    if (request->IfModifiedSince != nullptr &&
        strncasecmp(request->LastModified, request->IfModifiedSince, std::strlen(request->LastModified)) == 0) {
        request->Status = 304;
        request->ContentLength = 0;
        return 0;
    }
    request->FileOffset = 0;
    request->ContentLength = static_cast<uint32_t>(status.st_size);
    // The pointer is cleared with the free, so that no later step uses or frees the old buffer
    // again.
    RequestFree(request->ResponseBuffer, ZYMO_HERE);
    request->ResponseBuffer = nullptr;
    return 0;
}
