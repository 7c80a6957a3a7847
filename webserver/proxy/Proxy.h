// Forwarding a request to another agent of the machine with the user's identity, and the
// server's login to, and logout from, a remote agent.
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/HttpClient.h"

struct HTTPRequest;
struct IsapiECB;
struct WorkingSet;

// The "/" extension's forwarding: the request goes to the agent on that address and port and
// its answer to the browser; 0 when the agent could not be reached (the caller answers 503).
int VlmZymoSetupProxy(IsapiECB* ecb, const char* host, uint32_t port);

// Headers only the forwarding server may set: a browser's copies are never forwarded.
bool IsProxyOwnHeader(const char* name);

// Connects a plain client to the agent and forwards the request (VlmZymoSetupProxy): 0, or 1
// when the agent could not be reached (the caller answers 503).
// With a method of its own the request is sent with it and without the browser's body.
int VlmZymoProxy(HTTPRequest* request, uint32_t address, uint32_t port, const char* url, ZymoClientCallback callback,
                 void* userData, ZymoClientCallback replyHandler, const char* method = nullptr);
// Sends the request on the connected client: the browser's headers without the proxy's own, the
// cookie as a type 3 token, the forwarding headers and the body; the reply handler relays the
// answer. Frees the client.
void VlmZymoSetupProxy(HTTPRequest* request, HTTPClient* client, const char* url, ZymoClientCallback callback,
                       void* userData, ZymoClientCallback replyHandler, const char* method = nullptr);

// A tag of an extension another agent serves ("<!./BASE/name>"): "/Proxy/LookupTag/BASE?name"
// (with "=" and the request's current tag value when one is set) goes to that agent; a 200
// answer's body becomes the request's tag file. True when it did.
bool RunRemoteExtensionTag(IsapiECB* ecb, const char* urlBase, const char* name, uint32_t* renderFlags, int argument);
// Its client callback; the user object is the tag's request and the answer's status (204 for a
// 200 answer without a body).
struct RemoteTag {
    HTTPRequest* Request;
    int Status;
};
int FormProgress(HTTPClient* client);

// Results of ZYMORemoteTavLogin.
enum RemoteLoginResult : int {
    kRemoteLoginDone = 0,
    kRemoteLoginNoAnswer = 1,
    kRemoteLoginTooLong = 2,
    kRemoteLoginRefused = 3,
    kRemoteLoginNoPage = 4,
    kRemoteLoginBufferTooSmall = 5,
    kRemoteLoginNoToken = 6,
    kRemoteLoginMissing = 7,
};

// Logs in to the login of REMOTE (a host name) as the user; the remote login cookie goes to
// TOKEN with a zero byte (*length in: the buffer's size; out: the cookie's length, or with
// result 5 the size needed).
int ZYMORemoteTavLogin(WorkingSet* server, const char* remote, const char* userId, const char* password, char* token,
                       uint32_t* length);
// 0 when logged out, else 1 or 4.
int ZYMORemoteTavLogout(WorkingSet* server, const char* remote);

// The client callbacks of the remote login.
int CheckServerBanner(HTTPClient* client);
int RemoteLoginResponse(HTTPClient* client);
int RemoteLoginTlsResponse(HTTPClient* client);

// Relays another agent's answer to the browser: its status line, its headers and the rest of its
// body file (remaining bytes from the file's current position).
void RedirectProcess(HTTPRequest* request, const char* statusLine, const ZymoHeaderEntry* headers, int bodyFd,
                     uint32_t remaining);
