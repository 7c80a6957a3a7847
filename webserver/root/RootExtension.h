// The server's own "/" extension: its entry points and "/Proxy" commands, the login, logout and
// password-change forms, the option pages, the management-server registry, the status reports,
// uploads, exported tag tables and the checks every state-changing command passes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "client/Discovery.h"  // ManagementServerEntry
#include "config/ExtensionRegistry.h"
#include "core/HttpRequest.h"

struct WorkingSet;

inline constexpr uint32_t kRootVersionWord = 0x84050000;
inline constexpr uint32_t kRightsReadWrite = 0x80000003;
inline constexpr size_t kLoginQueryLimit = 259;
inline constexpr size_t kCertificateQueryLimit = 258;
inline constexpr size_t kTagQueryLimit = 511;

// ---- entry points (the request entry is VlmZymoGenericProxyServer, ExtensionRegistry.h)
void RootExtensionEntryPoints(ZYMOIsapiReference* reference);
int RootGetExtensionVersion(ZymoVersionInfo* version);
int RootTerminateExtension(uint32_t flags);

// Publishes a tag table under a URL base for "/Proxy/LookupTag" and qualified page tags; 1, or 0
// for an empty table.
int ZYMOExportHtmlTags(WorkingSet* server, const char* name, const ZymoTagRow* table);

// ---- checks of request text
// A state-changing request sent from another site: its Origin or Referer names another scheme,
// host or port than the request was sent to, or Sec-Fetch-Site says "cross-site". Requests with
// neither header, and those another agent of this machine forwarded, are not.
bool IsCrossSiteRequest(const HTTPRequest* request);
// Names and queries that may be written into a tag of a page the server renders.
bool IsSafeTagName(const std::string& name);
bool IsSafeTagQuery(const std::string& query);
// Text for a log line: control characters as "\xNN".
std::string LogSafe(const std::string& text);
// "Version=%d.%d.%d.%d" at the start of text; false when it is not there.
bool ReadVersionQuery(const char* text, uint32_t version[4]);

// ---- login, logout, password change
// Value of a form field of the query or body as received ("" when missing), in the request's pool.
const char* GetFormField(HTTPRequest* request, const char* name);
bool IsLoginRestricted(HTTPRequest* request, const char* userName);
// The redirect target of an accepted login ("/" plus the decoded, cleaned fields).
std::string LoginRedirectTarget(const char* redirectUrl, const char* redirectQuery);
int ProcessLoginForm(HTTPRequest* request);
int ProcessPasswordChangeForm(HTTPRequest* request);
int ProcessLogout(HTTPRequest* request);

// ---- option pages and the management-server registry

int SetObjectWorkingSet(IsapiECB* ecb, const char* query, std::string* pagePath);
// Whether a query holds an item that changes the server's options or its login requirement.
bool HoldsOptionItems(const char* query);
int VlmZymoAddManagementServer(WorkingSet* server, uint32_t adapter, const char* hostName, const uint8_t address[4],
                               uint32_t port, int update);
void ModifyManagementServer(WorkingSet* server, uint32_t adapter, const uint8_t address[4], uint32_t port,
                            const char* value);
// Replaces the "server=" item of a data text.
std::string ReplaceServerItem(const std::string& data, const char* state);

int ProcessCertificateCommand(IsapiECB* ecb, const char* query, std::string* pagePath);

// ---- senders and reports
int SendResponseForm(IsapiECB* ecb, const ZymoTagRow* table, const char* html);
int SendResponseMessage(IsapiECB* ecb, const ZymoTagRow* table, const char* message);
void SendExtensionSummary(IsapiECB* ecb);
void SendExtensionDetail(IsapiECB* ecb);
std::string ExtractRootUrl(const char* description);
std::string FormatExtensionState(WorkingSet* server, const ZYMOIsapiReference* extension);

// Copies the request's headers into a forwarded request's list, the cookie as a type 3 token.
void AddProxyRequestHeaders(ZymoHeaderEntry** forwarded, HTTPRequest* request);

// ---- uploads (server-support code 2014)
// Bytes of a posted body, in order; 0 at its end.
using ByteSource = std::function<size_t(char* buffer, size_t size)>;
struct MultipartOutcome {
    uint32_t Status;  // 11 when nothing was stored
    std::string StoredPath;
    int StoredCount;
};
MultipartOutcome StoreMultipartBody(const ByteSource& source, const char* boundary, uint32_t flags,
                                    const char* fieldName, const char* targetFolder, int connection);
// Stores the upload of a posted multipart body (the data received with the request, then the rest).
void ProcessMultiFormData(IsapiECB* ecb, const char* boundary, uint32_t flags, const char* fieldName,
                          const char* targetFolder, uint32_t* status, std::string* storedPath);
// "name=" and "filename=" of a part's Content-Disposition line (each between the first pair of
// double quotes after its key); other lines leave them as they are.
void ParseMultiFormHeader(const std::string& line, std::string* name, std::string* fileName);
// The base name of a client's file name ("" for none, "." or "..").
std::string UploadBaseName(const std::string& fileName);

// A qualified page tag ("/BASE/name"): the exported table of a URL base served here, else the
// agent that serves it. False when no handler ran.
bool RunExtensionTag(IsapiECB* ecb, const char* urlBase, const char* name, uint32_t* renderFlags, int argument);
