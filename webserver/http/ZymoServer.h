// The public interface of the web server: start-up with a start record, the
// server handle (the WorkingSet), shutdown and the small services around them.
#pragma once

#include <cstdint>

#include "config/ExtensionRegistry.h"
#include "core/StartupRecord.h"
#include "core/WorkingSet.h"

// Results of ZYMOStartupHTTPServer besides system error numbers.
enum ZymoStartResult : int {
    kStartOk = 0,
    kStartNoMemory = 1,
    kStartBadRecord = 3,
    kStartTlsFailed = 4,
    kStartAgentRunning = 5,
    kStartHostUnresolved = 9,
    kStartLayerNotReady = 13,
};

inline constexpr uint32_t kServerInterfaceVersion = 4005;  // 4.5
inline constexpr unsigned kStartDelayMilliseconds = 5000;
inline constexpr int kShutdownWaitTries = 3;
// How long the last shutdown waits for the request threads that wait for a connection.
inline constexpr long kWaitingThreadsEndMs = 2000;

struct ZymoApiVersion {
    uint32_t Major;
    uint32_t Minor;
    const char* Name;
};
extern const ZymoApiVersion ZymoApiVersionTable[];

int ZYMOStartupHTTPServer(ZymoStartupRecord* start, WorkingSet** handle);
// Lends the rooms below the server the calls they ask of it (core/ServerCalls.h); the start does
// it, and tests of the request path that run no server.
void LendHttpServerCalls();
// The number of server instances still alive, 0 when the last went.
int ZYMOShutdownHTTPServer(WorkingSet* server);
void ZYMOBlockUnload();
void ZYMOAllowUnload();
void ZYMOSignalShutdown(WorkingSet* server);
void ZYMOWaitForShutdown(WorkingSet* server);
void ZYMOSetIsapiStackSize(WorkingSet* server, uint32_t size);
// On: connections from addresses other than this machine's are closed as they are accepted,
// before they hold a pool (an application that serves only local clients sets it).
void ZYMOAcceptLocalClientsOnly(WorkingSet* server, int on);
int ZYMOVerifyVersion(uint32_t* major, uint32_t* minor, const char* name);
int VlmZymoRemoveAgentRecord(WorkingSet* server, const char* name, uint32_t flags);

// Process-wide counts of this interface.
int ZymoInstanceCount();
// The folder of trusted certificates, kept process-wide by start-up.
const char* ZymoCertificateFolder();
// The start delay before the first server comes up; tests shorten it.
void ZymoSetStartDelay(unsigned milliseconds);
