// The server's built-in page tags: the last table the page engine searches, with the JavaScript
// data objects of the pages' scripts, single values, HTML fragments and the debug tags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/HttpRequest.h"

struct WorkingSet;

// 57 rows in their order (a tag matches the first row its name begins), then an empty row.
extern const ZymoTagRow BuiltInTagTable[];
inline constexpr size_t kBuiltInTagCount = 57;

// A text as a JavaScript literal in double quotes: '"', '\', CR and LF escaped, '<' as \x3c so
// that the text cannot end the script.
std::string JsQuoted(std::string_view text);
// Outside text in HTML: '&', '<', '>', '"', ''' and '\' as character references.
std::string HtmlText(std::string_view text);

// Held URLs (requests kept waiting for memory examination): at most kMaxHoldUrls, case-blind.
inline constexpr size_t kMaxHoldUrls = 32;
bool AddHoldUrl(WorkingSet* server, const char* url);
void RemoveHoldUrl(WorkingSet* server, const char* url);

// Whether the debug forms are installed ("debug.frm" or "debug.zip" in the home-page folder).
bool DebugFormsInstalled(const HTTPRequest* request);
// Whether the request's user has the "Debug" right of the "/" extension for reading and writing.
bool HasDebugRight(HTTPRequest* request);

// Writes a ring file (its first line the hexadecimal offset of the next write) from that offset
// round to it again, the partial first line skipped, '<' and '>' as "&lt;" and "&gt;".
void WriteRingFileText(IsapiECB* ecb, ZymoTagWriter writer, const char* path);
// The hex dump of the debug page: a heading, then 16 bytes a line, only of memory inside one
// block of the server's pools.
void DumpMemoryRange(IsapiECB* ecb, ZymoTagWriter writer, const void* address, int size);
// 16 bytes a line with the address of the line's first byte, the bytes in hex and as text.
void WriteMemoryHexLines(IsapiECB* ecb, ZymoTagWriter writer, const unsigned char* bytes, size_t count,
                         uintptr_t address);

// The tag rows of each group (defined in the group's file).
int ObjectIsapiECB(IsapiECB* ecb, ZymoTagWriter writer, int mode);
int ObjectHTTPRequest(IsapiECB* ecb, ZymoTagWriter writer, int mode);
int ObjectWorkingSet(IsapiECB* ecb, ZymoTagWriter writer, int mode);
int ObjectIsapiExtension(IsapiECB* ecb, ZymoTagWriter writer, int mode);
int ObjectDiscoveryData(IsapiECB* ecb, ZymoTagWriter writer, int mode);
int ObjectManagementServers(IsapiECB* ecb, ZymoTagWriter writer, int mode);
int ObjectConnectionData(IsapiECB* ecb, ZymoTagWriter writer, int mode);
int ObjectIsapiProperties(IsapiECB* ecb, ZymoTagWriter writer, int mode);
int ObjectZYMDProperties(IsapiECB* ecb, ZymoTagWriter writer, int mode);
int ObjectIsapiStatus(IsapiECB* ecb, ZymoTagWriter writer, int mode);
int ObjectIpAddresses(IsapiECB* ecb, ZymoTagWriter writer, int mode);
int VariablesProxyConfiguration(IsapiECB* ecb, ZymoTagWriter writer, int mode);
int ObjectNavigationTag(IsapiECB* ecb, ZymoTagWriter writer, int mode);

int LogFileInformation(IsapiECB* ecb, ZymoTagWriter writer, int mode);
int DebugFormAvailable(IsapiECB* ecb, ZymoTagWriter writer, int mode);
int DebugFileInformation(IsapiECB* ecb, ZymoTagWriter writer, int mode);
int DebugPoolInformation(IsapiECB* ecb, ZymoTagWriter writer, int mode);
int DebugMemoryHexDump(IsapiECB* ecb, ZymoTagWriter writer, int mode);
int DebugCategoriesForm(IsapiECB* ecb, ZymoTagWriter writer, int mode);
int DebugAppletConsole(IsapiECB* ecb, ZymoTagWriter writer, int mode);
int DebugActiveRequests(IsapiECB* ecb, ZymoTagWriter writer, int mode);
int DebugMemoryObject(IsapiECB* ecb, ZymoTagWriter writer, int mode);
int DebugSearchPaths(IsapiECB* ecb, ZymoTagWriter writer, int mode);
int DebugHoldRequests(IsapiECB* ecb, ZymoTagWriter writer, int mode);
int TableDisplayTags(IsapiECB* ecb, ZymoTagWriter writer, int mode);

// Result of the tags that show stamp 0 (configuration) or stamp 1 (extension list): 1 when the
// handler argument is lower than the stamp, else 0.
int StampResult(const HTTPRequest* request, int stamp, int argument);
