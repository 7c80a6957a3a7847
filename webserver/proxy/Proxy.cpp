#include "proxy/Proxy.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/DebugLog.h"
#include "http/HttpRequest.h"
#include "http/ServerVariables.h"
#include "http/WorkingSet.h"
#include "login/AccessList.h"
#include "login/Sessions.h"

namespace {

constexpr const char* kProxyOwnHeaders[] = {
    "Tarvex-WBEM-UserName",     "Tarvex-WBEM-AccountName", "Tarvex-WBEM-Flags", "Tarvex-HTTPServerVersion",
    "Tarvex-Original-Protocol", "File-Redirect",
};

void AddForwardedHeader(HTTPClient* client, const char* name, const char* value) {
  int root = client->Root;
  VlmZymoAddHeaderToTable(&root, &client->Group, &client->Headers, name, value);
}

}  // namespace

bool IsProxyOwnHeader(const char* name) {
  if (name == nullptr) return false;
  for (const char* own : kProxyOwnHeaders) {
    if (strcasecmp(name, own) == 0) return true;
  }
  return false;
}

int VlmZymoProxy(HTTPRequest* request, uint32_t address, uint32_t port, const char* url,
                 ZymoClientCallback callback, void* userData, ZymoClientCallback replyHandler) {
  WorkingSet* server = request->Server;
  HTTPClient* client = VlmZymoClientCreate(server, 0);
  if (client == nullptr) return 1;
  client->Callback = callback;
  client->UserData = userData;
  ZYMOClientSetUrl(client, url);
  ClientReport(client, kClientCreated);
  client = VlmZymoClientConnect(server, client, address, port, 0);
  if (client == nullptr) return 1;
  ClientReport(client, kClientConnected);
  VlmZymoDebugPrint("VlmZymoProxy[%d->%d]: '%s'\n", request->AcceptedSocket, client->Socket, url);
  VlmZymoSetupProxy(request, client, url, callback, userData, replyHandler);
  return 0;
}

void VlmZymoSetupProxy(HTTPRequest* request, HTTPClient* client, const char* url, ZymoClientCallback callback,
                       void* userData, ZymoClientCallback replyHandler) {
  VlmZymoDebugPrint("VlmZymoSetupProxy[%d->%d]: redirect '%s'\n", request->AcceptedSocket, client->Socket, url);
  const char* method = FindServerVariable(request, "REQUEST_METHOD");
  char protocol[32];
  std::snprintf(protocol, sizeof protocol, "HTTP/%u.%u", request->MajorVersion, request->MinorVersion);
  VlmZymoClientSetupRequest(client, method != nullptr && method[0] != '\0' ? method : "GET", url, protocol,
                            kClientNoThread, callback);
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
    std::string hash;
    uint32_t sequence = 0;
    if (session != nullptr) {
      LookUpAccessRecord(server, session->Name, &hash, nullptr);
      sequence = session->Slot.Current;
    }
    AddForwardedHeader(client, h->Name, CreateSecurityToken0003(h->Value, hash, sequence, 0).c_str());
  }
  if (session != nullptr) AddForwardedHeader(client, "Tarvex-WBEM-UserName", session->Name);
  AddForwardedHeader(client, "File-Redirect", "Allowed");
  char version[16];
  std::snprintf(version, sizeof version, "%03u%03u%03u%01u", server->MajorVersion % 1000, server->MinorVersion % 1000,
                server->BuildVersion % 1000, server->Final % 10);
  AddForwardedHeader(client, "Tarvex-HTTPServerVersion", version);
  AddForwardedHeader(client, "Tarvex-Original-Protocol", request->Tls != nullptr ? "HTTPS" : "HTTP");

  if (request->BodyFile != nullptr) {
    VlmZymoClientSendRequest(client, nullptr, 0, request->BodyFile);
  } else if (request->RequestLength > 0 && request->Request != nullptr && request->DataSize > 0) {
    VlmZymoClientSendRequest(client, request->Request, request->DataSize, nullptr);
  } else {
    VlmZymoClientSendRequest(client, nullptr, 0, nullptr);
  }
  VlmZymoClientFreeResources(client);
}
