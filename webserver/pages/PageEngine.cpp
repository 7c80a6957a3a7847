// The page template engine: token reader, tag grammar, rendering of forms into pages, file
// lists, tag files and the buffered streams shared by all requests.
#include "pages/PageEngine.h"

#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/HttpClient.h"
#include "core/DebugLog.h"
#include "config/ExtensionRegistry.h"
#include "core/MemoryPool.h"
#include "pages/UrlMapping.h"
#include "pages/BuiltInTags.h"
#include "pages/FormSearch.h"
#include "core/ServerCalls.h"
#include "core/ServerVariables.h"
#include "core/StartupRecord.h"
#include "core/WorkingSet.h"
#include "core/ZymoStrings.h"

namespace {

// Turns form files into pages by reading them token by token, copying plain text through and
// replacing tags with values, included forms, translations or handler output.
// VlmZymoProcessHtmlForm picks the file, guards against recursion and opens the page file;
// ParseHtmlForm then walks the tokens and calls back into VlmZymoProcessHtmlForm for each nested
// piece, so the two recurse into each other. A handler writes into the request's tag file, which
// must be closed before it is rendered into the page like any other form. Streams hang on a list
// shared by the server's requests, and a stream may lose its file handle between two calls and get
// it back on the next read or write. The request carries the counters for tags and bytes, and
// these limit the whole page, nested forms included.
constexpr uint32_t kCategoryEngine = 0x4000000;
constexpr uint32_t kCategoryTags = 0xC000000;
// Counted per stream in WriteCount, so write number 2500, 5000 and so on of one stream yields the
// processor while the engine's section is held.
constexpr int kYieldEveryWrites = 2500;
constexpr uint32_t kRenderedByHandler = 0x1;
constexpr uint32_t kClientCheckTags = 64;

// The streams of every request of a server, oldest first, hang on the server's stream list;
// the list and the sequence of streams are guarded by the engine's critical section.
uint32_t gProcessStreamSequence = 0;

// Hands out the address of the list head, not the head itself, so that OpenFileStream can append
// and CloseFileStream can unlink the first stream without a special case. The caller must hold the
// engine's section for as long as it uses the list.
ZymoFileStream** StreamList(HTTPRequest* request) {
    static ZymoFileStream* serverlessStreams = nullptr;  // requests without a server (none in service)
    if (request == nullptr || request->Server == nullptr) return &serverlessStreams;
    return reinterpret_cast<ZymoFileStream**>(&request->Server->ClientStreams);
}

// Holds the engine's critical section for the life of a block. It covers the stream list, the
// sequence counter and the state of each stream, because an eviction made for one request may
// close the file of another request's stream.
class EngineSection {
public:
    EngineSection() : guard_(kCsPageEngine, ZYMO_HERE) {}

private:
    CriticalSectionGuard guard_;
};

bool EndsWithCaseBlind(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

// Follows links and accepts regular files only, so a folder or a device of that name counts as
// absent, as does an empty path.
bool FileExists(const std::string& path) {
    struct stat status;
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

int ConnectionNumber(const HTTPRequest* request) { return request != nullptr ? request->AcceptedSocket : -1; }

// Closes the file of the oldest read stream, else the oldest write stream, to free a handle.
bool EvictOneStream(HTTPRequest* request) {
    // The first pass looks at read streams only and the second at the rest, so a writer loses its
    // file only when no reader has one open. Within a pass the lowest Sequence wins, which is the
    // stream opened longest ago.
    ZymoFileStream* victim = nullptr;
    for (int pass = 0; pass < 2 && victim == nullptr; ++pass) {
        for (ZymoFileStream* s = *StreamList(request); s != nullptr; s = s->Next) {
            bool reader = s->Mode[0] == 'r';
            if (s->File == nullptr || reader != (pass == 0)) continue;
            if (victim == nullptr || s->Sequence < victim->Sequence) victim = s;
        }
    }
    if (victim == nullptr) return false;
    sched_yield();
    if (victim->Mode[0] == 'r') {
        // OpenStreamFile seeks back to this offset on the next read. Bytes already in the stream's
        // buffer are unaffected, since the file position lies behind them.
        victim->Offset = std::ftell(victim->File);
    } else {
        // Reopening with the old "wb" would empty the file and lose what was written so far; "ab"
        // continues at its end.
        victim->Mode[0] = 'a';
    }
    std::fclose(victim->File);
    victim->File = nullptr;
    return true;
}

// Opens the stream's file, evicting other streams while the process has no handle left.
bool OpenStreamFile(ZymoFileStream* stream) {
    // Each turn either opens the file, gives up, or closes one other stream's file first. The loop
    // therefore ends at the latest when EvictOneStream finds no open file left.
    for (;;) {
        stream->File = std::fopen(stream->Path, stream->Mode);
        if (stream->File != nullptr) {
            // An offset above zero means that the stream was read before and then evicted; without
            // the seek it would deliver the start of the file again.
            if (stream->Mode[0] == 'r' && stream->Offset > 0) std::fseek(stream->File, stream->Offset, SEEK_SET);
            stream->OpenState = 0;
            return true;
        }
        stream->OpenState = errno;
        // Only a shortage of handles, in the process or in the system, is worth an eviction. Any
        // other error, such as a missing file, fails at once and stays in OpenState.
        if ((errno != EMFILE && errno != ENFILE) || !EvictOneStream(stream->Owner)) return false;
    }
}

// Reads one byte; the caller holds the engine's section.
int GetCharLocked(ZymoFileStream* stream) {
    // The pushed-back byte comes before the buffer and before the end test, so it is still
    // delivered after the last byte of the file has been read.
    if (stream->Pushback >= 0) {
        int c = stream->Pushback;
        stream->Pushback = -1;
        return c;
    }
    if (stream->Position >= stream->Valid) {
        // OpenState -1 marks a file read to its end. Without this test the null File would look
        // like an eviction and the file would be opened again.
        if (stream->OpenState == -1) return EOF;
        if (stream->File == nullptr && !OpenStreamFile(stream)) return EOF;
        size_t got = std::fread(stream->Buffer, 1, stream->BufferSize, stream->File);
        stream->Offset += static_cast<long>(got);
        stream->Valid = static_cast<uint32_t>(got);
        stream->Position = 0;
        // A short read means the end of the file, so the handle is given back right away while the
        // buffered bytes are still being handed out. A file whose length is an exact multiple of
        // the buffer ends one read later, with got equal to 0.
        if (got < stream->BufferSize) {
            std::fclose(stream->File);
            stream->File = nullptr;
            stream->OpenState = -1;
        }
        if (got == 0) return EOF;
    }
    return stream->Buffer[stream->Position++];
}

// Writes to the stream; a counted write is refused once the owner's page would pass its bytes.
int WriteLocked(ZymoFileStream* stream, const char* text, size_t length, bool counted = true) {
    if (stream == nullptr || length == 0) return 0;
    // Uncounted writes have no owner here and so skip both the limit and the count. Counted ones
    // include the tag file, so a handler's output counts once when it is written there and again
    // when it is rendered into the page.
    HTTPRequest* owner = counted ? stream->Owner : nullptr;
    if (owner != nullptr && owner->RenderedBytes + length > kMaxRenderedBytes) {
        // Raising the count to the full limit makes the stop final: a shorter text that would
        // still have fitted is refused too, and MayExpandTag sees the page as over its bytes at
        // the next tag.
        owner->RenderedBytes = kMaxRenderedBytes;
        return -1;
    }
    if (stream->File == nullptr && !OpenStreamFile(stream)) return -1;
    if (++stream->WriteCount % kYieldEveryWrites == 0) sched_yield();
    size_t written = std::fwrite(text, 1, length, stream->File);
    if (owner != nullptr) owner->RenderedBytes += written;
    return written == length ? static_cast<int>(length) : -1;
}

// The engine's error text for the path, written whatever the page's bytes.
void WriteEngineError(ZymoFileStream* out, const std::string& path) {
    // The 64 extra bytes are room for the fixed words of the message around the path; snprintf
    // cuts the text if both together are longer.
    char comment[kEnginePathSize + 64];
    std::snprintf(comment, sizeof comment, kRecursionComment, path.c_str());
    EngineSection section;
    // Passed as uncounted because the limit is often the very reason for the message, and a
    // counted write would then be refused.
    WriteLocked(out, comment, std::strlen(comment), false);
}

// True when the client has closed its end of the connection.
bool ClientGone(const HTTPRequest* request) {
    if (request->Socket < 0) return false;
    char byte;
    // A peek that returns 0 means that the peer closed its side. Waiting bytes give 1 and stay
    // unread, and an idle connection gives -1 because of MSG_DONTWAIT; both count as still
    // connected.
    return ::recv(request->Socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// Counts one more tag expanded for the page. False once the page has reached its tags or bytes
// (the error text then stands in the tag's place, once) or its client has gone (looked at every
// kClientCheckTags tags): the rest of the page is not rendered.
bool MayExpandTag(HTTPRequest* request, ZymoFileStream* out, const char* formPath) {
    // The flag stays set until a new outermost rendering clears it, so after a nested form stops,
    // each enclosing form stops at its own next counted tag without a second error text.
    if (request->RenderStopped != 0) return false;
    bool over = ++request->RenderedTags > kMaxRenderedTags || request->RenderedBytes >= kMaxRenderedBytes;
    // The connection is looked at for tags 64, 128, 192 and so on, which spares a system call for
    // the tags in between. A page over its limits does not reach that test.
    if (!over && (request->RenderedTags % kClientCheckTags != 0 || !ClientGone(request))) return true;
    request->RenderStopped = 1;
    if (over) WriteEngineError(out, formPath);
    return false;
}

void WriteText(ZymoFileStream* out, const std::string& text) { StreamWriteText(out, text.data(), text.size()); }

// The shortest tag is "<!>". A token cut off by a line end or by the buffer size lacks the final
// ">" and is written as plain text.
bool IsTagToken(const char* token, size_t length) {
    return length >= 3 && token[0] == '<' && token[1] == '!' && token[length - 1] == '>';
}

// A tag's name and value: the text after the kind up to "=" (or the final ">"), and after "=".
struct TagParts {
    std::string name;
    std::string value;
    bool hasValue = false;
    std::string body;  // everything after the kind, without the final ">"
};

// For "<!^NAME=abc>", 12 characters long, the body is the 8 characters "NAME=abc", the name "NAME"
// and the value "abc". Only the first "=" splits, so a value may contain more of them. hasValue
// tells "NAME=" with an empty value from "NAME" with none.
TagParts SplitTag(const char* token, size_t length) {
    TagParts parts;
    // "<!>" has no kind of its own and an empty body.
    if (length > 3) parts.body.assign(token + 3, length - 4);
    size_t equal = parts.body.find('=');
    if (equal == std::string::npos) {
        parts.name = parts.body;
    } else {
        parts.name = parts.body.substr(0, equal);
        parts.value = parts.body.substr(equal + 1);
        parts.hasValue = true;
    }
    return parts;
}

// "/BASE/name" names an extension's tag: the URL base and the rest. Otherwise the base is empty.
void SplitQualifiedName(const std::string& name, std::string* base, std::string* rest) {
    // "/BASE/name" gives "/BASE" and "name", the base keeping its leading slash. "/name" has no
    // second slash and comes back whole with an empty base.
    base->clear();
    *rest = name;
    if (name.size() > 1 && name[0] == '/') {
        size_t second = name.find('/', 1);
        if (second != std::string::npos) {
            *base = name.substr(0, second);
            *rest = name.substr(second + 1);
        }
    }
}

// Compares over the length of the tag's name, so a tag may shorten a row's name: "UserN" matches
// the row "UserName", but "UserNames" does not. The first matching row is taken, so the order of
// rows in a table matters.
bool RowMatches(const char* rowName, const std::string& tagName) {
    return rowName != nullptr && strncasecmp(rowName, tagName.c_str(), tagName.size()) == 0 &&
           std::strlen(rowName) >= tagName.size();
}

// The reference's UrlBase is used as a folder here and in the translation lookup, while its Name
// is what gets compared with URL bases. The two are not interchangeable. Without an extension the
// folder is empty.
std::string ExtensionDirectory(const HTTPRequest* request) {
    return request->Extension != nullptr ? std::string(request->Extension->UrlBase) : std::string();
}

// A request without an extension has the base "/", whose length of 1 is how
// BuildUserCacheDirectory tells that there is no subfolder to add.
std::string ExtensionUrlBase(const HTTPRequest* request) {
    return request->Extension != nullptr ? std::string(request->Extension->Name) : std::string("/");
}

// Renders the request's tag file (or another file) into the page in the tag's place.
int RenderInPlace(IsapiECB* ecb, const std::string& path, int searchFlag, const ZymoTagRow* table, ZymoFileStream* out,
                  uint32_t* flags, int argument) {
    return VlmZymoProcessHtmlForm(ecb, HSE_REQ_SEND_AS_FORM, searchFlag, path.c_str(), table, out, flags, argument);
}

// Runs the first matching form-tag pair or handler; true when one ran (its output in the tag file).
bool LookUpTag(IsapiECB* ecb, const std::string& name, const ZymoTagRow* userTable, uint32_t* flags, int argument) {
    HTTPRequest* request = ecb->ConnID;
    for (ZymoFormTag* pair = request->FormTagList; pair != nullptr; pair = pair->Next) {
        if (!RowMatches(pair->Name, name)) continue;
        if (CreateTagFile(request) != 0) break;
        StreamWriteText(request->TagFileStream, pair->Value, std::strlen(pair->Value));
        // Must be closed before the caller renders it: CreateTagFile refuses while a tag file is
        // open, so tags inside this output could not run, and buffered text might not have reached
        // the file.
        CloseTagFile(request);
        *flags |= kRenderedByHandler;
        return true;
    }
    const ZymoTagRow* tables[] = {userTable, BuiltInTagTable};
    for (const ZymoTagRow* table : tables) {
        for (const ZymoTagRow* row = table; row != nullptr && row->Name != nullptr && row->Name[0] != '\0'; ++row) {
            if (!RowMatches(row->Name, name) || row->Handler == nullptr) continue;
            if (CreateTagFile(request) != 0) break;  // a tag file is open: try the next table
            if (VlmZymoDebugCategoryOn(kCategoryTags)) {
                VlmZymoDebugPrint("ParseHtmlForm[%d]: tag '%s' row '%s'\n", ConnectionNumber(request), name.c_str(),
                                  row->Name);
            }
            *flags |= static_cast<uint32_t>(row->Handler(ecb, WriteTagOutput, argument));
            CloseTagFile(request);
            return true;
        }
    }
    return false;
}

// A tag without "=" clears the value, so that a handler does not see the one left by an earlier
// tag.
void SetCurrentTagValue(HTTPRequest* request, const TagParts& parts) {
    RequestSetText(request, &request->CurrentTagValue, parts.hasValue ? parts.value.c_str() : nullptr, ZYMO_HERE);
}

std::string RequestText(const char* text) { return text != nullptr ? text : ""; }

// The relative part of path under folder (case-blind), or nothing.
bool RelativeTo(const std::string& path, const std::string& folder, std::string* relative) {
    if (folder.empty() || path.size() < folder.size() ||
        strncasecmp(path.c_str(), folder.c_str(), folder.size()) != 0) {
        return false;
    }
    *relative = path.substr(folder.size());
    return true;
}

// Copies byte by byte through the stream layer, so the source may be evicted and reopened midway
// and the copied bytes count against the page's limit. Tags in the file are not looked at. If the
// file cannot be opened, nothing is written.
void CopyFileInto(HTTPRequest* request, const std::string& path, ZymoFileStream* out) {
    ZymoFileStream* in = OpenFileStream(request, path.c_str(), "rb");
    if (in == nullptr) return;
    std::string chunk;
    for (int c = StreamGetChar(in); c != EOF; c = StreamGetChar(in)) {
        chunk += static_cast<char>(c);
        if (chunk.size() >= kStreamBufferSize) {
            WriteText(out, chunk);
            chunk.clear();
        }
    }
    WriteText(out, chunk);
    CloseFileStream(in);
}

int RenderDepth(const HTTPRequest* request) {
    int depth = 0;
    for (const ZymoFileName* e = request->RenderStack; e != nullptr; e = e->Next) ++depth;
    return depth;
}

// The form search on the path's own buffers; its frame lives only while it runs, not under every
// nested rendering.
__attribute__((noinline)) void SearchForm(IsapiECB* ecb, std::string* path, std::string* relative,
                                          std::string* urlBase) {
    // A path that does not fit the buffers is left as it came, with the relative part and URL base
    // unchanged too, instead of being cut to the name of some other file.
    if (path->size() >= kEnginePathSize) return;
    char searched[kEnginePathSize];
    char part[kEnginePathSize] = "";
    char base[kEnginePathSize] = "/";
    int htmPosition = -1;
    int cached = 0;
    std::snprintf(searched, sizeof searched, "%s", path->c_str());
    VlmZymoSearchHtmlForm(ecb, nullptr, searched, part, base, &htmPosition, &cached, nullptr, 0);
    *path = searched;
    *relative = part;
    *urlBase = base;
}

}  // namespace

// ---- folders --------------------------------------------------------------------------------

std::string ConfigurationBase(const HTTPRequest* request) {
    if (request != nullptr && request->Server != nullptr && request->Server->StartRecord != nullptr &&
        request->Server->StartRecord->WBEMDirectory[0] != '\0') {
        return request->Server->StartRecord->WBEMDirectory;
    }
    return kDefaultWbemDirectory;
}

// With UserId 0x12 and port 80 the tail is "/cache/USER0012/PORT0050". Only the low 16 bits of
// each number are used, and a missing request or server gives zeros. The result has no final
// slash; callers add their own.
std::string GetUserPortDirectory(const HTTPRequest* request) {
    char tail[64];
    uint32_t port = request != nullptr && request->Server != nullptr ? (request->Server->Port & 0xFFFF) : 0;
    std::snprintf(tail, sizeof tail, "/cache/USER%04X/PORT%04X", request != nullptr ? request->UserId & 0xFFFF : 0,
                  port);
    return ConfigurationBase(request) + tail;
}

std::string BuildUserPortDirectory(HTTPRequest* request) {
    // The final slash matters: VlmZymoBuildDirectory makes only the part before the last
    // separator, so without it the PORT folder itself would not be made.
    std::string folder = GetUserPortDirectory(request) + "/";
    VlmZymoBuildDirectory(folder.c_str());
    return folder;
}

// Tag files go here. An extension with the base "/abc" gets the subfolder ".../PORT0050/abc/",
// while the base "/" adds nothing, which avoids a doubled slash.
std::string BuildUserCacheDirectory(HTTPRequest* request) {
    std::string folder = GetUserPortDirectory(request);
    std::string base = ExtensionUrlBase(request);
    if (base.size() > 1) folder += base;
    folder += "/";
    VlmZymoBuildDirectory(folder.c_str());
    return folder;
}

// Takes no lock itself; VlmZymoBuildDirectory is the entry that holds the shared files' section
// around it. Returns 0 or an errno value. What follows the last separator is taken as a file name
// and not made, so a path without a separator has nothing to do.
int VlmZymoUnsafeBuildDirectoryEx(const char* path, int trace) {
    if (path == nullptr) return EINVAL;
    std::string text(path);
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    // Only the directory part: everything up to the last separator.
    size_t last = text.rfind('/');
    if (last == std::string::npos) return 0;
    std::string directory = text.substr(0, last);
    size_t at = 0;
    while (at != std::string::npos) {
        size_t next = directory.find('/', at + 1);
        std::string component = directory.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        if (component == "..") return EINVAL;
        at = next;
    }
    int result = 0;
    // For "/a/b/c.htm" the steps are "/a" and then "/a/b". A failed step does not end the loop,
    // and the value returned is that of the last step, so it tells whether the innermost folder is
    // there.
    for (size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
        std::string step = slash == std::string::npos ? directory : directory.substr(0, slash);
        if (!step.empty()) {
            struct stat status;
            if (::stat(step.c_str(), &status) == 0) {
                if (trace != 0) VlmZymoDebugPrint("%s: _chdir '%s'\n", "VlmZymoUnsafeBuildDirectoryEx", step.c_str());
                result = S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
            } else if (OSMakePrivateDirectory(step.c_str()) == 0) {
                // Folders the engine makes hold cached pages and tag files of one user: private.
                if (trace != 0) VlmZymoDebugPrint("%s: _mkdir '%s'\n", "VlmZymoUnsafeBuildDirectoryEx", step.c_str());
                result = 0;
            } else {
                result = errno != 0 ? errno : 1;
            }
        }
        if (slash == std::string::npos) break;
    }
    return result;
}

int VlmZymoBuildDirectory(const char* path) {
    CriticalSectionGuard guard(kCsSharedFiles, ZYMO_HERE);
    return VlmZymoUnsafeBuildDirectoryEx(path, VlmZymoDebugCategoryOn(0x4) != 0);
}

// Cuts the text in place and ignores case: "page.HTM" with ".htm" becomes "page" and gives 1.
// Without a match, or with a null argument, the text stays as it is and the result is 0.
int StripSuffix(char* text, const char* suffix) {
    if (text == nullptr || suffix == nullptr) return 0;
    size_t n = std::strlen(text);
    size_t m = std::strlen(suffix);
    if (m > n || strcasecmp(text + n - m, suffix) != 0) return 0;
    text[n - m] = '\0';
    return 1;
}

// Returns the entry only if its recorded port is the one this server runs on. A null result with
// registered set to 1 means that the extension is known but recorded under another port, which is
// then in *port; with registered at 0 no entry has that base.
ZYMOIsapiReference* VlmZymoIsLocalExtension(HTTPRequest* request, const char* urlBase, uint32_t* port,
                                            int* registered) {
    if (registered != nullptr) *registered = 0;
    if (request == nullptr || request->Server == nullptr || urlBase == nullptr) return nullptr;
    WorkingSet* server = request->Server;
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    for (ZYMOIsapiReference* e = server->Extensions; e != nullptr; e = e->Next) {
        if (strcasecmp(e->Name, urlBase) != 0) continue;
        if (registered != nullptr) *registered = 1;
        uint32_t recorded = static_cast<uint32_t>(std::strtoul(e->HostInetPort, nullptr, 10));
        if (port != nullptr) *port = recorded;
        // A port mismatch does not end the search, because a later entry of the same name may
        // carry this server's port.
        if (recorded == CurrentPort(server)) {
            if (VlmZymoDebugCategoryOn(kCategoryEngine)) {
                VlmZymoDebugPrint("VlmZymoIsLocalExtension[%d]: '%s' local\n", ConnectionNumber(request), urlBase);
            }
            return e;
        }
    }
    return nullptr;
}

std::string FormatIPRangeList(const IPRangeSet* set) {
    std::string text;
    for (const IPRangeEntry* r = set != nullptr ? set->First : nullptr; r != nullptr; r = r->Next) {
        char range[40];
        int n = std::snprintf(range, sizeof range, "%d.%d.%d.%d", r->Low[0], r->Low[1], r->Low[2], r->Low[3]);
        if (std::memcmp(r->Low, r->High, 4) != 0) {
            std::snprintf(range + n, sizeof range - static_cast<size_t>(n), "-%d.%d.%d.%d", r->High[0], r->High[1],
                          r->High[2], r->High[3]);
        }
        if (!text.empty()) text += ";";
        text += range;
    }
    return text;
}

void BeginListWalk(HTTPRequest* request) {
    if (request == nullptr || request->Server == nullptr || VlmZymoCheckMemory(request, ZYMO_HERE) == 0) return;
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    // A count rather than a flag, so walks by several requests can overlap. Each BeginListWalk
    // needs its EndListWalk, or the count stays above zero.
    ++request->Server->Blocking;
}

void EndListWalk(HTTPRequest* request) {
    if (request == nullptr || request->Server == nullptr || VlmZymoCheckMemory(request, ZYMO_HERE) == 0) return;
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    // The test keeps an EndListWalk without its beginning from taking the count below zero.
    if (request->Server->Blocking > 0) --request->Server->Blocking;
}

// ---- streams --------------------------------------------------------------------------------

ZymoFileStream* OpenFileStream(HTTPRequest* request, const char* path, const char* mode) {
    if (request == nullptr || path == nullptr || std::strlen(path) >= kEnginePathSize) return nullptr;
    // File, Next, Offset, Position and the other fields not set below are later read as null or
    // zero, so this relies on RequestAlloc handing out cleared memory.
    auto* stream = static_cast<ZymoFileStream*>(RequestAlloc(request, sizeof(ZymoFileStream), ZYMO_HERE));
    if (stream == nullptr) return nullptr;
    std::snprintf(stream->Path, sizeof stream->Path, "%s", path);
    std::snprintf(stream->Mode, sizeof stream->Mode, "%s", mode);
    stream->Owner = request;
    stream->Pushback = -1;
    if (mode[0] == 'r') {
        stream->Buffer = static_cast<unsigned char*>(RequestAlloc(request, kStreamBufferSize, ZYMO_HERE));
        stream->BufferSize = kStreamBufferSize;
        if (stream->Buffer == nullptr) {
            RequestFree(stream, ZYMO_HERE);
            return nullptr;
        }
    }
    EngineSection section;
    // The file is opened before the stream joins the list, so a failed open has nothing to unlink
    // and can simply free the memory. The stream has no open file yet and so cannot be picked by
    // its own eviction.
    if (!OpenStreamFile(stream)) {
        RequestFree(stream->Buffer, ZYMO_HERE);
        RequestFree(stream, ZYMO_HERE);
        return nullptr;
    }
    // Numbers grow in the order of opening and new streams go to the tail, so the list runs from
    // oldest to newest. EvictOneStream compares these numbers to find the oldest.
    stream->Sequence = ++gProcessStreamSequence;
    ZymoFileStream** tail = StreamList(request);
    while (*tail != nullptr) tail = &(*tail)->Next;
    *tail = stream;
    return stream;
}

// Returns 0 when the stream has an open file, whether it was still open or has just been reopened,
// and 1 on failure or for a null stream.
int ReopenFileStream(ZymoFileStream* stream) {
    EngineSection section;
    return stream != nullptr && (stream->File != nullptr || OpenStreamFile(stream)) ? 0 : 1;
}

void CloseFileStream(ZymoFileStream* stream) {
    if (stream == nullptr) return;
    {
        EngineSection section;
        // Unlinking and closing happen under one hold of the section, so no eviction can meet a
        // stream that is half closed. The memory is freed only afterwards, when no list walk can
        // reach it any more.
        for (ZymoFileStream** p = StreamList(stream->Owner); *p != nullptr; p = &(*p)->Next) {
            if (*p == stream) {
                *p = stream->Next;
                break;
            }
        }
        if (stream->File != nullptr) std::fclose(stream->File);
        stream->File = nullptr;
    }
    RequestFree(stream->Buffer, ZYMO_HERE);
    RequestFree(stream, ZYMO_HERE);
}

void CloseRequestStreams(HTTPRequest* request) {
    // Collected first and closed afterwards, because CloseFileStream unlinks and frees the very
    // nodes this walk steps through, and it takes the engine's section itself.
    std::vector<ZymoFileStream*> owned;
    {
        EngineSection section;
        for (ZymoFileStream* s = *StreamList(request); s != nullptr; s = s->Next) {
            if (s->Owner == request) owned.push_back(s);
        }
    }
    for (ZymoFileStream* s : owned) CloseFileStream(s);
    // An open tag file belongs to the request and was closed by the loop above, so the pointer
    // would otherwise refer to freed memory.
    request->TagFileStream = nullptr;
}

int StreamGetChar(ZymoFileStream* stream) {
    if (stream == nullptr) return EOF;
    EngineSection section;
    return GetCharLocked(stream);
}

void StreamUngetChar(ZymoFileStream* stream, int c) {
    if (stream == nullptr || c == EOF) return;
    EngineSection section;
    // There is room for one byte. A second call before the next read replaces the first byte.
    stream->Pushback = c;
}

int StreamWriteText(ZymoFileStream* stream, const char* text, size_t length) {
    if (stream == nullptr || text == nullptr) return -1;
    EngineSection section;
    return WriteLocked(stream, text, length);
}

int WriteTagOutput(IsapiECB* ecb, const char* format, ...) {
    if (ecb == nullptr || ecb->ConnID == nullptr || ecb->ConnID->TagFileStream == nullptr || format == nullptr) {
        return -1;
    }
    va_list values;
    va_start(values, format);
    // The first vsnprintf only measures and uses up its argument list, so it gets a copy and the
    // original remains for the real formatting.
    va_list copy;
    va_copy(copy, values);
    int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(needed > 0 ? static_cast<size_t>(needed) : 0, '\0');
    // The size includes one more byte for the terminator, which falls on the string's own final
    // zero, so the text itself is not cut.
    if (needed > 0) std::vsnprintf(text.data(), text.size() + 1, format, values);
    va_end(values);
    return StreamWriteText(ecb->ConnID->TagFileStream, text.data(), text.size());
}

// Splits "Hi  <!.NAME>" and a line end into "Hi", two blanks, "<!.NAME>" and one token for each
// control byte. The tokens joined together give the file back unchanged. A result of 0 means the
// end of the file; callers must use the length, since a zero byte is a token as well.
size_t ReadHtmlToken(ZymoFileStream* stream, char* buffer, size_t size) {
    size_t limit = size - 1;
    size_t n = 0;
    EngineSection section;
    int first = GetCharLocked(stream);
    if (first == EOF) {
        buffer[0] = '\0';
        return 0;
    }
    buffer[n++] = static_cast<char>(first);
    auto isControl = [](int c) { return c < 0x20 || c == 0x7F; };
    // A backslash or a control byte is a token of its own, so "\r\n" arrives as two tokens and no
    // text token runs across a line end.
    if (first == '\\' || isControl(first)) {
        buffer[n] = '\0';
        return n;
    }
    for (;;) {
        // A longer run is cut here without pushing anything back; the rest follows as the next
        // token. A tag cut this way is no longer recognised as one.
        if (n >= limit) break;
        int c = GetCharLocked(stream);
        if (c == EOF) break;
        bool stop;
        if (first == ' ') {
            stop = c != ' ';
        } else if (first == '<') {
            if (c == '>') {
                buffer[n++] = static_cast<char>(c);
                break;
            }
            // A new "<" ends an unfinished one, so in "< b <!.X>" the first token is "< b " and
            // the tag after it is still found. A line end does the same, so a tag must stand on
            // one line.
            stop = c == '\r' || c == '\n' || c == '<';
        } else {
            stop = c == ' ' || c == '<' || c == '\\' || isControl(c);
        }
        if (stop) {
            // Set directly rather than through StreamUngetChar, since this method already holds
            // the engine's section.
            stream->Pushback = c;
            break;
        }
        buffer[n++] = static_cast<char>(c);
    }
    buffer[n] = '\0';
    return n;
}

// ---- file lists and tag files ----------------------------------------------------------------

int VlmZymoPushFileName(HTTPRequest* request, ZymoFileName** list, const char* path, int pushMissing) {
    if (request == nullptr || list == nullptr || path == nullptr || std::strlen(path) >= kEnginePathSize) return 0;
    std::string normal(path);
    for (char& c : normal) {
        if (c == '\\') c = '/';
    }
    for (ZymoFileName* e = *list; e != nullptr; e = e->Next) {
        if (strcasecmp(e->Path, normal.c_str()) == 0) return 0;
    }
    struct stat status;
    int statResult = OSStat(normal.c_str(), &status);
    if (statResult != 0 && pushMissing == 0) return 0;
    auto* entry = static_cast<ZymoFileName*>(RequestAlloc(request, sizeof(ZymoFileName), ZYMO_HERE));
    if (entry == nullptr) return 0;
    std::snprintf(entry->Path, sizeof entry->Path, "%s", normal.c_str());
    size_t slash = normal.rfind('/');
    // "/a/b/page.htm" is stored as the folder "/a/b/", the name "page" and the extension ".htm".
    // The dot is looked for in the file part only, so a dot in a folder's name does not count.
    std::string directory = slash == std::string::npos ? "" : normal.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? normal : normal.substr(slash + 1);
    size_t dot = file.rfind('.');
    std::snprintf(entry->Directory, sizeof entry->Directory, "%s", directory.c_str());
    std::snprintf(entry->Name, sizeof entry->Name, "%s", file.substr(0, dot).c_str());
    std::snprintf(entry->Extension, sizeof entry->Extension, "%s",
                  dot == std::string::npos ? "" : file.substr(dot).c_str());
    if (statResult == 0) entry->Status = status;
    entry->StatResult = statResult;
    entry->Next = *list;
    *list = entry;
    return statResult == 0 ? 1 : -1;
}

// Takes off the newest entry, so pushes and pops have to nest. An empty list is left alone.
void VlmZymoPopFileName(HTTPRequest* request, ZymoFileName** list) {
    (void)request;
    if (list == nullptr || *list == nullptr) return;
    ZymoFileName* top = *list;
    *list = top->Next;
    RequestFree(top, ZYMO_HERE);
}

namespace {

// The file one request renders a page into: the page's own name with a unique part before its
// extension ("vlmlogin.htm" becomes "vlmlogin.0A1B2C3D.htm"), so it is sent as the same kind.
std::string PageFileOfRequest(const std::string& page) {
    size_t slash = page.rfind('/');
    size_t dot = page.rfind('.');
    // A last dot that lies before the last slash belongs to a folder. "/a.b/page" therefore has no
    // extension and becomes "/a.b/page.0A1B2C3D".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = page.size();
    for (;;) {
        char unique[16];
        MakeUniqueName(unique);
        std::string path = page.substr(0, dot) + "." + unique + page.substr(dot);
        if (!FileExists(path)) return path;
    }
}

}  // namespace

// Returns 0 when a new tag file is open for writing, and 1 when one is already open or the file
// cannot be made. A request has one open tag file at a time, so a handler's output cannot mix with
// another's.
int CreateTagFile(HTTPRequest* request) {
    if (request->TagFileStream != nullptr) return 1;
    std::string folder = BuildUserCacheDirectory(request);
    std::string path;
    for (;;) {
        char unique[16];
        MakeUniqueName(unique);
        path = folder + unique + ".frm";
        if (!FileExists(path)) break;
    }
    RequestSetText(request, &request->TagFileName, path.c_str(), ZYMO_HERE);
    // Pushed with pushMissing set because the file does not exist until the next statement opens
    // it.
    VlmZymoPushFileName(request, &request->TempFileList, path.c_str(), 1);
    request->TagFileStream = OpenFileStream(request, path.c_str(), "wb");
    if (VlmZymoDebugCategoryOn(0x4002000)) {
        VlmZymoDebugPrint("CreateTagFile[%d]: '%s'\n", ConnectionNumber(request), path.c_str());
    }
    return request->TagFileStream != nullptr ? 0 : 1;
}

// Leaves TagFileName in place, since the callers read it after closing to render what was written.
void CloseTagFile(HTTPRequest* request) {
    if (request->TagFileStream == nullptr) return;
    if (VlmZymoDebugCategoryOn(0x4002000)) {
        VlmZymoDebugPrint("CloseTagFile[%d]: '%s'\n", ConnectionNumber(request), request->TagFileName);
    }
    CloseFileStream(request->TagFileStream);
    request->TagFileStream = nullptr;
}

// ---- parameters and form tags -----------------------------------------------------------------

char* UrlDecodeInPlace(char* text, const char* characterSet) {
    if (text == nullptr || *text == '\0') return nullptr;
    bool plusIsBlank = characterSet != nullptr && std::strchr(characterSet, '+') != nullptr;
    char* out = text;
    for (char* in = text; *in != '\0'; ++in) {
        // Tested from left to right, so a "%" at the very end stops at the terminator and in[2] is
        // not read beyond it.
        if (*in == '%' && std::isxdigit(static_cast<unsigned char>(in[1])) &&
            std::isxdigit(static_cast<unsigned char>(in[2]))) {
            char hex[3] = {in[1], in[2], '\0'};
            *out++ = static_cast<char>(std::strtol(hex, nullptr, 16));
            in += 2;
        } else if (*in == '+' && plusIsBlank) {
            *out++ = ' ';
        } else {
            *out++ = *in;
        }
    }
    *out = '\0';
    return text;
}

namespace {

// The request's query text (GET) or body (POST) as received, or null for other methods.
const char* MethodData(IsapiECB* ecb) {
    if (ecb == nullptr || ecb->ConnID == nullptr) return nullptr;
    const HTTPRequest* request = ecb->ConnID;
    if (request->Method != kMethodGet && request->Method != kMethodMGet && request->Method != kMethodPost &&
        request->Method != kMethodMPost) {
        return nullptr;
    }
    return request->Request;
}

// The bytes decoded once ("+" as a blank).
std::string Decoded(std::string_view raw) {
    std::string text(raw);
    if (UrlDecodeInPlace(text.data(), "+") == nullptr) return std::string();
    // Copied up to the first zero byte to drop the leftover tail: "a%20b" is decoded to "a b"
    // inside a string that still has its 5 characters.
    return std::string(text.c_str());
}

}  // namespace

// The received text stays as it came: each call decodes a copy of it, so that nothing is
// decoded twice.
char* GetDecodedMethodData(IsapiECB* ecb, const char* characterSet) {
    const char* raw = MethodData(ecb);
    if (raw == nullptr || *raw == '\0') return nullptr;
    // The copy comes from the request's memory and is the caller's to change; the received text
    // remains ready for the next lookup.
    char* copy = RequestDup(ecb->ConnID, raw, ZYMO_HERE);
    return UrlDecodeInPlace(copy, characterSet);
}

char* GetDecodedParameters(IsapiECB* ecb) { return GetDecodedMethodData(ecb, "+"); }

// The text is split at "&" first; each piece's name and value are then decoded once, so an
// encoded "&" or "=" stays inside its value.
const char* LookupParameter(IsapiECB* ecb, const char* key) {
    const char* raw = MethodData(ecb);
    if (raw == nullptr || *raw == '\0' || key == nullptr) return nullptr;
    std::string_view wanted(key);
    // Callers may ask for "NAME" or for "NAME="; both look for the same parameter.
    if (!wanted.empty() && wanted.back() == '=') wanted.remove_suffix(1);
    std::string_view text(raw);
    std::optional<std::string> found;
    // Runs through all pieces without stopping at a hit, so the last one wins: "A=1&B=x%26y&A=2"
    // gives "2" for A and "x&y" for B. The test with "<=" lets a text that ends in "&" finish with
    // one empty piece, which is skipped for lack of "=".
    for (size_t start = 0; start <= text.size();) {
        size_t amp = text.find('&', start);
        std::string_view piece =
            text.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        piece = piece.substr(0, piece.find_first_of("\r\n"));
        size_t equals = piece.find('=');
        if (equals != std::string_view::npos) {
            std::string name = Decoded(piece.substr(0, equals));
            // The lengths are compared first, so a name that merely begins with the key does not
            // match.
            if (name.size() == wanted.size() && strncasecmp(name.c_str(), wanted.data(), wanted.size()) == 0)
                found = Decoded(piece.substr(equals + 1));
        }
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    // Null means that the parameter did not come. "NAME=" counts as found, with an empty text, and
    // in ParseHtmlForm that keeps a tag's default from showing.
    if (!found) return nullptr;
    if (VlmZymoDebugCategoryOn(1)) {
        VlmZymoDebugPrint("LookupParameter[%d]: '%s' found\n", ConnectionNumber(ecb->ConnID), key);
    }
    return RequestDup(ecb->ConnID, found->c_str(), ZYMO_HERE);
}

void SetFormTag(HTTPRequest* request, ZymoFormTag** list, const char* name, const char* value) {
    if (request == nullptr || list == nullptr || name == nullptr) return;
    for (ZymoFormTag* t = *list; t != nullptr; t = t->Next) {
        // The first value set for a name stays; later calls with the same name change nothing.
        if (strcasecmp(t->Name, name) == 0) return;
    }
    auto* tag = static_cast<ZymoFormTag*>(RequestAlloc(request, sizeof(ZymoFormTag), ZYMO_HERE));
    if (tag == nullptr) return;
    tag->Name = RequestDup(request, name, ZYMO_HERE);
    // A null value is stored as an empty text because LookUpTag takes the length of Value without
    // testing it.
    tag->Value = RequestDup(request, value != nullptr ? value : "", ZYMO_HERE);
    tag->Next = *list;
    *list = tag;
}

// ---- rendering ----------------------------------------------------------------------------------

int ParseHtmlForm(IsapiECB* ecb, const char* formPath, const ZymoTagRow* userTable, ZymoFileStream* output,
                  uint32_t* renderFlags, int handlerArgument) {
    HTTPRequest* request = ecb->ConnID;
    ZymoFileStream* in = OpenFileStream(request, formPath, "rb");
    if (in == nullptr) return 0;
    if (VlmZymoDebugCategoryOn(kCategoryEngine)) {
        VlmZymoDebugPrint("ParseHtmlForm[%d]: '%s'\n", ConnectionNumber(request), formPath);
    }
    int result = 0;
    // While this is set, a translation has replaced the form's own text, and everything up to the
    // matching closing tag is read and dropped. The state is local to this form and does not reach
    // into nested ones.
    bool skipping = false;
    std::string skipName;
    // Kept on the heap because this method recurses through RenderInPlace, and each nested form
    // needs a token buffer of its own.
    std::vector<char> token(kTokenSize);
    for (;;) {
        size_t length = ReadHtmlToken(in, token.data(), token.size());
        if (length == 0) break;
        const char* text = token.data();
        if (!IsTagToken(text, length)) {
            if (!skipping) StreamWriteText(output, text, length);
            continue;
        }
        char kind = text[2];
        // Skipped tags, closing tags and "^" tags are not counted, since they run no handler and
        // render no further form. On false the loop is left, but the input stream is still closed
        // below.
        if (!skipping && kind != '^' && kind != '/' && !MayExpandTag(request, output, formPath)) break;
        TagParts parts = SplitTag(text, length);
        switch (kind) {
            case '.': {
                if (skipping) break;
                // Set before any lookup, so that the handler finds the text after "=" of its own
                // tag.
                SetCurrentTagValue(request, parts);
                std::string base;
                std::string name;
                SplitQualifiedName(parts.name, &base, &name);
                bool ran = false;
                if (!base.empty()) ran = RunQualifiedTag(ecb, base.c_str(), name.c_str(), renderFlags, handlerArgument);
                // An extension's tag that RunQualifiedTag did not run is looked up again here
                // under its bare name, without the base.
                if (!ran) ran = LookUpTag(ecb, name, userTable, renderFlags, handlerArgument);
                if (ran) {
                    // The tag file is itself rendered as a form, so tags written by a handler are
                    // expanded too. Its path is complete already, so no search is needed.
                    result = RenderInPlace(ecb, RequestText(request->TagFileName), 0, userTable, output, renderFlags,
                                           handlerArgument);
                }
                break;
            }
            case '#': {
                if (skipping) break;
                std::string include = ExtensionDirectory(request) + "/" + parts.name;
                // Search flag 1 sends the include through SearchForm, so the file rendered may be
                // another one than the path put together here.
                result = RenderInPlace(ecb, include, 1, userTable, output, renderFlags, handlerArgument);
                break;
            }
            case '^': {
                // For "<!^USER=guest>" the request's USER is shown if it came, else "guest". The
                // text goes straight into the page and is not read again as a form.
                if (skipping || parts.body.size() > kTagTextLimit) break;
                std::string key = parts.name + "=";
                const char* value = LookupParameter(ecb, key.c_str());
                if (value != nullptr) {
                    // A request value is shown as text: it can form neither markup nor a tag.
                    WriteText(output, HtmlEscaped(value));
                } else if (parts.hasValue) {
                    WriteText(output, parts.value);
                }
                break;
            }
            case '=': {
                if (skipping) break;
                if (request->Language == nullptr || parts.body.size() > kTagTextLimit) break;
                std::string base;
                std::string name;
                SplitQualifiedName(parts.name, &base, &name);
                std::string directory = ExtensionDirectory(request);
                if (!base.empty()) {
                    // A named extension's texts lie in its own directory. One that another agent serves is
                    // asked through the proxy; without its answer the default text shows.
                    ZYMOIsapiReference* named = VlmZymoIsLocalExtension(request, base.c_str(), nullptr, nullptr);
                    // Leaving here keeps skipping off, so the text between the opening and the
                    // closing tag is shown as it stands in the form.
                    if (named == nullptr) break;
                    directory = named->UrlBase;
                }
                if (CreateTagFile(request) != 0) break;
                bool found = LookUpTranslation(ecb, WriteTagOutput, directory.c_str(), formPath,
                                               base.empty() ? nullptr : base.c_str(), parts.body.c_str()) != 0;
                CloseTagFile(request);
                if (found) {
                    result = RenderInPlace(ecb, RequestText(request->TagFileName), 0, userTable, output, renderFlags,
                                           handlerArgument);
                    // In "<!=HELLO>Hello<!/HELLO>" the translation has just been written, so
                    // "Hello" is dropped up to the closing tag. If that tag is absent, the rest of
                    // this form is dropped as well.
                    skipping = true;
                    skipName = parts.name;
                }
                break;
            }
            case '/':
                // The whole body must equal the opening tag's name, base included:
                // "<!=/BASE/HELLO>" is closed by "<!//BASE/HELLO>". Other closing tags neither end
                // the skipping nor appear in the page.
                if (skipping && strcasecmp(parts.body.c_str(), skipName.c_str()) == 0) skipping = false;
                break;
            default: {
                if (skipping) break;
                // Unlike the kinds above, the tag itself stays in the page and a handler's output
                // follows it. Ordinary markup such as "<!DOCTYPE html>" comes this way and so
                // passes through.
                StreamWriteText(output, text, length);
                // There is no kind character here, so the name starts right after "<!": "<!NAME>"
                // has 7 characters and gives the 4 of "NAME".
                std::string name(text + 2, length - 3);
                if (LookUpTag(ecb, name, userTable, renderFlags, handlerArgument)) {
                    result = RenderInPlace(ecb, RequestText(request->TagFileName), 0, userTable, output, renderFlags,
                                           handlerArgument);
                }
                break;
            }
        }
    }
    CloseFileStream(in);
    return result;
}

int VlmZymoProcessHtmlForm(IsapiECB* ecb, uint32_t code, int searchFlag, const char* path, const ZymoTagRow* userTable,
                           ZymoFileStream* output, uint32_t* renderFlags, int handlerArgument) {
    if (ecb == nullptr || ecb->ConnID == nullptr || path == nullptr) return 1;
    HTTPRequest* request = ecb->ConnID;
    uint32_t localFlags = 0;
    if (renderFlags == nullptr) renderFlags = &localFlags;
    // A call without an output stream makes a page file of its own; a call with one adds to the
    // page that is being written.
    bool top = output == nullptr;
    // The counters restart only when no form is being rendered. A top-level call made from inside
    // a running rendering goes on using the counts of the outer page.
    if (top && request->RenderStack == nullptr) {
        request->RenderedTags = 0;
        request->RenderedBytes = 0;
        request->RenderStopped = 0;
    }
    std::string requested(path);
    if (top) VlmZymoPushFileName(request, &request->FormFileList, requested.c_str(), 1);
    for (char& c : requested) {
        if (c == '\\') c = '/';
    }
    if (VlmZymoDebugCategoryOn(kCategoryEngine)) {
        VlmZymoDebugPrint("VlmZymoProcessHtmlForm[%d]: %u '%s'\n", ConnectionNumber(request), code, requested.c_str());
    }

    std::string chosen = requested;
    std::string relative;
    std::string urlBase = "/";
    if (searchFlag != 0) {
        SearchForm(ecb, &chosen, &relative, &urlBase);
    } else {
        std::string folder = GetUserPortDirectory(request);
        // A page in the user's cache folder is rendered from the form beside it:
        // ".../PORT0050/abc/page.htm" gives the relative part "/abc/page.htm" and the form
        // ".../PORT0050/abc/page.frm". Other paths are used as they are.
        if (RelativeTo(requested, folder, &relative)) {
            // The URL base is part of the relative text inside the cache folder.
            if (EndsWithCaseBlind(relative, ".htm")) {
                chosen = folder + relative.substr(0, relative.size() - 4) + ".frm";
            }
        } else {
            relative = requested;
        }
    }
    // Names the file to send if it goes out as it stands; a rendered page replaces it further down
    // with its own output file.
    if (top) RequestSetText(request, &request->FilePath, chosen.c_str(), ZYMO_HERE);
    bool render = code == HSE_REQ_SEND_AS_FORM ||
                  (code == HSE_REQ_SEND_GENERIC_FORM && requested.find(".htm") != std::string::npos &&
                   chosen.find(".frm") != std::string::npos);
    // Only regular files of the served folders go into a page, never through a link that leaves
    // them. A top-level file that is sent as it stands is checked once, when it is sent.
    if (!top || render) {
        ServedPlace place = ServedPlaceOf(request, chosen);
        // A nested file must lie inside the served folders and be a regular file, while a
        // top-level form is refused here only when its path escapes them.
        if (place == ServedPlace::kEscapes || (!top && (place != ServedPlace::kInside || !FileExists(chosen)))) {
            if (!top) WriteEngineError(output, chosen);
            return 1;
        }
    }
    if (!render) {
        if (!top) CopyFileInto(request, chosen, output);
        return 0;
    }
    // Depth is tested before the push, so nothing has to be taken off when it is exceeded. The
    // push gives 0 for a form that is already being rendered or does not exist, and both are
    // refused like a form nested too deep.
    bool pushed = RenderDepth(request) < kMaxRenderDepth &&
                  VlmZymoPushFileName(request, &request->RenderStack, chosen.c_str(), 0) == 1;
    if (!pushed) {
        if (!top) WriteEngineError(output, chosen);
        return 1;
    }

    std::string outputPath;
    std::string finalPath;
    if (top) {
        std::string folder = BuildUserPortDirectory(request);
        while (!folder.empty() && folder.back() == '/') folder.pop_back();
        // After a search the URL base is not in the relative part and is added here. With the base
        // "/abc" and the relative part "/page.frm" the page is ".../PORT0050/abc/page.htm", and
        // this request writes something like ".../abc/page.0A1B2C3D.htm".
        if (searchFlag != 0 && urlBase.size() > 1) folder += urlBase;
        if (relative.empty() || relative[0] != '/') folder += "/";
        finalPath = folder + relative;
        if (EndsWithCaseBlind(finalPath, ".frm")) finalPath = finalPath.substr(0, finalPath.size() - 4) + ".htm";
        if (!FileExists(finalPath)) VlmZymoBuildDirectory(finalPath.c_str());
        // Requests of one user render the same page side by side: each writes and sends a file
        // of its own, which only its own end removes.
        outputPath = PageFileOfRequest(finalPath);
        RequestSetText(request, &request->FilePath, outputPath.c_str(), ZYMO_HERE);
        // Recorded before the file is opened, hence with pushMissing set, so that the request's
        // list of temporary files names it even if the rendering fails later.
        VlmZymoPushFileName(request, &request->TempFileList, outputPath.c_str(), 1);
        output = OpenFileStream(request, outputPath.c_str(), "wb");
        if (output == nullptr) {
            // Each way out after the successful push has to take the form off again, or later
            // renderings in this request would refuse it as recursion.
            VlmZymoPopFileName(request, &request->RenderStack);
            return 1;
        }
    }
    ParseHtmlForm(ecb, chosen.c_str(), userTable, output, renderFlags, handlerArgument);
    if (top) {
        // Closed before the link below is made, so that buffered text is in the file when it
        // appears under its kept name.
        CloseFileStream(output);
        *renderFlags |= kRenderedByHandler;
        // With TargetFileDelete off the page is kept under its own name as well.
        if (request->Server != nullptr && (request->Server->StateFlags & kStateTargetFileDeleteOff) != 0) {
            ::unlink(finalPath.c_str());
            // A hard link keeps the page under its own name even after this request's file is
            // removed. EEXIST means that another request put its page there after the unlink
            // above; that one stays and nothing is reported.
            if (::link(outputPath.c_str(), finalPath.c_str()) != 0 && errno != EEXIST) {
                VlmZymoDebugPrint("VlmZymoProcessHtmlForm[%d]: page not kept as '%s' (%d)\n", ConnectionNumber(request),
                                  finalPath.c_str(), errno);
            }
        }
    }
    // Nested renderings have taken off their own entries by now, so the top of the stack is the
    // form pushed above.
    VlmZymoPopFileName(request, &request->RenderStack);
    return 0;
}
