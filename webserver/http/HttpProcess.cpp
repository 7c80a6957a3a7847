// Request processing: from a parsed request to its extension, a file or a status, and its end.
#include "http/HttpProcess.h"

#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/DebugLog.h"
#include "config/ExtensionRegistry.h"
#include "http/HttpFile.h"
#include "http/HttpParser.h"
#include "http/HttpResponse.h"
#include "http/IsapiEcb.h"
#include "core/MemoryPool.h"
#include "pages/PageEngine.h"
#include "login/AccessList.h"
#include "login/Sessions.h"
#include "tls/SingleSignOn.h"
#include "core/ServerVariables.h"
#include "core/WorkingSet.h"
#include "core/ZymoStrings.h"

namespace {

constexpr int kResultRefused = kHseStatusError;
constexpr uint32_t kClientActive = 0x1;
// Set while the request runs past its block check; cleared when its extension returns.
constexpr uint32_t kClientRunning = 0x2;
constexpr uint32_t kFileRedirectFlag = 0x80000000u;
constexpr uint32_t kOldestGoodPostAgent = 0x202FFF;
constexpr const char* kLoginPage = "/vlmlogin.htm?RedirectUrl=";
constexpr const char* kLoginQuery = "&RedirectQueryString=";
constexpr size_t kSteLineLimit = 258;
constexpr int kLimitLingerSeconds = 1;
constexpr size_t kLimitLingerBytes = 1024 * 1024;

constexpr const char* kSsoNames[] = {"TKN", "KEY", "QN", "UN", "UA", "URL"};

// URL prefixes the access policy allows (case-blind prefixes of FullUri).
constexpr const char* kAgentOnlyUrls[] = {"/proxy/registration", "/proxy/verify", "/proxy/reconnect",
                                          "/proxy/resetclientcas", "/proxy/reloadinifile"};
constexpr const char* kLocalPlainUrls[] = {"/proxy/registration",   "/proxy/verify",       "/proxy/reconnect",
                                           "/proxy/qnstatusreport", "/proxy/statusreport", "/proxy/translatetag",
                                           "/pollix/pollixexe",     "/proxy/LookupTag"};
constexpr const char* kAnyPlainUrls[] = {"/proxy/qnstatusreport", "/proxy/statusreport"};
constexpr const char* kNoLoginUrls[] = {"/proxy/qnstatusreport", "/proxy/statusreport",  "/proxy/getkey",
                                        "/proxy/resetclientcas", "/proxy/reloadinifile", "/pollix/pollixexe"};

constexpr const char* kPostErrorText =
    "<p><center><b><!=Post>HTTP POST Error<!/Post></b></center><p><!=PostExplanation> The request received cannot "
    "be successfully completed, due to the version of the agent acting as the request proxy.  For the operation to "
    "be successful a newer version of the agent must be installed.<!/PostExplanation>";
constexpr const char* kForbiddenText =
    "<p><center><b><!=RequestError>HTTP Request Error<!/RequestError></b></center><p><!=ForbiddenExplanation> The "
    "request received cannot be successfully completed. Requests are not allowed to access parent directories. "
    "Remove any parent directory references (denoted by '..') and try the request again.<!/ForbiddenExplanation>";
constexpr const char* kTooLongText =
    "<p><center><b><!=RequestError>HTTP Request Error<!/RequestError></b></center><p><!=TooLongExplanation> The "
    "request received cannot be successfully completed. One of the component elements of the request is too long "
    "and has exceeded an internal limit.<!/TooLongExplanation>";

struct LanguageRow {
    const char* code;
    const char* tags[20];
};
constexpr LanguageRow kLanguageTable[] = {
    {"DK", {"da"}},
    {"NL", {"nl-be", "nl"}},
    {"ENG", {"en-au", "en-bz", "en-gb", "en-ca", "en-ie", "en-jm", "en-nz", "en-za", "en-tt", "en-us", "en"}},
    {"FRE", {"fr-be", "fr-ca", "fr-lu", "fr", "fr-ch"}},
    {"GER", {"de-at", "de-li", "de-lu", "de", "de-ch"}},
    {"ITA", {"it", "it-ch"}},
    {"JPN", {"ja"}},
    {"NO", {"no"}},
    {"PT", {"pt-br", "pt"}},
    {"SPA",
     {"es-ar", "es-bo", "es-cl", "es-co", "es-cr", "es-ec", "es-sv", "es-gt", "es-hn", "es-mx", "es-ni", "es-pa",
      "es-py", "es-pe", "es-pr", "es-uy", "es-ve", "es", "es-do"}},
    {"SE", {"sv-fi", "sv"}},
};

int Connection(const HTTPRequest* request) { return request->AcceptedSocket; }

bool HasPrefix(const char* text, const char* prefix) {
    return text != nullptr && strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

template <size_t N>
bool HasAnyPrefix(const char* text, const char* const (&prefixes)[N]) {
    for (const char* p : prefixes) {
        if (HasPrefix(text, p)) return true;
    }
    return false;
}

uint32_t ServerFlags(const HTTPRequest* request) {
    return request->Server != nullptr ? request->Server->StateFlags : 0;
}

const char* HeaderValue(const HTTPRequest* request, const char* name) {
    for (const ZymoHeaderEntry* h = request->Headers; h != nullptr; h = h->Next) {
        if (h->Name != nullptr && strcasecmp(h->Name, name) == 0) return h->Value;
    }
    return nullptr;
}

// The host the redirect names: the Host header up to any ':' when it holds host characters only,
// else the server's own host name.
std::string RedirectHost(const HTTPRequest* request) {
    const char* host = HeaderValue(request, "Host");
    if (host != nullptr) {
        std::string text(host);
        size_t colon = text.find(':');
        if (colon != std::string::npos) text.resize(colon);
        if (IsHostText(text)) return text;
    }
    return request->Server != nullptr && request->Server->HostName[0] != '\0' ? request->Server->HostName : "localhost";
}

int SendMessagePage(HTTPRequest* request, int status, const char* text, const char* functionName, const char* logText) {
    VlmZymoDebugPrint("%s[%d]: %s", functionName, Connection(request), logText);
    request->Status = status;
    IsapiECB* ecb = request->Ecb;
    if (ecb != nullptr) ecb->dwHttpStatusCode = static_cast<uint32_t>(status);
    uint32_t length = static_cast<uint32_t>(std::strlen(text));
    ServerSupportFunction(request, HSE_REQ_SEND_BUFFER_FORM, nullptr, &length, const_cast<char*>(text));
    return 1;
}

int FindRequestBlock(HTTPRequest* request, const char* key, time_t deadline, int trace);

// Ends the running mark of the request's key when the extension returns.
class RunningMark {
public:
    explicit RunningMark(HTTPRequest* request) : request_(request) {}
    ~RunningMark() {
        // Only this request's thread sets the mark: a request that never ran marked has none to end.
        if (request_->Client == nullptr || (request_->Client->Spare & kClientRunning) == 0) return;
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        request_->Client->Spare &= ~kClientRunning;
    }
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;

private:
    HTTPRequest* request_;
};

// Waits while a request of the same key runs, or an older one with it is active, sleeping
// between looks; then marks this one as running.
void WaitForRequestBlock(HTTPRequest* request) {
    if (request->Client == nullptr) return;
    // Only this request's thread changes its client record's marks: it reads them without the section.
    if (request->Client->Spare != kClientActive) return;
    std::string key = RequestBlockKey(request);
    time_t deadline = time(nullptr) + kRequestBlockSeconds;
    if (VlmZymoDebugCategoryOn(kDbgExtensionCall)) {
        char line[600];
        std::snprintf(line, sizeof line, "Check   %9d:%04X '%s' '%s'\n", Connection(request), request->UserId,
                      request->FullUri != nullptr ? request->FullUri : "", key.empty() ? "no block" : key.c_str());
        OSConsoleLog(line);
    }
    if (key.empty()) return;
    bool waited = false;
    for (int round = 0;; ++round) {
        {
            // The check and the mark are one step, so two requests of a key never both pass.
            CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
            if (FindRequestBlock(request, key.c_str(), deadline, round == 0) == 0) {
                request->Client->Spare |= kClientRunning;
                break;
            }
        }
        waited = true;
        OSSleep(kRequestBlockPollMilliseconds);
    }
    if (waited && VlmZymoDebugCategoryOn(kDbgExtensionCall)) {
        VlmZymoDebugPrint("ProcessHttpMethod[%d]: releasing '%s'\n", Connection(request), key.c_str());
        char line[600];
        std::snprintf(line, sizeof line, "Release %9d:%04X '%s'\n", Connection(request), request->UserId,
                      request->FullUri != nullptr ? request->FullUri : "");
        OSConsoleLog(line);
    }
}

void SendLoginRedirect(HTTPRequest* request) {
    std::string url = kLoginPage;
    url += request->FullUri != nullptr ? request->FullUri : "";
    if (request->Method == kMethodGet || request->Method == kMethodMGet) {
        std::string query = request->Request != nullptr ? request->Request : "";
        const char* full = request->FullUri != nullptr ? request->FullUri : "";
        if (VlmZymoFindString(full, "/vlmopts.htm", 1) != nullptr ||
            VlmZymoFindString(full, "/vlmdev.htm", 1) != nullptr) {
            const char* login = VlmZymoFindString(query.c_str(), "Login=", 1);
            if (login != nullptr) {
                size_t start = static_cast<size_t>(login - query.c_str());
                size_t end = query.find(';', start);
                query.erase(start, end == std::string::npos ? std::string::npos : end - start + 1);
            }
        }
        url += kLoginQuery;
        url += FormEncoded(query);
        if (VlmZymoDebugCategoryOn(kDbgBasic | kDbgIsapi))
            VlmZymoDebugPrint("ProcessHttpRequest[%d]: login redirect '%s'\n", Connection(request), url.c_str());
    } else {
        if (VlmZymoDebugCategoryOn(kDbgBasic | kDbgIsapi))
            VlmZymoDebugPrint("ProcessHttpRequest[%d]: warning POST redirect '%s'\n", Connection(request), url.c_str());
    }
    request->Error = ServerSupportFunction(request, HSE_REQ_SEND_URL_REDIRECT_RESP, const_cast<char*>(url.c_str()),
                                           nullptr, nullptr);
}

bool IsBadPost(const HTTPRequest* request) {
    if (request->Method != kMethodPost) return false;
    if (request->Server != nullptr && request->Server->Options.ForceBadPostFailure != 0) return true;
    const IsapiECB* ecb = request->Ecb;
    uint32_t agentVersion = request->ForwardFlags & ~kFileRedirectFlag;
    return ecb != nullptr && ecb->cbAvailable < ecb->cbTotalBytes && (request->ForwardFlags & kFileRedirectFlag) != 0 &&
           agentVersion <= kOldestGoodPostAgent;
}

// Calls the extension, with the guards in front of it.
int CallExtension(HTTPRequest* request, ZYMOIsapiReference* extension) {
    if (VlmZymoDebugCategoryOn(kDbgBasic)) {
        VlmZymoDebugPrint("ProcessHttpRequest[%d]: %d.%d.%d.%d USER%04X '%s' '%s' %s\n", Connection(request),
                          request->ClientAddress[0], request->ClientAddress[1], request->ClientAddress[2],
                          request->ClientAddress[3], request->UserId, extension->Name, request->Ecb->lpszPathTranslated,
                          HttpDateText(time(nullptr)).c_str());
    }
    if (request->Error == kHseStatusPathTooLong) return VlmZymoSendTooLong(request);
    if (request->FullUri != nullptr && std::strstr(request->FullUri, "..") != nullptr) {
        return VlmZymoSendForbidden(request);
    }
    if (IsBadPost(request)) return VlmZymoSendBadPostResponse(request);
    RunningMark running(request);
    WaitForRequestBlock(request);
    const char* url = request->FullUri != nullptr ? request->FullUri : "";
    if (VlmZymoDebugCategoryOn(kDbgExtensionCall)) {
        char line[600];
        std::snprintf(line, sizeof line, "Call    %9d:%04X '%s'\n", Connection(request), request->UserId, url);
        OSConsoleLog(line);
    }
    int result = static_cast<int>(extension->HttpExtensionProc(request->Ecb));
    if (VlmZymoDebugCategoryOn(kDbgExtensionCall)) {
        char line[600];
        std::snprintf(line, sizeof line, "Return  %9d:%04X '%s'\n", Connection(request), request->UserId, url);
        OSConsoleLog(line);
        VlmZymoDebugPrint("ProcessHttpRequest[%d]: return %s\n", Connection(request),
                          HttpDateText(time(nullptr)).c_str());
    }
    return result;
}

}  // namespace

const char* LanguageCodeOfTag(const char* tag) {
    for (const LanguageRow& row : kLanguageTable) {
        for (const char* t : row.tags) {
            if (t != nullptr && strcasecmp(t, tag) == 0) return row.code;
        }
    }
    return "";
}

void SelectRequestLanguage(HTTPRequest* request, const ZYMOIsapiReference* extension) {
    std::string language = request->Server != nullptr && request->Server->Options.DefaultLanguage[0] != '\0'
                               ? request->Server->Options.DefaultLanguage
                               : OSDefaultLanguage();
    if (extension != nullptr && (extension->Flags & kExtensionEnglishOnly) != 0) {
        language = "ENG";
    } else {
        const char* all = FindServerVariable(request, "ALL_HTTP");
        const char* line = VlmZymoFindString(all, "HTTP_ACCEPT_LANGUAGE:", 1);
        if (line != nullptr) {
            std::string items(line + std::strlen("HTTP_ACCEPT_LANGUAGE:"));
            items = items.substr(0, items.find('\n'));
            std::string first;
            bool defaultFound = false;
            size_t at = 0;
            while (at <= items.size()) {
                size_t comma = items.find(',', at);
                std::string item = items.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
                item = item.substr(0, item.find(';'));
                size_t b = item.find_first_not_of(" \t");
                size_t e = item.find_last_not_of(" \t");
                item = b == std::string::npos ? "" : item.substr(b, e - b + 1);
                const char* code = LanguageCodeOfTag(item.c_str());
                if (*code != '\0') {
                    if (first.empty()) first = code;
                    if (strcasecmp(code, language.c_str()) == 0) defaultFound = true;
                }
                if (comma == std::string::npos) break;
                at = comma + 1;
            }
            if (!defaultFound && !first.empty()) language = first;
        }
    }
    RequestSetText(request, &request->Language, language.c_str(), ZYMO_HERE);
}

bool RequestForCIMOM(const char* url) {
    bool cimom = url != nullptr && strcasecmp(url, "/CIMOM") == 0;
    if (VlmZymoDebugCategoryOn(kDbgCimomSupport)) {
        VlmZymoDebugPrint("RequestForCIMOM:  Checking for CIMOM request of %s (%d)\n", url != nullptr ? url : "",
                          cimom ? 1 : 0);
    }
    return cimom;
}

bool IsSteRequest(const char* url) { return url != nullptr && strcasecmp(url, "/PROXY/STE") == 0; }
bool IsSsoRequest(const char* url) { return url != nullptr && strcasecmp(url, "/PROXY/SSO") == 0; }

bool IsOwnAddressPrefix(const char* text, const HTTPRequest* request) {
    if (text == nullptr || request->Server == nullptr || request->Server->HostEntity == nullptr) return false;
    for (char** a = request->Server->HostEntity->h_addr_list; a != nullptr && *a != nullptr; ++a) {
        const auto* b = reinterpret_cast<const uint8_t*>(*a);
        char dotted[32];
        std::snprintf(dotted, sizeof dotted, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
        if (std::strncmp(text, dotted, std::strlen(dotted)) == 0) return true;
    }
    return false;
}

void RewriteSteRequest(const char* url, HTTPRequest* request) {
    if (url == nullptr) return;
    std::string text(url);
    size_t scheme = text.find("://");
    size_t pathStart = scheme == std::string::npos ? 0 : text.find('/', scheme + 3);
    std::string path = pathStart == std::string::npos ? "/" : text.substr(pathStart);
    if (path.size() > kSteLineLimit) return;
    char line[kSteLineLimit + 32];
    std::snprintf(line, sizeof line, "%s%s HTTP/%u.%u", request->Method == kMethodPost ? "POST " : "GET ",
                  HeaderSafe(path).c_str(), request->MajorVersion, request->MinorVersion);
    ParseHttpMethod(line, static_cast<uint32_t>(std::strlen(line)), request);
}

std::string RequestBlockKey(HTTPRequest* request) {
    const ZYMOIsapiReference* extension = request->Extension;
    const char* url = request->FullUri != nullptr ? request->FullUri : "";
    if (extension != nullptr && (extension->Flags & kExtensionSerialByName) != 0) return extension->Name;
    if (extension != nullptr && (extension->Flags & kExtensionSerialByUrl) != 0) return url;
    if ((ServerFlags(request) & kStateUrlSynchronizationOff) == 0 && request->Server != nullptr) return url;
    return "";
}

int CheckForActiveRequestBlock(HTTPRequest* request, const char* key, time_t deadline, int trace) {
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    return FindRequestBlock(request, key, deadline, trace);
}

namespace {

// The block check; the caller holds critical section 2.
int FindRequestBlock(HTTPRequest* request, const char* key, time_t deadline, int trace) {
    if (request->Server == nullptr || key == nullptr) return 0;
    bool passedSelf = false;
    const HTTPRequest* blocker = nullptr;
    std::string blockerUrl;
    if (time(nullptr) < deadline) {
        for (const ZymoRequestState* s = request->Server->RequestStates; s != nullptr; s = s->Next) {
            if (s->Request == request) {
                passedSelf = true;
                continue;
            }
            if (s->Request == nullptr || s->Request->Client == nullptr) continue;
            // Only a request whose URL is known can hold others back: an older active one, or one of
            // any age that runs past its check (an older one may read its URL after a newer one ran).
            const ZymoClientRecord* client = s->Request->Client;
            if (client->Block == nullptr || client->Request != s->Request) continue;
            bool holds = (client->Spare & kClientRunning) != 0 || (passedSelf && (client->Spare & kClientActive) != 0);
            if (!holds) continue;
            const char* otherUrl = static_cast<const char*>(client->Block);
            if (strncasecmp(otherUrl, key, std::strlen(key)) == 0) {
                blocker = s->Request;
                blockerUrl = otherUrl;
                break;
            }
        }
    }
    const char* url = request->FullUri != nullptr ? request->FullUri : "";
    if (blocker != nullptr) {
        if (trace != 0 && VlmZymoDebugCategoryOn(kDbgExtensionCall)) {
            VlmZymoDebugPrint("CheckForActiveRequestBlock[%d]: '%s' waiting on '%s'\n", Connection(request), url,
                              blockerUrl.c_str());
            char line[900];
            std::snprintf(line, sizeof line, "Block   %9d:%04X '%s' on '%s'\n", Connection(request), request->UserId,
                          url, blockerUrl.c_str());
            OSConsoleLog(line);
        }
        return 1;
    }
    if (VlmZymoDebugCategoryOn(kDbgExtensionCall)) {
        char line[600];
        std::snprintf(line, sizeof line, "NoBlock %9d:%04X '%s'\n", Connection(request), request->UserId, url);
        OSConsoleLog(line);
        for (const ZymoRequestState* s = request->Server->RequestStates; s != nullptr; s = s->Next) {
            const HTTPRequest* active = s->Request;
            if (active == nullptr) continue;
            // Another request's URL is read from its client record's copy, which changes only under
            // this section.
            const ZymoClientRecord* client = active->Client;
            const char* activeUrl = client != nullptr && client->Request == active && client->Block != nullptr
                                        ? static_cast<const char*>(client->Block)
                                        : "";
            std::snprintf(line, sizeof line, "Active  %9d:%04X '%s'\n", active->AcceptedSocket, active->UserId,
                          activeUrl);
            OSConsoleLog(line);
        }
    }
    return 0;
}

}  // namespace

void ZymoMarkClientActive(HTTPRequest* request) {
    if (request->Client == nullptr || request->Server == nullptr || request->FullUri == nullptr) return;
    // The copy lives in the server's memory: the record outlives the request's pool group.
    int root = static_cast<int>(request->Server->PoolRoot);
    char* copy = VlmZymoStrDup(&root, &request->Server->PoolGroup, request->FullUri, ZYMO_HERE);
    void* previous = nullptr;
    {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        ZymoClientRecord* client = request->Client;
        client->Spare |= kClientActive;
        previous = client->Block;
        client->Block = copy;
    }
    // Others read the copy only under the section: once replaced, the old one is this thread's.
    if (previous != nullptr && VlmZymoCheckMemory(previous, ZYMO_HERE) != 0) VlmZymoFreeMemory(previous, ZYMO_HERE);
}

std::string HttpsRedirectPage(const std::string& host, const std::string& url, const std::string& query,
                              bool forwarded) {
    std::string target = "https://" + host + ":" + std::to_string(kSslPort) + url + (query.empty() ? "" : "?") + query;
    std::string escaped = HtmlEscaped(target);
    std::string page = "<html><head><meta HTTP-EQUIV=\"refresh\" content=\"0;URL=" + escaped + "\"></head>";
    if (forwarded) return page + "</html>";
    page +=
        "<body>\r\n<h2>Unable to complete your request due to added security features</h2>\r\n"
        "<p>For added security, the web interface of this server is reached only over HTTPS at port 2381 instead of "
        "HTTP at port 2301. Your browser will now be taken to the secure address.</p>\r\n"
        "<p>Your browser may ask you to accept the self-signed certificate of this server before the page is shown."
        "</p>\r\n<p>If the page does not change, follow the <a href=\"" +
        escaped + "\">equivalent secure link</a>.</p>\r\n</body></html>";
    return page;
}

int VlmZymoRestrictAccess(HTTPRequest* request, int* result) {
    WorkingSet* server = request->Server;
    const char* url = request->FullUri != nullptr ? request->FullUri : "";
    bool main = server != nullptr && CurrentPort(server) == server->WBEMPort;
    bool tls = request->Tls != nullptr;
    bool local = IsLocalAddress(request);
    bool forwarded = request->ForwardFlags != 0;
    bool allowed;
    bool redirect = false;
    if (!main) {
        allowed = local && (forwarded || HasAnyPrefix(url, kAgentOnlyUrls));
    } else if (tls) {
        allowed = true;
    } else if (local) {
        allowed = forwarded || HasAnyPrefix(url, kLocalPlainUrls);
        redirect = !allowed;
    } else {
        allowed = HasAnyPrefix(url, kAnyPlainUrls);
        redirect = !allowed;
    }
    if (!allowed) {
        *result = kResultRefused;
        if (VlmZymoDebugCategoryOn(kDbgSecurity)) {
            VlmZymoDebugPrint("VlmZymoRestrictAccess[%d]: (HSE_STATUS_ERROR) Disallowed to %s\n", Connection(request),
                              url);
        }
        if (redirect) {
            std::string query = request->Method == kMethodPost
                                    ? (request->PostQuery != nullptr ? request->PostQuery : "")
                                    : FindServerVariable(request, "QUERY_STRING");
            std::string page = HttpsRedirectPage(RedirectHost(request), url, query, forwarded);
            if (forwarded) {
                if (VlmZymoDebugCategoryOn(kDbgBasic)) {
                    VlmZymoDebugPrint("VlmZymoRestrictAccess[%d]: Redirected Tav request, URI='%s' to HTTPS\n",
                                      Connection(request), url);
                }
            }
            IsapiECB* ecb = request->Ecb;
            if (ecb != nullptr && ecb->dwHttpStatusCode != 0 && ecb->dwHttpStatusCode != 200) {
                request->Status = static_cast<int32_t>(ecb->dwHttpStatusCode);
            }
            uint32_t length = static_cast<uint32_t>(page.size());
            ServerSupportFunction(request, HSE_REQ_SEND_BUFFER_FORM, nullptr, &length, page.data());
        }
        return 0;
    }
    uint32_t flags = ServerFlags(request);
    bool open = (flags & kStateAnonymousAccessOff) == 0 ||
                ((flags & kStateLocalAccessEnabled) != 0 && (flags & kStateLocalAdministrator) != 0 && local);
    bool localUser = (flags & kStateLocalAccessEnabled) != 0 && (flags & kStateLocalAdministrator) == 0 && local;
    if (!open && VlmZymoIsAnonymousUser(request) && !IsSsoRequest(url) && !IsSteRequest(url) &&
        !VlmZymoIsLoginUrl(request) && !localUser && !HasAnyPrefix(url, kNoLoginUrls)) {
        *result = kHseStatusAuthorization;
        if (VlmZymoDebugCategoryOn(kDbgSecurity)) {
            VlmZymoDebugPrint("VlmZymoRestrictAccess[%d]: (HSE_STATUS_AUTHORIZATION) Disallowed to %s\n",
                              Connection(request), url);
        }
    }
    return 1;
}

int VlmZymoSendTooLong(HTTPRequest* request) {
    return SendMessagePage(request, 413, kTooLongText, "VlmZymoSendTooLong", "too long error\n");
}

int VlmZymoSendForbidden(HTTPRequest* request) {
    return SendMessagePage(request, 403, kForbiddenText, "VlmZymoSendForbidden", "forbidden error\n");
}

int VlmZymoSendBadPostResponse(HTTPRequest* request) {
    return SendMessagePage(request, 500, kPostErrorText, "VlmZymoSendBadPostResponse", "post error\n");
}

void ZymoEndRequest(HTTPRequest* request) {
    for (ZymoFileName* f = request->TempFileList; f != nullptr; f = f->Next) ::unlink(f->Path);
    // Only once its files are gone may its session be given up with its cache folder.
    VlmZymoReleaseSession(request);
    {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        CloseRequestStreams(request);
        if (request->HoldsFormSection != 0) {
            request->HoldsFormSection = 0;
            OSEndCriticalSection(kCsSendForm, ZYMO_HERE);
        }
    }
}

int ZymoSendLimitAnswer(HTTPRequest* request, int status) {
    if (request->Ecb == nullptr) {
        request->Ecb = static_cast<IsapiECB*>(RequestAlloc(request, sizeof(IsapiECB), ZYMO_HERE));
        if (request->Ecb != nullptr) FillIsapiEcb(request, request->Ecb);
    }
    if (VlmZymoDebugCategoryOn(kDbgHttp | kDbgHttpSummary))
        VlmZymoDebugPrint("VlmZymoParseHttp[%d]: refused over a limit, status %d\n", Connection(request), status);
    // The request line may be cut off: the answer speaks HTTP/1.0 and carries its page.
    if (request->MajorVersion != 1) {
        request->MajorVersion = 1;
        request->MinorVersion = 0;
    }
    if (request->Method == kMethodNone) request->Method = kMethodGet;
    request->Status = status;
    request->ContentLength = 0;
    RequestFree(request->FilePath, ZYMO_HERE);
    request->FilePath = nullptr;
    if (request->Ecb != nullptr) SendHttpResponse(request);
    ZymoEndRequest(request);
    // The rest of the refused request is read and dropped for a moment, so that closing the
    // connection does not reset it before the client has read the answer.
    if (request->Socket != -1 && request->Tls == nullptr) {
        ::shutdown(request->Socket, SHUT_WR);
        struct timeval linger = {kLimitLingerSeconds, 0};
        OSSetSockOpt(request->Socket, SOL_SOCKET, SO_RCVTIMEO, &linger, sizeof linger);
        char sink[4096];
        size_t dropped = 0;
        while (dropped < kLimitLingerBytes) {
            ssize_t n = ::recv(request->Socket, sink, sizeof sink, 0);
            if (n <= 0) break;
            dropped += static_cast<size_t>(n);
        }
    }
    CloseHTTP(request);
    return 0;
}

namespace {

// One request's way through the steps of ProcessHttpRequest. The method is the one it arrived
// with, also when a transfer request was parsed again.
struct RequestWalk {
    explicit RequestWalk(HTTPRequest* r)
        : request(r),
          method(r->Method),
          url(r->FullUri != nullptr ? r->FullUri : ""),
          optionsStar(r->Method == kMethodOptions && std::strcmp(url, "*") == 0) {}

    HTTPRequest* request;
    uint32_t method;
    const char* url;
    bool optionsStar;
    ZymoSsoPair* sso = nullptr;
    IsapiECB* ecb = nullptr;
    bool steRequest = false;
    ZYMOIsapiReference* script = nullptr;
    bool scriptRefused = false;
    ZYMOIsapiReference* cursor = nullptr;
    bool first = true;
    bool kept = false;
    bool optionsHandled = false;
    int result = 0;
};

bool IsExtendedMethod(uint32_t method) {
    return method == kMethodOptions || method == kMethodMGet || method == kMethodMPost;
}

// Sets the first status and gives the request its single-sign-on record and control block.
void PrepareRequest(RequestWalk& walk) {
    HTTPRequest* request = walk.request;
    uint32_t method = walk.method;
    bool recognised = method == kMethodGet || method == kMethodPost || IsExtendedMethod(method);
    request->Status = recognised ? 200 : 405;
    auto* sso = static_cast<ZymoSsoPair*>(RequestAlloc(request, sizeof(ZymoSsoPair) * kSsoPairCount, ZYMO_HERE));
    if (sso != nullptr) {
        for (size_t i = 0; i < kSsoPairCount - 1; ++i) sso[i].Name = kSsoNames[i];
    }
    request->SsoRecord = sso;
    walk.sso = sso;
    request->Ecb = static_cast<IsapiECB*>(RequestAlloc(request, sizeof(IsapiECB), ZYMO_HERE));
    walk.ecb = request->Ecb;
}

// A transfer request runs as the identity its record gave it, also after its URL was rewritten.
void AnswerTransferRequest(RequestWalk& walk) {
    walk.steRequest = IsSteRequest(walk.url);
    if (!walk.steRequest) return;
    HTTPRequest* request = walk.request;
    if (ValidateSSOSTERequest(request) == 0) {
        request->Status = 403;
        request->ContentLength = 0;
        if (VlmZymoDebugCategoryOn(kDbgSsoSte)) VlmZymoDebugPrint("SSOSTE: Invalid STE request. Returning 403.\n");
        return;
    }
    const ZymoSsoPair* sso = walk.sso;
    RewriteSteRequest(sso != nullptr ? sso[5].Value : nullptr, request);
    GenerateSSOSTEUserToken(request);
    VlmZymoLogEvent(
        kEventSecurityInformation, 0, "STE request processed.\nMgmtServer=%s, UserName=%s, UserAccesslevel=%s.\n",
        sso != nullptr && sso[2].Value ? sso[2].Value : "", sso != nullptr && sso[3].Value ? sso[3].Value : "",
        sso != nullptr && sso[4].Value ? sso[4].Value : "");
    if (VlmZymoDebugCategoryOn(kDbgSsoSte)) VlmZymoDebugPrint("STE request processed successfully.\n");
    walk.url = request->FullUri != nullptr ? request->FullUri : "";
}

// A "/script" request is served by the extension registered for its script, or not found.
void FindScriptExtension(RequestWalk& walk) {
    HTTPRequest* request = walk.request;
    walk.script = RegisterScriptExtension(request);
    walk.scriptRefused = walk.script == nullptr && request->CGIReference != nullptr;
    if (walk.scriptRefused) {
        request->Status = 404;
        request->ContentLength = 0;
    }
}

// An active client's login token is checked or renewed; a transfer request got its own above.
void RenewUserToken(RequestWalk& walk) {
    HTTPRequest* request = walk.request;
    bool clientActive = request->Client != nullptr && (request->Client->Spare & kClientActive) != 0;
    if (clientActive && !walk.steRequest) VlmZymoUpdateUserToken(request);
}

// The next extension from the cursor that takes a request without method, or "OPTIONS *".
ZYMOIsapiReference* NextFlaggedExtension(RequestWalk& walk) {
    uint32_t wanted = walk.method == kMethodNone ? kExtensionAnyMethod : kExtensionOptionsStar;
    if (walk.optionsStar && walk.first && VlmZymoDebugCategoryOn(kDbgHttp | kDbgHttpSummary)) {
        VlmZymoDebugPrint("ProcessHttpRequest: OPTIONS * Request\n");
    }
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    while (walk.cursor != nullptr && (walk.cursor->Flags & wanted) == 0) walk.cursor = walk.cursor->Next;
    ZYMOIsapiReference* extension = walk.cursor;
    if (walk.cursor != nullptr) walk.cursor = walk.cursor->Next;
    if (walk.optionsStar && extension != nullptr) {
        walk.optionsHandled = true;
        if (extension->HttpExtensionProc == nullptr) {
            if (VlmZymoDebugCategoryOn(kDbgIsapi)) VlmZymoDebugPrint("ProcessHttpRequest:Load isapi reference\n");
            LoadIsapiReference(walk.request->Server, extension, VlmZymoGenericProxyServer, 0);
        }
    }
    return extension;
}

// The extension of the URL. An extended method needs one that takes it: else the request is
// answered 510 and the walk ends (false).
bool FindUrlExtension(RequestWalk& walk, ZYMOIsapiReference** found) {
    HTTPRequest* request = walk.request;
    ZYMOIsapiReference* extension = nullptr;
    if (RequestForCIMOM(walk.url)) extension = VlmZymoMapCIMOMNamespaceToExtension(request);
    if (extension == nullptr) extension = FindExtensionByUrl(request->Server, walk.url);
    *found = extension;
    if (extension == nullptr || !IsExtendedMethod(walk.method)) return true;
    if ((extension->Flags & kExtensionExtendedMethods) == 0) {
        request->Status = 510;
        request->ContentLength = 0;
        if (VlmZymoDebugCategoryOn(kDbgHttp | kDbgHttpSummary))
            VlmZymoDebugPrint("ProcessHttpRequest: 510 - Not Extended\n");
        return false;
    }
    if (walk.method == kMethodOptions) walk.optionsHandled = true;
    return true;
}

// The extension of this round (or none); false when the walk ends without one.
bool ChooseExtension(RequestWalk& walk, ZYMOIsapiReference** extension) {
    *extension = nullptr;
    if (walk.script != nullptr) {
        *extension = walk.script;
        return true;
    }
    if (walk.method == kMethodNone || walk.optionsStar) {
        *extension = NextFlaggedExtension(walk);
        return true;
    }
    return FindUrlExtension(walk, extension);
}

// PATH_TRANSLATED for the extension, copied into the control block and the request's file path.
void TranslatePath(RequestWalk& walk, const ZYMOIsapiReference* extension) {
    HTTPRequest* request = walk.request;
    char* translated = static_cast<char*>(RequestAlloc(request, kPathTranslatedSize + 1, ZYMO_HERE));
    if (RequestForCIMOM(walk.url)) {
        std::string cimom = std::string(extension->UrlBase) + "/CIMOM";
        std::snprintf(translated, kPathTranslatedSize, "%s", cimom.c_str());
        VlmZymoPutServerVariable(request, "PATH_TRANSLATED", "", translated, 1);
    } else {
        VlmZymoMapUrlToPath(request, extension, nullptr, nullptr);
        std::snprintf(translated, kPathTranslatedSize, "%s", FindServerVariable(request, "PATH_TRANSLATED"));
    }
    walk.ecb->lpszPathTranslated = translated;
    RequestSetText(request, &request->FilePath, translated, ZYMO_HERE);
}

// The access policy and the call, when the extension takes the request; else it is dropped.
void RunExtension(RequestWalk& walk, ZYMOIsapiReference* extension) {
    HTTPRequest* request = walk.request;
    if (extension->HttpExtensionProc == nullptr) {
        request->Status = 404;
        request->ContentLength = 0;
        return;
    }
    if (request->Status != 200 && !(walk.method == kMethodNone && (extension->Flags & kExtensionAnyMethod))) {
        request->ContentLength = 0;
        return;
    }
    request->Extension = extension;
    walk.kept = true;
    walk.result = 0;
    if (VlmZymoRestrictAccess(request, &walk.result) != 0 && walk.result != kHseStatusAuthorization) {
        walk.result = CallExtension(request, extension);
    }
    request->Error = walk.result;
}

// Serves the request with the extension; true when the walk ends with it.
bool ServeWithExtension(RequestWalk& walk, ZYMOIsapiReference* extension) {
    HTTPRequest* request = walk.request;
    if (VlmZymoDebugCategoryOn(kDbgHttp | kDbgIsapi | kDbgHttpSummary)) {
        VlmZymoDebugPrint("ProcessHttpRequest[%d]: extension '%s'\n", Connection(request), extension->Name);
    }
    SelectRequestLanguage(request, extension);
    TranslatePath(walk, extension);
    RunExtension(walk, extension);
    if (walk.result == kHseStatusAuthorization) {
        SendLoginRedirect(request);
        walk.result = request->Error;
    }
    if (walk.method != kMethodNone) return false;
    if (walk.result != kHseStatusNextExtension) {
        if (walk.result == kHseStatusKeepConnection) request->KeepAlive = 1;
        return true;
    }
    walk.kept = false;
    return false;
}

// Offers the request to the extensions: a request without method, and "OPTIONS *", visit each
// extension with their flag in turn; any other request gets one.
void WalkExtensions(RequestWalk& walk) {
    WorkingSet* server = walk.request->Server;
    walk.cursor = server != nullptr ? server->Extensions : nullptr;
    if (walk.cursor == nullptr || walk.scriptRefused) return;
    bool visitAll = walk.method == kMethodNone || walk.optionsStar;
    for (;;) {
        ZYMOIsapiReference* extension = nullptr;
        if (!ChooseExtension(walk, &extension)) return;
        walk.first = false;
        if (extension != nullptr && ServeWithExtension(walk, extension)) return;
        if (walk.script != nullptr || walk.cursor == nullptr || !visitAll) return;
    }
}

// A request no extension kept is answered with its file.
void AnswerWithFile(RequestWalk& walk) {
    HTTPRequest* request = walk.request;
    if (walk.optionsStar || walk.kept || request->Status != 200) return;
    // A URL that no extension took and that maps to no file names nothing of this server.
    if (request->FilePath == nullptr) {
        request->Status = 404;
        request->ContentLength = 0;
    } else {
        walk.result = ProcessHttpFile(request);
    }
}

// OPTIONS gets one answer: the final one, with what its extensions added to it, unless it was
// refused or something (a page, a redirect, the extension's own answer) went out already.
void AnswerOptions(RequestWalk& walk) {
    HTTPRequest* request = walk.request;
    if (!walk.optionsHandled) {
        if (VlmZymoDebugCategoryOn(kDbgHttp | kDbgHttpSummary))
            VlmZymoDebugPrint("ProcessHttpRequest:OPTIONS Method-Not Extended Error\n");
        request->Status = 510;
        request->ContentLength = 0;
    }
    if (request->ResponseFlags != kResponseFlagNoOptionsAnswer && request->ResponseStarted == 0 &&
        !(walk.optionsHandled && request->Error == kHseStatusError)) {
        walk.result = SendHttpResponse(request);
    }
}

}  // namespace

int ProcessHttpRequest(HTTPRequest* request) {
    RequestWalk walk(request);
    PrepareRequest(walk);
    if (walk.ecb != nullptr) {
        AnswerTransferRequest(walk);
        FindScriptExtension(walk);
        FillIsapiEcb(request, walk.ecb);
        RenewUserToken(walk);
        WalkExtensions(walk);
    }
    AnswerWithFile(walk);
    // A method no extension takes is refused with its 405 once its version says how to answer;
    // the connection closes as for any refused request.
    if (walk.method == kMethodNone && !walk.kept && request->MajorVersion == 1) {
        return ZymoSendLimitAnswer(request, 405);
    }
    if (walk.method == kMethodOptions) {
        AnswerOptions(walk);
    } else if (walk.result == 0 && !walk.kept) {
        walk.result = SendHttpResponse(request);
    }
    // A request without method keeps its connection, but not the form section or its files.
    ZymoEndRequest(request);
    if (walk.method != kMethodNone) CloseHTTP(request);
    return walk.result;
}
