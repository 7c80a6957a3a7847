// The scheduler: one thread per server that once a second watches the proxy port and
// the agent's own port, asks for reconfigurations, registers the agent with the proxy,
// purges expired user caches (config/CacheFolders.h), releases free memory and closes idle connections, and on
// the proxy recalls orphaned agents and cleans the list of agent extensions.
#pragma once

#include <cstdint>

#include "config/CacheFolders.h"

struct WorkingSet;

// Starts the thread unless one runs or the option Scheduler is off.
void VlmZymoStartScheduler(WorkingSet* server);
void ZYMOScheduler(void* server);
// The access list's change time (st_ctim) as last seen: it also moves when the file is
// replaced or its mode changes. Zero while the file is missing.
struct AccessListStamp {
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    bool operator==(const AccessListStamp&) const = default;
};

// One tick of the scheduler; tick is the count of ticks before it. The access list is read
// again when its change time differs from the one seen, but not on the first tick.
void SchedulerTick(WorkingSet* server, uint32_t tick, AccessListStamp* aclSeen);

// Closes the connections that sent nothing for more than 10 seconds (TLS ones excepted).
void CloseIdleConnections(WorkingSet* server);

// The proxy's tasks: recalls agents of the agent range that are not registered, and
// cleans the extension list (1 when it removed a record).
void BringBackAnyOrphans(WorkingSet* server);
int cleanUpIsapiList(WorkingSet* server);
