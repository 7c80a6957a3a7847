// A connection taken from its request thread while its request waits (a login's turn), and
// its return to the server.
#pragma once

#include <netinet/in.h>

#include <string>

struct WorkingSet;
struct HTTPRequest;
struct ssl_st;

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
// Serves the held request again on a new request thread (through the server's calls,
// core/ServerCalls.h); false when it cannot (held stays open).
bool ResumeConnection(HeldConnection& held);
void CloseHeldConnection(HeldConnection& held);
