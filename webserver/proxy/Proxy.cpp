/*
 * Passes requests on to other servers, fetches tag outputs from them and logs in to or out of a
 * remote server. VlmZymoProxy creates and connects an HTTPClient, the longer VlmZymoSetupProxy
 * fills in the headers and sends the request, and callbacks follow the exchange by the client's
 * state. What a callback learns goes into a RemoteTag or RemoteSession on the caller's stack,
 * which is read as soon as the client call returns. Answers for the browser are collected in a
 * cache file and then sent by RedirectProcess; tag answers become the request's tag file instead.
 * The remote login first probes the login page, because its version and cookie decide how the
 * login is sent.
 */
#include "proxy/Proxy.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/DebugLog.h"
#include "core/ZymoStrings.h"
#include "core/HttpRequest.h"
#include "core/ExtensionControlBlock.h"
#include "core/ServerVariables.h"
#include "core/WorkingSet.h"
#include "login/AccessList.h"
#include "login/Sessions.h"
#include "pages/PageEngine.h"
#include "core/ServerCalls.h"

// Sends an answer to the request's client: the head if statusLine is given, then at most remaining
// bytes of bodyFd from its current position. It takes over bodyFd and closes it, so the caller
// must not use it afterwards. A negative bodyFd means there is no body.
void RedirectProcess(HTTPRequest* request, const char* statusLine, const ZymoHeaderEntry* headers, int bodyFd,
                     uint32_t remaining) {
    VlmZymoDebugPrint("RedirectProcess[%d]: '%s'\n", request->AcceptedSocket, statusLine != nullptr ? statusLine : "");
    if (statusLine != nullptr) {
        std::string text = HeaderSafe(statusLine) + "\r\n";
        for (const ZymoHeaderEntry* h = headers; h != nullptr; h = h->Next)
            if (h->Name != nullptr && h->Value != nullptr)
                text += HeaderSafe(h->Name) + ": " + HeaderSafe(h->Value) + "\r\n";
        text += "\r\n";
        uint32_t size = static_cast<uint32_t>(text.size());
        WriteToClient(request, text.data(), &size);
    }
    if (bodyFd >= 0) {
        // The request's own buffer size may be 0. An empty buffer would make each read return 0
        // and end the loop with nothing sent, hence the 8192.
        std::vector<char> buffer(request->DataInSize != 0 ? request->DataInSize : 8192);
        while (remaining > 0) {
            size_t want = remaining < buffer.size() ? remaining : buffer.size();
            ssize_t got = ::read(bodyFd, buffer.data(), want);
            // Ends the body at the end of the file or at a read error, even when remaining is not
            // used up.
            if (got <= 0) break;
            if (VlmZymoDebugCategoryOn(kDbgClient)) {
                char title[64];
                std::snprintf(title, sizeof title, "RedirectProcess[%d]", request->AcceptedSocket);
                VlmZymoHexDump(title, buffer.data(), static_cast<int>(got));
            }
            // WriteToClient takes the size by address, so it gets a copy; remaining is counted
            // down by what was read.
            uint32_t size = static_cast<uint32_t>(got);
            WriteToClient(request, buffer.data(), &size);
            remaining -= static_cast<uint32_t>(got);
        }
        ::close(bodyFd);
    }
    if (request->Method == kMethodOptions) request->ResponseFlags = kResponseFlagNoOptionsAnswer;
}

