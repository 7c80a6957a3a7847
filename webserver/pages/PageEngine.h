// The page template engine: renders forms (HTML files with server-side tags) into pages in the
// user's cache folder, expanding tag handlers, form-tag pairs, request parameters, includes and
// translatable texts.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/HttpRequest.h"

inline constexpr size_t kStreamBufferSize = 8192;
inline constexpr size_t kTokenSize = 2048;    // a token holds at most kTokenSize - 1 bytes
inline constexpr size_t kTagTextLimit = 511;  // "^" and "=" tags longer than this are dropped
inline constexpr size_t kEnginePathSize = 260;
inline constexpr int kMaxRenderDepth = 32;  // nesting of rendered tag outputs and includes
// What one page may take: tags expanded and bytes written (page and tag files together).
inline constexpr uint32_t kMaxRenderedTags = 10000;
inline constexpr uint64_t kMaxRenderedBytes = 16u * 1024 * 1024;
inline constexpr const char* kRecursionComment = "<!-- Error; recursion or other error parsing %s -->";

// A buffered file of the engine. Streams of every request are chained in one list.
struct ZymoFileStream {
    ZymoFileStream* Next;
    HTTPRequest* Owner;
    char Path[kEnginePathSize];
    uint32_t Sequence;
    unsigned char* Buffer;  // read streams only
    uint32_t BufferSize;
    uint32_t Valid;
    uint32_t Position;
    char Mode[4];  // "rb", "wb", or "ab" after a write stream was evicted
    long Offset;   // file offset of the next read
    uint32_t WriteCount;
    FILE* File;     // null while evicted
    int OpenState;  // 0 fine, an errno value, or -1 at end of file
    int Pushback;   // byte pushed back, or -1
};

// An entry of a request's file lists (newest first).
struct ZymoFileName {
    ZymoFileName* Next;
    char Path[kEnginePathSize];
    char Directory[kEnginePathSize];
    char Name[kEnginePathSize];
    char Extension[kEnginePathSize];
    struct stat Status;
    int StatResult;
};

int VlmZymoProcessHtmlForm(IsapiECB* ecb, uint32_t code, int searchFlag, const char* path, const ZymoTagRow* userTable,
                           ZymoFileStream* output, uint32_t* renderFlags, int handlerArgument);
int ParseHtmlForm(IsapiECB* ecb, const char* formPath, const ZymoTagRow* userTable, ZymoFileStream* output,
                  uint32_t* renderFlags, int handlerArgument);

// Value of the last parameter "name=" of the decoded query string or body, or null.
const char* LookupParameter(IsapiECB* ecb, const char* key);
char* GetDecodedMethodData(IsapiECB* ecb, const char* characterSet);
char* GetDecodedParameters(IsapiECB* ecb);
char* UrlDecodeInPlace(char* text, const char* characterSet);
void SetFormTag(HTTPRequest* request, ZymoFormTag** list, const char* name, const char* value);

// 1 pushed (exists), -1 pushed (missing), 0 not pushed.
int VlmZymoPushFileName(HTTPRequest* request, ZymoFileName** list, const char* path, int pushMissing);
void VlmZymoPopFileName(HTTPRequest* request, ZymoFileName** list);

int CreateTagFile(HTTPRequest* request);
void CloseTagFile(HTTPRequest* request);

// The stream operations; each runs under the engine's critical section.
ZymoFileStream* OpenFileStream(HTTPRequest* request, const char* path, const char* mode);
int ReopenFileStream(ZymoFileStream* stream);
void CloseFileStream(ZymoFileStream* stream);
int StreamGetChar(ZymoFileStream* stream);
void StreamUngetChar(ZymoFileStream* stream, int c);
int StreamWriteText(ZymoFileStream* stream, const char* text, size_t length);
int WriteTagOutput(IsapiECB* ecb, const char* format, ...) __attribute__((format(printf, 2, 3)));
size_t ReadHtmlToken(ZymoFileStream* stream, char* buffer, size_t size);
// Closes every stream of the request (the request's end).
void CloseRequestStreams(HTTPRequest* request);

int VlmZymoUnsafeBuildDirectoryEx(const char* path, int trace);
int VlmZymoBuildDirectory(const char* path);  // the same under the shared-files section
int StripSuffix(char* text, const char* suffix);

// The extension of that URL base when it is registered and served on this server's port, else
// null; port receives its recorded port, registered 1 when the URL base is registered at all.
ZYMOIsapiReference* VlmZymoIsLocalExtension(HTTPRequest* request, const char* urlBase, uint32_t* port, int* registered);

// Writes each range of the set as its first address, "-" and the last one when it holds more
// than one address, the ranges joined by ";".
struct IPRangeSet;
std::string FormatIPRangeList(const IPRangeSet* set);
// The server's list-walk count around walks of its connection and request tables.
void BeginListWalk(HTTPRequest* request);
void EndListWalk(HTTPRequest* request);

// The user's cache folders: "<base>/cache/USER%04X/PORT%04X".
std::string BuildUserPortDirectory(HTTPRequest* request);      // with "/", created
std::string GetUserPortDirectory(const HTTPRequest* request);  // without "/", not created
std::string BuildUserCacheDirectory(HTTPRequest* request);     // plus the extension's URL base, "/", created
// The configuration base folder of the request's server.
std::string ConfigurationBase(const HTTPRequest* request);
