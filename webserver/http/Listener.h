// Listeners and connection threads: the port order and binding, the accept loops
// of the plain and the TLS port, one request thread per connection, the request
// state trace and the follow-up of a port change.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>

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
// Non-zero when the port cannot be bound (someone holds it).
int VlmZymoIsPortBound(uint32_t port, WorkingSet* server);
// 1 when something accepts connections on the port.
int AreWeListening(uint32_t port, WorkingSet* server);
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

// A connection taken from its request thread, holding no pool: its socket, TLS session and
// the bytes of its request, to be served again later.
struct HeldConnection {
    WorkingSet* server = nullptr;
    int socket = -1;
    ssl_st* tls = nullptr;
    sockaddr_in client{};
    std::string bytes;
};
// Takes the connection of a whole request from it: the request thread then ends without an
// answer. False (nothing taken) when the request cannot be sent through again.
bool HoldConnection(HTTPRequest* request, HeldConnection* held);
// Serves the held request on a new request thread; false when it cannot (held stays open).
bool ResumeConnection(HeldConnection& held);
void CloseHeldConnection(HeldConnection& held);

void VlmZymoUpdateRequestState(HTTPRequest* request, const char* tag, int line);
void UpdateIsapiPort(WorkingSet* server, uint32_t oldPort);
void ReconfigureHttpServer(WorkingSet* server);