namespace {

// Names that a client may not pass through, matched in IsProxyOwnHeader. The account name and the
// flags are dropped without a replacement; VlmZymoSetupProxy writes the other four itself.
constexpr const char* kProxyOwnHeaders[] = {
    "Tarvex-WBEM-UserName",     "Tarvex-WBEM-AccountName",  "Tarvex-WBEM-Flags",
    "Tarvex-HTTPServerVersion", "Tarvex-Original-Protocol", "File-Redirect",
};

// root is a local copy, so what the call stores through its address does not reach client->Root.
void AddForwardedHeader(HTTPClient* client, const char* name, const char* value) {
    int root = client->Root;
    VlmZymoAddHeaderToTable(&root, &client->Group, &client->Headers, name, value);
}

// The agent's body goes to the client's cache file, relayed once the answer is complete.
int ForwardProgress(HTTPClient* client) {
    // Naming the cache file when the body starts makes the client's temporary file the one
    // RelayAnswer opens. An answer without a body names no file here and is relayed as its head
    // alone.
    if (ZYMOClientState(client) == kClientBodyBegins) {
        ZYMOClientSetCacheFileName(client, ZYMOClientTempFileName(client));
    }
    return 1;
}

// Runs as the completion callback, when the head and the body file are both there. It hands the
// open file to RedirectProcess, which closes it.
int RelayAnswer(HTTPClient* client) {
    HTTPRequest* request = client->Request;
    if (request == nullptr) return 1;
    int fd = -1;
    uint32_t size = 0;
    const char* file = ZYMOClientCacheFileName(client);
    // O_NOFOLLOW makes the open fail when the file name itself is a link; the answer then goes out
    // without a body.
    if (file != nullptr) fd = ::open(file, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        // The seek to the end gives the size, and the seek back is needed because RedirectProcess
        // reads from the current position. A failed seek gives size 0.
        off_t end = ::lseek(fd, 0, SEEK_END);
        ::lseek(fd, 0, SEEK_SET);
        size = end > 0 ? static_cast<uint32_t>(end) : 0;
    }
    RedirectProcess(request, client->StatusLine, client->ResponseHeaders, fd, size);
    return 1;
}

}  // namespace

// Forwards the current request, method and body included, and relays the answer to its client. It
// returns 1 for success, the reverse of VlmZymoProxy, whose 0 means the request was handed over.
// The host has to be something OSInetAddr can turn into an address.
int VlmZymoSetupProxy(IsapiECB* ecb, const char* host, uint32_t port) {
    if (ecb == nullptr || ecb->ConnID == nullptr || host == nullptr) return 0;
    HTTPRequest* request = ecb->ConnID;
    uint32_t address = OSInetAddr(host);
    if (address == INADDR_NONE) return 0;
    std::string url = request->FullUri != nullptr ? request->FullUri : "/";
    // The query is joined on again for the agent: the URI "/a" with the query "x=1" is sent as
    // "/a?x=1".
    const char* query = FindServerVariable(request, "QUERY_STRING");
    if (query != nullptr && query[0] != '\0') url += std::string("?") + query;
    return VlmZymoProxy(request, address, port, url.c_str(), ForwardProgress, nullptr, RelayAnswer) == 0 ? 1 : 0;
}

// Compares whole names without regard to case, as HTTP header names are case-blind;
// "file-redirect" matches as well. A null name counts as not reserved.
bool IsProxyOwnHeader(const char* name) {
    if (name == nullptr) return false;
    for (const char* own : kProxyOwnHeaders) {
        if (strcasecmp(name, own) == 0) return true;
    }
    return false;
}

// Connects to the address and sends the request with the given callbacks. Returns 0 when the
// request was handed to the client and 1 when no client could be created or connected. A null
// method means the method and body of the request itself.
int VlmZymoProxy(HTTPRequest* request, uint32_t address, uint32_t port, const char* url, ZymoClientCallback callback,
                 void* userData, ZymoClientCallback replyHandler, const char* method) {
    WorkingSet* server = request->Server;
    HTTPClient* client = VlmZymoClientCreate(server, 0);
    if (client == nullptr) return 1;
    // The callback and its user data have to be in place before the first ClientReport, since
    // FormProgress resets its status on kClientCreated.
    client->Callback = callback;
    client->UserData = userData;
    ZYMOClientSetUrl(client, url);
    ClientReport(client, kClientCreated);
    // The returned pointer replaces the client, so the old one must not be used after this line.
    client = VlmZymoClientConnect(server, client, address, port, 0);
    if (client == nullptr) return 1;
    ClientReport(client, kClientConnected);
    VlmZymoDebugPrint("VlmZymoProxy[%d->%d]: '%s'\n", request->AcceptedSocket, client->Socket, url);
    VlmZymoSetupProxy(request, client, url, callback, userData, replyHandler, method);
    return 0;
}

