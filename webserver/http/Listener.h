// Listeners and connection threads: the port order and binding, the accept loops
// of the plain and the TLS port, one request thread per connection, the request
// state trace and the follow-up of a port change.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>

#include "core/HeldConnection.h"
#include "core/Ports.h"

struct WorkingSet;
struct HTTPRequest;
struct ssl_st;

// The listeners hold a whole burst of connections; the test bind of the TLS port keeps 5.
inline constexpr int kListenBacklog = SOMAXCONN;
inline constexpr int kTestListenBacklog = 5;
inline constexpr int kBindAttempts = 8;

// Sets Port to the next port to try; 1 when it chose a port.
int VlmZymoChooseNextPort(WorkingSet* server);
// Makes the plain listening socket (under critical section 2); 0 or an error number.
int ConnectPort(WorkingSet* server);
void WaitTillNetworkUp(WorkingSet* server);

// Thread bodies; the argument is the WorkingSet (accept loops) or the HTTPRequest.
void ZYMOConnection(void* server);
void ZYMOSSLServerListener(void* server);
void HTTPRequestThread(void* request);
int VlmZymoStartSSLServerListener(WorkingSet* server);
// Stops the TLS listener when this agent runs it.
void StopSSLServerListener(WorkingSet* server);
// Closes the listening sockets so that the accept loops return.
void ShutdownCommunications(WorkingSet* server);

// Serves a held request on a new request thread (the resumer of core/HeldConnection.h); false
// when it cannot (held stays open).
bool ServeHeldConnection(HeldConnection& held);

void VlmZymoUpdateRequestState(HTTPRequest* request, const char* tag, int line);
void UpdateIsapiPort(WorkingSet* server, uint32_t oldPort);
void ReconfigureHttpServer(WorkingSet* server);
