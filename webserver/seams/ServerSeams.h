// Seams between the server's start-up, connection threads and configuration pass
// and the parts of the server that come later. Each answers as the server does
// while that part is absent; the part's own code replaces the function of the
// same name (and removes it from ServerSeams.cpp).
#pragma once

#include <openssl/ssl.h>

#include <cstdint>

#include "config/ExtensionRegistry.h"

struct WorkingSet;
struct HTTPRequest;

// Request path: parses one request of the connection and processes it.
// The request parser fills this seam with
//   int VlmZymoParseHttp(HTTPRequest* request, char** buffer, uint32_t* allocatedSize,
//                        uint32_t* bytesReceived, uint32_t* readPosition);
// called on the connection's own buffer fields (DataInBuffer, DataInSize,
// BytesReceived, ReadPosition). Until then a request is read and the connection closed.
int ServeConnectionRequest(HTTPRequest* request);

// Agent checks: 5 when an agent of this server's name answers on the port, else 0.
int VerifyAgentOnPort(WorkingSet* server, uint32_t port);
// HTTP client: asks the proxy on port 2301 to hand its port over; the HTTP status
// of the answer (0 when none came).
int SendProxyReconnect(WorkingSet* server);
// Scheduler: starts the one-second housekeeping thread.
void StartScheduler(WorkingSet* server);
// Ini files: reads and applies the server's options, writes the generated file.
void ReadServerIniFiles(WorkingSet* server);
void WriteGeneratedIniFile(WorkingSet* server);
// Home-page files named by the [HomePageFiles] section of the home-page ini file.
void VlmZymoCheckHomePageFiles(WorkingSet* server);
// HTTP client: tells the agent on the port to rebuild its client TLS context
// (GET /proxy/resetclientcas).
void AskAgentToResetClientCas(WorkingSet* server, const char* port);
// Agent configuration of the other agents of the machine.
void SetupAgentConfiguration(WorkingSet* server);
void ReleaseAgentConfiguration(WorkingSet* server);
// User cache folders of an extension name (all of them for a null name).
void VlmZymoDeleteCacheFiles(WorkingSet* server, const char* name);
// The server's own "/" extension: its entry points.
void RootExtensionEntryPoints(ZYMOIsapiReference* reference);
// A private copy of the host entry in the server's pool; sets HostEntity and counts.
void CopyHostEntity(WorkingSet* server, const hostent* entry);