// Builds the forwarded request from the incoming one and sends it. The client's resources are
// released at the end, so the caller must not touch the client afterwards.
void VlmZymoSetupProxy(HTTPRequest* request, HTTPClient* client, const char* url, ZymoClientCallback callback,
                       void* userData, ZymoClientCallback replyHandler, const char* ownMethod) {
    VlmZymoDebugPrint("VlmZymoSetupProxy[%d->%d]: redirect '%s'\n", request->AcceptedSocket, client->Socket, url);
    // A method of the caller's own also means that no body is forwarded, see the send step below.
    const char* method = ownMethod != nullptr ? ownMethod : FindServerVariable(request, "REQUEST_METHOD");
    char protocol[32];
    std::snprintf(protocol, sizeof protocol, "HTTP/%u.%u", request->MajorVersion, request->MinorVersion);
    VlmZymoClientSetupRequest(client, method != nullptr && method[0] != '\0' ? method : "GET", url, protocol,
                              kClientNoThread, callback);
    // Set before anything is sent, because the callbacks find their user data and the request
    // through these fields.
    client->UserData = userData;
    client->CompletionCallback = replyHandler;
    client->Request = request;

    WorkingSet* server = request->Server;
    ZymoSession* session = request->Session;
    for (const ZymoHeaderEntry* h = request->Headers; h != nullptr; h = h->Next) {
        if (h->Name == nullptr || h->Value == nullptr) continue;
        // Only this server vouches for the user and the forwarding.
        if (IsProxyOwnHeader(h->Name)) continue;
        if (strcasecmp(h->Name, "Cookie") != 0) {
            AddForwardedHeader(client, h->Name, h->Value);
            continue;
        }
        // The cookie is not copied but rebuilt from its value, the user's access record and the
        // session's current sequence number. Without a session the hash is empty and the sequence
        // 0.
        std::string hash;
        uint32_t sequence = 0;
        if (session != nullptr) {
            LookUpAccessRecord(server, session->Name, &hash, nullptr);
            sequence = session->Slot.Current;
        }
        AddForwardedHeader(client, h->Name, CreateSecurityToken0003(h->Value, hash, sequence, 0).c_str());
    }
    // A header of this name sent by the client was dropped in the loop above, so the agent sees a
    // user name just when this server has a session for the request.
    if (session != nullptr) AddForwardedHeader(client, "Tarvex-WBEM-UserName", session->Name);
    AddForwardedHeader(client, "File-Redirect", "Allowed");
    char version[16];
    // Fixed width, ten digits: version 5.2 build 11 with Final 1 gives "0050020111". The
    // remainders keep each number within its digits, so the text fits the buffer.
    std::snprintf(version, sizeof version, "%03u%03u%03u%01u", server->MajorVersion % 1000, server->MinorVersion % 1000,
                  server->BuildVersion % 1000, server->Final % 10);
    AddForwardedHeader(client, "Tarvex-HTTPServerVersion", version);
    AddForwardedHeader(client, "Tarvex-Original-Protocol", request->Tls != nullptr ? "HTTPS" : "HTTP");

    // The body belongs to the page request and not to a call with its own method, such as the GET
    // for a tag, so it is left out. Otherwise a body stored in a file goes before one held in
    // memory, and the one in memory is sent for the two POST methods when it is not empty.
    if (ownMethod != nullptr) {
        VlmZymoClientSendRequest(client, nullptr, 0, nullptr);
    } else if (request->BodyFile != nullptr) {
        VlmZymoClientSendRequest(client, nullptr, 0, request->BodyFile);
    } else if ((request->Method == kMethodPost || request->Method == kMethodMPost) && request->Request != nullptr &&
               request->DataSize > 0) {
        VlmZymoClientSendRequest(client, request->Request, request->DataSize, nullptr);
    } else {
        VlmZymoClientSendRequest(client, nullptr, 0, nullptr);
    }
    VlmZymoClientFreeResources(client);
}

// ---- remote tags -------------------------------------------------------------------

