// Request processing: access restriction, routing of a parsed request to its extension or to
// file serving, the guards, the request block for requests that share a key, and the end of a
// request; with the server's standard error answers.
#pragma once

#include <string>

#include "core/HttpRequest.h"

inline constexpr int kRequestBlockSeconds = 600;
inline constexpr int kRequestBlockPollMilliseconds = 10;

int ProcessHttpRequest(HTTPRequest* request);
// Non-zero when the request may go on; may set result to 4 (refused) or 1015 (login required) and
// may send the HTTPS redirect page.
int VlmZymoRestrictAccess(HTTPRequest* request, int* result);
int CheckForActiveRequestBlock(HTTPRequest* request, const char* key, time_t deadline, int trace);
// The key that serialises the request, or empty.
std::string RequestBlockKey(HTTPRequest* request);
bool RequestForCIMOM(const char* url);
bool IsSteRequest(const char* url);
bool IsSsoRequest(const char* url);
bool IsOwnAddressPrefix(const char* text, const HTTPRequest* request);
void RewriteSteRequest(const char* url, HTTPRequest* request);
void SelectRequestLanguage(HTTPRequest* request, const ZYMOIsapiReference* extension);
// Language code of a browser language tag ("" when the tag carries none).
const char* LanguageCodeOfTag(const char* tag);

// The server's error answers through its message page; each returns 1.
int VlmZymoSendTooLong(HTTPRequest* request);
int VlmZymoSendForbidden(HTTPRequest* request);
int VlmZymoSendBadPostResponse(HTTPRequest* request);

// The HTTPS redirect page for a plain-port request (host, URL and query are escaped).
std::string HttpsRedirectPage(const std::string& host, const std::string& url, const std::string& query,
                              bool forwarded);

// Answers a request the parser refused over a limit with that status and ends it.
int ZymoSendLimitAnswer(HTTPRequest* request, int status);
// Marks the connection's client record active and keeps a copy of the request's URL.
void ZymoMarkClientActive(HTTPRequest* request);
// Deletes the request's temporary files, closes its page streams, releases the form section.
void ZymoEndRequest(HTTPRequest* request);
