// What the rooms below the server ask of it: the server lends them these calls as it starts, so
// that they need not know the room that serves them.
#pragma once

#include <cstdint>
#include <string>

struct HeldConnection;
struct HTTPRequest;
struct IsapiECB;
struct WorkingSet;

struct ZymoServerCalls {
    // Serves a held request on a new request thread; false when it cannot (held stays open).
    bool (*ServeHeldConnection)(HeldConnection& held);
    // The reconfiguration a scheduler tick runs when one was asked for.
    void (*Reconfigure)(WorkingSet* server);
    // Points the request at the URL (its path becomes the request line) as a single login does.
    void (*RewriteRequestLine)(const char* url, HTTPRequest* request);
    // Sends the bytes to the request's client as an extension's WriteClient does; 1 when sent.
    int (*WriteClient)(HTTPRequest* request, const void* buffer, uint32_t* size, uint32_t reserved);
    // Runs a qualified page tag ("/BASE/name") of an exported table or of another agent; false when
    // no handler ran.
    bool (*RunExtensionTag)(IsapiECB* ecb, const char* urlBase, const char* name, uint32_t* renderFlags, int argument);
    // Applies the option items of a query as the option pages do.
    int (*SetObjectWorkingSet)(IsapiECB* ecb, const char* query, std::string* pagePath);
};

// Lends the calls (a table that lives as long as the program); a later lending replaces them.
void LendServerCalls(const ZymoServerCalls* calls);
// The lent calls; each does nothing (and answers false or 0) until the server lent them.
bool ServeHeldConnectionAgain(HeldConnection& held);
void ReconfigureServer(WorkingSet* server);
void RewriteRequestLine(const char* url, HTTPRequest* request);
int WriteToClient(HTTPRequest* request, const void* buffer, uint32_t* size);
bool RunQualifiedTag(IsapiECB* ecb, const char* urlBase, const char* name, uint32_t* renderFlags, int argument);
void ApplyObjectQuery(IsapiECB* ecb, const char* query);