namespace {

// A tag name or value goes into the request line as it is: printable, no blank, nothing that
// starts a query item, a fragment or another tag.
bool FitsRequestLine(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
        auto u = static_cast<unsigned char>(*c);
        // Blanks, control characters and all bytes from 0x7F up are refused. "Disk=2" passes,
        // while "a&b" and "a b" do not.
        if (u <= 0x20 || u >= 0x7F || std::strchr("&#<>%?", u) != nullptr) return false;
    }
    return true;
}

}  // namespace

// Follows a tag request through its states: created resets the status, the start of the body names
// the file, the complete answer decides whether it is usable, and the final state tells the client
// whether to keep the file. The RemoteTag is the link back to RunRemoteExtensionTag.
int FormProgress(HTTPClient* client) {
    auto* tag = static_cast<RemoteTag*>(ZYMOClientGetUserObject(client));
    uint32_t state = ZYMOClientState(client);
    if (tag == nullptr || tag->Request == nullptr) return 1;
    HTTPRequest* request = tag->Request;
    if (state == kClientCreated) {
        tag->Status = 0;
    } else if (state == kClientBodyBegins) {
        // The body of an error answer gets no cache file name, so it cannot end up in the page as
        // tag output.
        if (ZYMOClientStatus(client) == 200) ZYMOClientSetCacheFileName(client, ZYMOClientTempFileName(client));
    } else if (state == kClientResponseComplete) {
        tag->Status = ZYMOClientStatus(client);
        const char* file = ZYMOClientCacheFileName(client);
        struct stat status {};
        // lstat looks at the entry itself and does not follow a link. The size must be above 0,
        // since an empty file has nothing to render.
        if (tag->Status == 200 && file != nullptr && ::lstat(file, &status) == 0 && status.st_size > 0) {
            // The file becomes the request's tag file and also enters its list of temporary files.
            RequestSetText(request, &request->TagFileName, file, ZYMO_HERE);
            VlmZymoPushFileName(request, &request->TempFileList, file, 1);
        } else if (tag->Status == 200) {
            // An empty answer with status 200 is changed to 204, so the tests for 200 here and in
            // RunRemoteExtensionTag treat it as no output.
            tag->Status = 204;
        }
    } else if (state == kClientFinal) {
        bool kept = tag->Status == 200;
        VlmZymoDebugCategoryOn(kDbgForm) &&
            VlmZymoDebugPrint(kept ? "%s[%d]: '%s'\n" : "%s[%d]: '%s' empty\n", "FormProgress", request->AcceptedSocket,
                              client->FullUrl != nullptr ? client->FullUrl : "");
        return kept ? 0 : 1;  // 0 keeps the body file: it is the tag file now
    }
    return 1;
}

// Asks the server on the extension's port for the output of one tag. True means that FormProgress
// has stored a file with content as the request's TagFileName; false covers unsuitable names, a
// failed connection and an empty or refused answer.
bool RunRemoteExtensionTag(IsapiECB* ecb, const char* urlBase, const char* name, uint32_t*, int) {
    if (ecb == nullptr || ecb->ConnID == nullptr || urlBase == nullptr || name == nullptr) return false;
    HTTPRequest* request = ecb->ConnID;
    const char* value = request->CurrentTagValue;
    // Tested before the URL is built, because a "?" or "&" inside a name would change the meaning
    // of the request line.
    if (!FitsRequestLine(urlBase) || !FitsRequestLine(name) || (value != nullptr && !FitsRequestLine(value)))
        return false;
    uint32_t port = 0;
    int registered = 0;
    // The returned extension is not needed, just the recorded port. It stays 0 for an extension
    // that is not registered, and kProxyPort is used then.
    VlmZymoIsLocalExtension(request, urlBase, &port, &registered);
    if (port == 0) port = kProxyPort;
    // The base "/AGENT", the tag "Temp" and the value "3" give "/Proxy/LookupTag/AGENT?Temp=3".
    std::string url = std::string("/Proxy/LookupTag") + urlBase + "?" + name;
    if (value != nullptr) url += std::string("=") + value;
    RemoteTag tag{request, 0};
    // FormProgress fills the local tag while this call runs, so the exchange has to be finished
    // when it returns. No reply handler is given: the answer is meant for the page and is not
    // relayed to the browser.
    if (VlmZymoProxy(request, OSInetAddr("127.0.0.1"), port, url.c_str(), FormProgress, &tag, nullptr, "GET") != 0)
        return false;
    return tag.Status == 200;
}

