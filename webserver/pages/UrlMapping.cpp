// The mapping of a URL to a file under its extension's base folder (with the default pages of a
// folder), and where a path lies among the folders served for a request.
#include "pages/UrlMapping.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/DebugLog.h"
#include "core/ExtensionRecords.h"
#include "core/ServerVariables.h"
#include "core/ZymoStrings.h"
#include "pages/PageEngine.h"

namespace {

// lookFor is the file tested on disk, and named is the page name that goes into the translated
// path. They differ for forms: a folder with "index.frm" is translated to "index.htm".
struct DefaultPageRow {
    const char* lookFor;  // null in the closing row
    const char* named;
};
// The order is the preference, so "default.htm" wins over a form and over an index page. The
// closing row is taken without a look at the disk, which gives a folder without these files the
// name "default.htm".
constexpr DefaultPageRow kDefaultPageTable[] = {
    {"default.htm", "default.htm"}, {"default.frm", "default.htm"}, {"index.htm", "index.htm"},
    {"index.frm", "index.htm"},     {nullptr, "default.htm"},
};

// Added in both length checks: for a URL that names a file, the URL and the base folder together
// may take 249 characters (249 + 10 = 259).
constexpr size_t kPathSlack = 10;

// stat follows links, so a link with a missing target counts as not there, while a folder of that
// name counts as there.
bool Exists(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

// Compares text without a look at the disk. The test for the slash keeps "/a/bc" from counting as
// under "/a/b", and a folder does not lie under itself. "/" as the folder fails here for ordinary
// paths, so ServedPlaceOf handles it separately.
bool WrittenUnder(const std::string& path, const std::string& folder) {
    return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

// An absolute path without empty, "." or ".." parts and without a closing slash.
bool PlainAbsolute(const std::string& path) {
    // Refusing a closing slash here lets the loop below treat each empty part as a doubled slash.
    // "/a/../b" is refused at its second part.
    if (path.size() < 2 || path[0] != '/' || path.back() == '/') return false;
    for (size_t at = 1; at <= path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        std::string_view part(path.data() + at, end - at);
        if (part.empty() || part == "." || part == "..") return false;
        at = end + 1;
    }
    return true;
}

// Gives the path with its links resolved, or an empty text when it does not exist or cannot be
// resolved. Callers have to treat the empty text as "no real place".
std::string RealPath(const std::string& path) {
    // A plain path is its own real path when no part of it is a link: one look, not one per part.
    if (PlainAbsolute(path)) {
        open_how how{};
        // O_PATH gives a handle for the look-up alone, so the file needs no read permission and
        // its content is not opened.
        how.flags = O_PATH | O_CLOEXEC;
        how.resolve = RESOLVE_NO_SYMLINKS;
        long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
        if (fd >= 0) {
            ::close(static_cast<int>(fd));
            return path;
        }
        // A missing part is a final answer. Other errors go on to realpath: a link on the way
        // (ELOOP), or a kernel that does not offer the call.
        if (errno == ENOENT || errno == ENOTDIR) return "";
    }
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return "";
    std::string text = real;
    std::free(real);
    return text;
}

}  // namespace

// Tests the path against each folder twice, once as written and once by real place. If "/srv/www"
// is a link to "/data/www", then "/srv/www/a.htm" is inside because its real path lies under
// "/data/www".
ServedPlace ServedPlaceOf(const HTTPRequest* request, const std::string& path) {
    std::vector<std::string> folders;
    if (request != nullptr && request->Extension != nullptr && request->Extension->UrlBase[0] != '\0')
        folders.emplace_back(request->Extension->UrlBase);
    std::string base = ConfigurationBase(request);
    folders.push_back(base + "/homepage");
    folders.push_back(base + "/cache");
    std::string real = RealPath(path);
    // Remembers a match by text over all folders, since a path that leaves one folder through a
    // link may still be inside a later one. Escapes can therefore be decided after the loop and
    // not within it.
    bool written = false;
    for (const std::string& folder : folders) {
        written = written || WrittenUnder(path, folder);
        // A path that is its own real path has only real folders above it: the folder needs no look.
        if (!real.empty() && real == path && WrittenUnder(path, folder)) return ServedPlace::kInside;
        std::string realFolder = RealPath(folder);
        if (!real.empty() && !realFolder.empty() && (realFolder == "/" || WrittenUnder(real, realFolder)))
            return ServedPlace::kInside;
    }
    return written ? ServedPlace::kEscapes : ServedPlace::kElsewhere;
}

// Takes the extension's name off the URL, puts its base folder in front and, for a folder, picks a
// default page. result is the path handed out; mapped is the part below the base folder and stays
// empty when the path is too long.
int VlmZymoMapUrlToPath(HTTPRequest* request, const ZYMOIsapiReference* extension, const char* url, char* output) {
    if (extension == nullptr) return 0;
    std::string base = extension->UrlBase;
    std::string result;
    // A URL passed in by the caller is just looked up; the request's own variables change when its
    // FullUri was used.
    bool setRequest = url == nullptr;
    int connection = request != nullptr ? request->AcceptedSocket : -1;

    if (url == nullptr && request != nullptr && request->Method == kMethodOptions) {
        const char* full = request->FullUri != nullptr ? request->FullUri : "";
        result = base + (std::strchr(full, '*') != nullptr ? "/*" : "/");
        if (VlmZymoDebugCategoryOn(kDbgHttp | kDbgHttpSummary)) {
            VlmZymoDebugPrint("VlmZymoMapUrlToPath[%d]:OPTIONS: localfilename - '%s'\n", connection, result.c_str());
        }
        VlmZymoPutServerVariable(request, "PATH_TRANSLATED", "", result.c_str(), 1);
        if (output != nullptr) std::snprintf(output, kMaxMappedPath + 1, "%s", result.c_str());
        return 1;
    }
    const char* source = url != nullptr ? url : (request != nullptr ? request->FullUri : nullptr);
    // Without a URL or a parsed method there is nothing to map: the result is still 1, but output
    // and the request's variables are left untouched.
    if (source == nullptr || (url == nullptr && (request == nullptr || request->Method == kMethodNone))) {
        return 1;
    }
    std::string full = source;
    size_t nameLength = std::strlen(extension->Name);
    // For the name "/AGENT" the URL "/AGENT/x.htm" becomes "/x.htm". A name of one character, such
    // as "/", is not cut, because its slash is needed between the base folder and the rest.
    std::string relative = nameLength < 2 ? full : (full.size() >= nameLength ? full.substr(nameLength) : "");
    if (relative.size() > 1) {
        int prefix = ParseProxyPrefix(relative.c_str(), nullptr, nullptr);
        relative = relative.substr(static_cast<size_t>(prefix));
    }
    std::string mapped;
    if (relative.empty() || relative.back() == '/') {
        // "/AGENT" without a closing slash leaves an empty text here and needs the slash added;
        // "/AGENT/" brings its own.
        std::string separator = !relative.empty() && relative.back() == '/' ? "" : "/";
        for (const DefaultPageRow& row : kDefaultPageTable) {
            // Counts the full URL although the extension's name was cut off, so the limit is
            // reached a little early but not late. The two names of a form's row are equally long,
            // so the candidate fits as well.
            if (full.size() + base.size() + separator.size() + std::strlen(row.named) + kPathSlack > kMaxMappedPath) {
                result = base + kTooLongPage;
                if (request != nullptr) request->Error = kHseStatusPathTooLong;
                mapped.clear();
                break;
            }
            // Set before the disk is looked at, so a break on a found file leaves this row's page
            // name in result, while mapped takes the name of the file that was found.
            result = base + relative + separator + row.named;
            if (row.lookFor == nullptr) {
                mapped = relative + separator + row.named;
                break;
            }
            std::string candidate = base + relative + separator + row.lookFor;
            if (Exists(candidate)) {
                if (VlmZymoDebugCategoryOn(kDbgHttp)) {
                    VlmZymoDebugPrint("VlmZymoMapUrlToPath[%d]: '%s' found\n", connection, candidate.c_str());
                }
                mapped = relative + separator + row.lookFor;
                break;
            }
            if (VlmZymoDebugCategoryOn(kDbgHttp)) {
                VlmZymoDebugPrint("VlmZymoMapUrlToPath[%d]: '%s' not found\n", connection, candidate.c_str());
            }
        }
    } else if (full.size() + base.size() + kPathSlack > kMaxMappedPath) {
        result = base + kTooLongPage;
        if (request != nullptr) request->Error = kHseStatusPathTooLong;
    } else {
        // A URL that names a file is not tested on disk; whoever opens the path has to deal with a
        // missing file.
        result = base + relative;
        mapped = relative;
    }
    if (VlmZymoDebugCategoryOn(kDbgHttp | kDbgHttpSummary)) {
        VlmZymoDebugPrint("VlmZymoMapUrlToPath[%d]: '%s'\n", connection, result.c_str());
    }
    if (setRequest && request != nullptr) {
        // Skipped for a path that is too long, while PATH_TRANSLATED then still receives the path
        // of the "too long" page.
        if (!mapped.empty()) RequestSetText(request, &request->MappedUrl, mapped.c_str(), ZYMO_HERE);
        VlmZymoPutServerVariable(request, "PATH_TRANSLATED", "", result.c_str(), 1);
    }
    if (output != nullptr) std::snprintf(output, kMaxMappedPath + 1, "%s", result.c_str());
    return 1;
}