// ---- remote login -----------------------------------------------------------------

namespace {

// Applies to the user id and the password together, not to each of them.
constexpr size_t kLoginInputLimit = 254;
constexpr int kLoginAttempts = 3;
constexpr int kLogoutAttempts = 3;

// What one remote login or logout learned from its requests.
struct RemoteSession {
    std::string userId;
    std::string password;
    // Tells "no answer" from "refused" when a request fails.
    bool connected = false;
    int status = 0;
    int major = 0;
    int minor = 0;
    std::string heldCookie;  // "Tarvex-ZYMD=..." the probe sent or was given
    std::string newCookie;   // the one the login answered with
    bool success = false;
    // Set when no security token could be made from the cookie, user id and password; the login
    // then ends with kRemoteLoginTooLong.
    bool tokenMissing = false;
    bool stop = false;  // no further attempt
};

RemoteSession* SessionOf(HTTPClient* client) { return static_cast<RemoteSession*>(ZYMOClientGetUserObject(client)); }

// "Tarvex-ZYMD=..." of a cookie text, cut at ';' ("" when it holds none).
std::string LoginToken(const char* text) {
    // "a=1; Tarvex-ZYMD=xy; path=/" gives "Tarvex-ZYMD=xy": the name stays in front and the
    // attributes after the semicolon are dropped. The search is case-sensitive.
    const char* at = text != nullptr ? std::strstr(text, kTokenName) : nullptr;
    if (at == nullptr) return "";
    const char* end = std::strchr(at, ';');
    return std::string(at, end != nullptr ? static_cast<size_t>(end - at) : std::strlen(at));
}

// The common part of the three callbacks: connection, status and the answer's login cookie.
void NoteAnswer(HTTPClient* client, RemoteSession* session) {
    uint32_t state = ZYMOClientState(client);
    if (state == kClientConnected) session->connected = true;
    if (state == kClientStatusLine) session->status = ZYMOClientStatus(client);
    if (state == kClientHeaderLine) {
        const char* line = ZYMOClientHeader(client);
        if (line != nullptr && strncasecmp(line, "Set-Cookie:", 11) == 0) {
            // 11 is the length of "Set-Cookie:". A cookie header without the token leaves
            // newCookie alone, and a later one with a token replaces the earlier.
            std::string token = LoginToken(line + 11);
            if (!token.empty()) session->newCookie = token;
        }
    }
}

// The format must hold exactly one "%s". A URL that does not fit gives an empty text instead of a
// shortened address.
std::string LoginUrl(const char* format, const char* remote) {
    char url[kMaxClientUrlLength + 1];
    int n = std::snprintf(url, sizeof url, format, remote);
    return n > 0 && static_cast<size_t>(n) < sizeof url ? url : "";
}

// Step one of login and logout: the remote login page, its server's version and the cookie held
// for it. 0, or the result that ends the call.
int ProbeLoginPage(WorkingSet* server, const char* remote, RemoteSession* session) {
    std::string url = LoginUrl("http://%s:2301/vlmlogin.htm", remote);
    if (url.empty()) return kRemoteLoginNoAnswer;
    session->newCookie.clear();
    ZYMOClientGetUrl(server, url.c_str(), CheckServerBanner, session);
    if (!session->connected) return kRemoteLoginNoAnswer;
    // The store held a cookie for the page, or the page gave the first one.
    if (session->heldCookie.empty()) session->heldCookie = session->newCookie;
    // Cleared so that a cookie found here later can come from nothing but the login answer.
    session->newCookie.clear();
    if (session->status != 200 || session->heldCookie.empty()) return kRemoteLoginNoPage;
    return 0;
}

}  // namespace

// Serves the probe and the logout. While the request is being sent it records the cookie that goes
// out, and from the answer it reads the server's version.
int CheckServerBanner(HTTPClient* client) {
    RemoteSession* session = SessionOf(client);
    NoteAnswer(client, session);
    uint32_t state = ZYMOClientState(client);
    if (state == kClientHeaderAboutToBeSent) {
        const char* value = nullptr;
        const char* name = ZYMOClientWhichHeader(client, &value);
        if (name != nullptr && strcasecmp(name, "Cookie") == 0) session->heldCookie = LoginToken(value);
    } else if (state == kClientHeaderLine) {
        const char* line = ZYMOClientHeader(client);
        int major = 0;
        int minor = 0;
        // Both numbers must be read: "Server: TarvexHTTPServer/5.2" gives 5 and 2. Any other
        // banner leaves the values as they were, at first 0, which selects the older login.
        if (line != nullptr && std::sscanf(line, "Server: TarvexHTTPServer/%d.%d", &major, &minor) == 2) {
            session->major = major;
            session->minor = minor;
        }
    }
    return 1;
}

// Callback of the HTTPS login. Success is taken from the answer's own header line and not from the
// HTTP status; the comparison covers the first 21 characters and is case-sensitive.
int RemoteLoginTlsResponse(HTTPClient* client) {
    RemoteSession* session = SessionOf(client);
    NoteAnswer(client, session);
    if (ZYMOClientState(client) == kClientHeaderLine) {
        const char* line = ZYMOClientHeader(client);
        if (line != nullptr && std::strncmp(line, "VlmTav-Login: success", 21) == 0) session->success = true;
    }
    return 1;
}

// Callback of the older login, which sends no form: the user id and password are worked into the
// cookie on its way out, and status 200 means success.
int RemoteLoginResponse(HTTPClient* client) {
    RemoteSession* session = SessionOf(client);
    NoteAnswer(client, session);
    uint32_t state = ZYMOClientState(client);
    if (state == kClientHeaderAboutToBeSent) {
        const char* value = nullptr;
        const char* name = ZYMOClientWhichHeader(client, &value);
        if (name != nullptr && strcasecmp(name, "Cookie") == 0) {
            // The token replaces the whole cookie value. An empty one is noted in tokenMissing,
            // which ZYMORemoteTavLogin checks after the request.
            std::string token =
                VlmZymoManufactureSecurityToken(value, session->userId.c_str(), session->password.c_str());
            if (token.empty()) session->tokenMissing = true;
            ZYMOClientUpdateHeader(client, token.c_str());
        }
    } else if (state == kClientHeadersSent) {
        // Written directly after the client's own headers, so the line needs its own line end.
        // ZYMORemoteTavLogin has already refused user ids that contain a line break.
        std::string line = "Tarvex-WBEM-UserName: " + session->userId + "\r\n";
        ZYMOClientSendBytes(client, line.data(), static_cast<uint32_t>(line.size()));
    } else if (state == kClientStatusLine) {
        session->success = session->status == 200;
        // After status 400 no further attempt is made; other failures are tried again.
        if (session->status == 400) session->stop = true;
    }
    return 1;
}

// Probes and logs in up to three times, by HTTPS form or by token depending on the version found.
// On success token receives "name=value" with a closing zero, and length its size without the
// zero.
int ZYMORemoteTavLogin(WorkingSet* server, const char* remote, const char* userId, const char* password, char* token,
                       uint32_t* length) {
    if (server == nullptr || remote == nullptr || userId == nullptr || password == nullptr || userId[0] == '\0' ||
        password[0] == '\0')
        return kRemoteLoginMissing;
    if (std::strlen(userId) + std::strlen(password) > kLoginInputLimit) return kRemoteLoginTooLong;
    // The user id goes into a header line of the older login.
    if (std::strpbrk(userId, "\r\n") != nullptr) return kRemoteLoginRefused;
    RemoteSession session;
    session.userId = userId;
    session.password = password;
    int result = kRemoteLoginRefused;
    for (int attempt = 1; attempt <= kLoginAttempts; ++attempt) {
        VlmZymoDebugCategoryOn(kDbgClient | kDbgSecurity) &&
            VlmZymoDebugPrint("ZYMORemoteTavLogin: remotesystem <%s> attempt %d\n", remote, attempt);
        // The probe of each attempt starts without the old connection state and cookie, so each
        // login works with the cookie the page has now.
        session.connected = false;
        session.status = 0;
        session.heldCookie.clear();
        int probe = ProbeLoginPage(server, remote, &session);
        // A failed probe ends the call at once; the repeats are for the login request itself.
        if (probe != 0) return probe;
        // The probe has set these fields too. Without the reset a login that got no connection
        // would look like one that was answered.
        session.connected = false;
        session.status = 0;
        session.success = false;
        // Version 4 and later take the form on port 2381; versions up to 3, and servers with an
        // unknown banner, take the token on port 2301.
        if (session.major > 3) {
            std::string url = LoginUrl("https://%s:2381/proxy/ssllogin", remote);
            // The login form decodes its values; the name is taken as it comes.
            std::string body = "user=" + session.userId + "&password=" + FormValue(session.password) + "&redirecturl=/";
            ZYMOClientPostUrlEx(server, url.c_str(), "application/x-www-form-urlencoded", nullptr, body.data(),
                                static_cast<uint32_t>(body.size()), RemoteLoginTlsResponse, &session);
            if (!session.connected) result = kRemoteLoginNoAnswer;
            // Success without a new cookie is tried again. If no attempt brings a cookie, success
            // is still set after the last one and the call ends with kRemoteLoginNoToken.
            if (session.success && !session.newCookie.empty()) break;
            if (session.connected) result = kRemoteLoginRefused;
        } else {
            std::string url = LoginUrl("http://%s:2301/proxy/loginresponse", remote);
            ZYMOClientGetUrl(server, url.c_str(), RemoteLoginResponse, &session);
            if (session.tokenMissing) return kRemoteLoginTooLong;
            if (!session.connected) {
                result = kRemoteLoginNoAnswer;
                // No connection is worth another attempt; result already holds the answer in case
                // this was the last.
                continue;
            }
            if (session.success) break;
            result = kRemoteLoginRefused;
            if (session.stop) break;
        }
    }
    if (!session.success) return result;
    if (session.newCookie.empty()) return kRemoteLoginNoToken;
    // Counts the closing zero: a cookie of 40 characters needs 41 bytes. A buffer that is too
    // small gets 41 in length, while success reports 40.
    uint32_t needed = static_cast<uint32_t>(session.newCookie.size() + 1);
    if (token == nullptr || length == nullptr || *length < needed) {
        if (length != nullptr) *length = needed;
        // The remote login has taken place by now, and its cookie is lost with the session object.
        // A caller that repeats the call with a larger buffer logs in anew.
        return kRemoteLoginBufferTooSmall;
    }
    std::memcpy(token, session.newCookie.c_str(), needed);
    *length = needed - 1;
    return kRemoteLoginDone;
}

// Returns 0 once the logout page answers with a redirect, else the probe's result or
// kRemoteLoginNoAnswer. The probe comes first because its version decides between HTTPS on port
// 2381 and HTTP on port 2301.
int ZYMORemoteTavLogout(WorkingSet* server, const char* remote) {
    if (server == nullptr || remote == nullptr) return kRemoteLoginNoAnswer;
    VlmZymoDebugPrint("ZYMORemoteTavLogout[%d]: remotesystem <%s>\n", static_cast<int>(::gettid()), remote);
    RemoteSession session;
    int probe = ProbeLoginPage(server, remote, &session);
    if (probe != 0) return probe;
    std::string url =
        LoginUrl(session.major > 3 ? "https://%s:2381/vlmlogout.htm" : "http://%s:2301/vlmlogout.htm", remote);
    for (int attempt = 1; attempt <= kLogoutAttempts; ++attempt) {
        if (attempt > 1) {
            VlmZymoDebugPrint("ZYMORemoteTavLogout[%d]: retrying logout %d\n", static_cast<int>(::gettid()), attempt);
        }
        session.connected = false;
        // Reset for each attempt, so a 302 can come from this request alone and not from an
        // earlier one.
        session.status = 0;
        ZYMOClientGetUrl(server, url.c_str(), CheckServerBanner, &session);
        // Any other status, 200 included, counts as not logged out and leads to the next attempt.
        if (session.status == 302) return 0;
    }
    return kRemoteLoginNoAnswer;
}
