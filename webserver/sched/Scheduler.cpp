// The scheduler thread, the user cache purge and the proxy's list cleaning.
#include "sched/Scheduler.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "client/HttpClient.h"
#include "config/ExtensionRegistry.h"
#include "config/ServerConfigFile.h"
#include "core/DebugLog.h"
#include "core/MemoryPool.h"
#include "core/HttpRequest.h"
#include "core/Ports.h"
#include "core/ServerCalls.h"
#include "core/WorkingSet.h"
#include "login/AccessList.h"

namespace {

constexpr uint32_t kTickMilliseconds = 1000;
// Compared with "more than": a connection silent for exactly 10 seconds stays, one silent for 11
// goes.
constexpr uint32_t kIdleSeconds = 10;
constexpr uint32_t kTooManyRequests = 30;
constexpr uint32_t kCleaningTicks = 30;
// Placeholder for SchedulerThread while the thread is being started; nonzero is enough to turn a
// second start away.
constexpr uint32_t kSchedulerStarting = 1;

// True when at least one of the given bits is set, so a mask of several flags asks "any of these",
// not "all of these".
bool Has(const WorkingSet* server, uint32_t flag) {
    return (__atomic_load_n(&server->StateFlags, __ATOMIC_ACQUIRE) & flag) != 0;
}
bool IsProxy(const WorkingSet* server) { return CurrentPort(server) == server->WBEMPort; }

// Both words are changed under the working set lock, since the |= is a read and a write and could
// otherwise lose a bit set by another thread.
void SetFlags(WorkingSet* server, uint32_t stateFlags, uint32_t portBits) {
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    server->StateFlags |= stateFlags;
    server->Port |= portBits;
}

std::string AddressText(uint32_t networkOrder) {
    // The bytes are read in memory order, which for a network-order address is the order of the
    // dotted text on any machine. The longest text is 15 characters and the terminator, so it
    // fits.
    const auto* b = reinterpret_cast<const uint8_t*>(&networkOrder);
    char text[20];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return text;
}

int RecordStatus(HTTPClient* client) {
    auto* status = static_cast<int*>(ZYMOClientGetUserObject(client));
    // Called by the HTTP client with the caller's int as user object. The status is stored only
    // once the response is complete, so a connection that fails or breaks off leaves the 0 that
    // GetStatus started with.
    if (status != nullptr && ZYMOClientState(client) == kClientResponseComplete) *status = ZYMOClientStatus(client);
    return 1;
}

// A GET of the URL; the status of the answer, 0 when none came.
int GetStatus(WorkingSet* server, const char* url) {
    int status = 0;
    ZYMOClientGetUrl(server, url, RecordStatus, &status);
    return status;
}

// Text that doesn't start with a number gives 0, which the list cleaning takes as "no port of its
// own".
uint32_t PortOf(const ZYMOIsapiReference* extension) {
    return static_cast<uint32_t>(std::strtoul(extension->HostInetPort, nullptr, 10));
}

// Once per connection: the deadline is marked shut as the connection is shut.
bool HeadersDeadlinePassed(HTTPRequest* request, uint32_t now) {
    // Values up to kDeadlineShut are not times and never count as passed. The exchange succeeds
    // only if the deadline is still the one just read; if another thread changed it in between,
    // the answer is false and the connection is left alone.
    uint32_t deadline = __atomic_load_n(&request->ReceiveDeadline, __ATOMIC_ACQUIRE);
    return deadline > kDeadlineShut && now > deadline &&
           __atomic_compare_exchange_n(&request->ReceiveDeadline, &deadline, kDeadlineShut, false, __ATOMIC_ACQ_REL,
                                       __ATOMIC_ACQUIRE);
}

}  // namespace

// Walks the request states under the working set lock and applies two separate rules: a passed
// receive deadline shuts the socket and leaves the closing to its thread, while a connection that
// stayed silent is shut and closed here. Blocking is raised for the length of the walk and must be
// lowered again on the way out.
void CloseIdleConnections(WorkingSet* server) {
    const char* name = "ZYMOScheduler";
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    ++server->Blocking;
    const uint32_t now = static_cast<uint32_t>(time(nullptr));
    for (ZymoRequestState* state = server->RequestStates; state != nullptr; state = state->Next) {
        if (VlmZymoDebugCategoryOn(kDbgTiming)) {
            time_t then = state->Time;
            char current[64], requested[64];
            time_t nowTime = now;
            ctime_r(&nowTime, current);
            ctime_r(&then, requested);
            current[std::strcspn(current, "\n")] = '\0';
            requested[std::strcspn(requested, "\n")] = '\0';
            VlmZymoDebugPrint("ZymoScheduler[-]: %s#%d currentTime='%s' requestTime='%s'\n",
                              state->Tag != nullptr ? state->Tag : "unknown", state->Line, current, requested);
        }
        HTTPRequest* request = state->Request;
        // This test comes first and doesn't look at Tls, so a deadline applies to TLS connections
        // too, unlike the idle rule below.
        if (request != nullptr && request->Socket != -1 && HeadersDeadlinePassed(request, now)) {
            // Shut, not closed: the request thread, blocked in its receive, sees the end and closes.
            VlmZymoDebugPrint("%s: %d request deadline passed, closing\n", name, request->AcceptedSocket);
            shutdown(request->Socket, SHUT_RDWR);
            continue;
        }
        // Idle means that nothing at all has come: no bytes, no parsed URI and no TLS session.
        // With a request time 11 seconds back the connection is closed, with 10 it is kept.
        if (request == nullptr || now - state->Time <= kIdleSeconds || request->FullUri != nullptr ||
            request->BytesReceived != 0 || request->Tls != nullptr || request->Socket == -1)
            continue;
        VlmZymoDebugPrint("%s: %d timeout, closing\n", name, request->AcceptedSocket);
        shutdown(request->Socket, SHUT_RDWR);
        OSCloseSocket(request->Socket);
        // Marks the socket as gone, so that the next tick's walk skips this entry instead of
        // closing a descriptor number that may by then belong to something else.
        request->Socket = -1;
    }
    --server->Blocking;
}

namespace {

void RegisterWithProxy(WorkingSet* server) {
    VlmZymoDebugCategoryOn(kDbgPort) && VlmZymoDebugPrint("%s: notify proxy\n", "ZYMOScheduler");
    SetFlags(server, kStateRegisterWithProxy, 0);
    // An agent of the second range sends no request; its flag stays set and Registered is left as
    // it was.
    if (server->StartRecord->Flags & kStartSecondAgentRange) return;
    {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        // The flag is tested and cleared under one lock, so that of several threads wanting to
        // register only the one that finds it set sends the request.
        if (!(server->StateFlags & kStateRegisterWithProxy)) return;
        server->StateFlags &= ~kStateRegisterWithProxy;
    }
    char url[96];
    std::snprintf(url, sizeof url, "http://%s:%d/Proxy/Registration", AddressText(server->HostNetIp).c_str(),
                  static_cast<int>(server->WBEMPort));
    // Any other status, including the 0 of an unreachable proxy, leaves Registered at 0, and the
    // next tick tries again.
    if (GetStatus(server, url) == 200) server->Registered = 1;
}

}  // namespace

// ---------------------------------------------------------------- thread

void VlmZymoStartScheduler(WorkingSet* server) {
    {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        if (server->SchedulerThread != 0 || (server->StateFlags & kStateSchedulerOff)) return;
        // Set inside the same lock as the test, so two callers at once can't both start a thread.
        server->SchedulerThread = kSchedulerStarting;
    }
    // A result of 0 means that no thread came up; the placeholder is taken back so that a later
    // call may try again.
    if (OSStartThread("ZYMOScheduler", ZYMOScheduler, server->StackSize, server) == 0)
        __atomic_store_n(&server->SchedulerThread, 0, __ATOMIC_RELEASE);
}

void ZYMOScheduler(void* argument) {
    auto* server = static_cast<WorkingSet*>(argument);
    // Lives as long as the thread and carries the access list's stamp from tick to tick. It starts
    // as zeros, the same value that stands for a missing file.
    AccessListStamp aclSeen;
    for (uint32_t tick = 0; !Has(server, kStateShutdown);) {
        SchedulerTick(server, tick, &aclSeen);
        ++tick;
        // Sleeps in slices of 100 ms, so a shutdown is noticed after about one slice and not a
        // whole second. The time a tick's own work takes comes on top, so tick counts are only
        // roughly seconds.
        for (uint32_t slept = 0; slept < kTickMilliseconds && !Has(server, kStateShutdown); slept += 100) OSSleep(100);
    }
    VlmZymoDebugPrint("%s: shutdown\n", "ZYMOScheduler");
    // Last access to the server: the zero tells others that the thread is done, and lets
    // VlmZymoStartScheduler start a new one.
    __atomic_store_n(&server->SchedulerThread, 0, __ATOMIC_RELEASE);
}

// The order matters. The watching steps come first and only set kStateReconfigureRequested; the
// step after them takes the flag and reconfigures within the same tick. Registration follows, so
// it works with the ports as they are after that. Purging, memory release and idle connections
// come next, and the countdown moves last.
void SchedulerTick(WorkingSet* server, uint32_t tick, AccessListStamp* aclSeen) {
    const char* name = "ZYMOScheduler";
    if (VlmZymoDebugCategoryOn(kDbgSslServer | kDbgPort)) {
        std::string now = LocalTimeText();
        now = now.substr(0, now.find('\n'));
        VlmZymoDebugPrint("In ZYMOScheduler(), TAV wakes up, WorkingSet->Port:%d,%s---------->\n",
                          static_cast<int>(server->Port), now.c_str());
    }
    // Countdown passes through 0 in a single tick, because the end of this function then takes it
    // to -1. Starting from 3, the orphans are recalled on the fourth tick and not again.
    if (IsProxy(server) && server->Countdown == 0) BringBackAnyOrphans(server);

    if (!(server->StartRecord->Flags & kStartSecondAgentRange) && !IsProxy(server)) {
        char path[1024];
        struct stat status {};
        AccessListStamp changed;
        // When stat fails the stamp keeps its zeros, so a list that disappears counts as a change
        // and is read again just like one that was edited.
        if (stat(VlmZymoGetAclFileName(server, path), &status) == 0)
            changed = {static_cast<int64_t>(status.st_ctim.tv_sec), static_cast<int64_t>(status.st_ctim.tv_nsec)};
        if (changed != *aclSeen) {
            if (tick != 0) ReadAccessList(server);
            *aclSeen = changed;
        }
        // Nobody holds the proxy port while this agent still listens on its own: it asks for a
        // reconfiguration with kPortLeave. This is skipped while one is running or the server is
        // going down.
        if (!Has(server, kStateReconfiguring | kStateShutdown | kStateShutdownDone) &&
            !VlmZymoIsPortBound(kProxyPort, server) && AreWeListening(CurrentPort(server), server))
            SetFlags(server, kStateReconfigureRequested, kPortLeave);
    }

    // Looked at on every tenth tick only. The agent believes it has a listening socket, yet its
    // port doesn't answer as listening, so a rebind is requested.
    if (Has(server, kStateSleepModeCheck) && !Has(server, kStateReconfiguring) && !Has(server, kStateShutdownDone) &&
        server->ListenSocket != -1 && tick % 10 == 0 && !AreWeListening(CurrentPort(server), server)) {
        VlmZymoDebugCategoryOn(kDbgPort) &&
            VlmZymoDebugPrint("%s: %d not listening\n", name, static_cast<int>(CurrentPort(server)));
        SetFlags(server, kStateRebindOnly | kStateReconfigureRequested, kPortRebind);
    }

    if (Has(server, kStateReconfigureRequested) && !Has(server, kStateShutdown | kStateShutdownDone)) {
        {
            CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
            // Cleared before the call and not after it, so that a request made while
            // ReconfigureServer runs is kept for the next tick. The lock is released before the
            // call.
            server->StateFlags &= ~kStateReconfigureRequested;
        }
        ReconfigureServer(server);
    }

    // The proxy keeps the registry itself: a registration with itself would only reconfigure it.
    if (server->Registered == 0 && IsProxy(server)) server->Registered = 1;
    if (server->Registered == 0) RegisterWithProxy(server);

    if (!Has(server, kStateAutoDeleteUsersOff)) {
        // Minutes win over days when both are set: 30 minutes give 1800, 2 days give 172800. A
        // period of 0 turns the purge off and must be tested before the modulo. Tick 0 is a
        // multiple of every period, so a purge also runs right at the start.
        uint32_t period = server->Options.UserExpirationMinutes > 0
                              ? static_cast<uint32_t>(server->Options.UserExpirationMinutes) * 60
                              : static_cast<uint32_t>(server->Options.UserExpirationDays) * 86400;
        if (period != 0 && tick % period == 0) VlmZymoPurgeUserCache(server, period);
    }

    if (server->Options.ReleaseFreeMemoryMinutes > 0) {
        unsigned age = static_cast<unsigned>(server->Options.ReleaseFreeMemoryMinutes) * 60;
        // The age normally comes from the option, 5 minutes giving 300. Under pressure it falls to
        // 10, so that more recently freed memory goes too: either once for each time
        // kStateTooManyPools is set, or on every tick with more than 30 active requests.
        if (Has(server, kStateTooManyPools)) {
            CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
            server->StateFlags &= ~kStateTooManyPools;
            age = 10;
        } else if (uint32_t active = __atomic_load_n(&server->ActiveRequests, __ATOMIC_ACQUIRE);
                   active > kTooManyRequests) {
            VlmZymoDebugPrint("%s: Too many active requests(%d), release memory now!\n", name,
                              static_cast<int>(active));
            age = 10;
        }
        VlmZymoReleaseMemoryPool(age, ZYMO_HERE);
    }

    if (server->ListenSocket != -1) CloseIdleConnections(server);

    const uint32_t next = tick + 1;
    // Cleaning waits until the countdown has run out, which gives recalled agents time to
    // register. After that it runs when next is 30, 60 and so on, that is on ticks 29 and 59.
    if (server->Countdown < 0) {
        if (IsProxy(server) && next % kCleaningTicks == 0) {
            VlmZymoDebugCategoryOn(kDbgIsapi) &&
                VlmZymoDebugPrint("Scheduler calling cleanupIsapiList() with timer = %d\n", static_cast<int>(next));
            cleanUpIsapiList(server);
        }
    } else {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        --server->Countdown;
    }
}

// ---------------------------------------------------------------- proxy tasks

void BringBackAnyOrphans(WorkingSet* server) {
    // The ports are copied under the lock and the lock is dropped before the loop, because probing
    // ports and waiting for HTTP answers may take long and would hold up every other user of the
    // working set.
    std::vector<uint32_t> registered;
    {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        for (ZYMOIsapiReference* e = server->Extensions; e != nullptr; e = e->Next) registered.push_back(PortOf(e));
    }
    for (uint32_t port = kAgentFirstPort; port < kAgentLastPort; ++port) {
        bool known = false;
        for (uint32_t p : registered) known = known || p == port;
        // kAgentLastPort itself is not probed. A port that is already registered or that nobody
        // holds is passed over; what remains is an agent that runs but is missing from the list.
        if (known || !VlmZymoIsPortBound(port, server)) continue;
        char url[96];
        std::snprintf(url, sizeof url, "http://%s:%d/Proxy/Reconnect", AddressText(server->HostNetIp).c_str(),
                      static_cast<int>(port));
        VlmZymoDebugCategoryOn(kDbgSslServer) &&
            VlmZymoDebugPrint("BringBackAnyOrphans() doing a reconnect to orphan %s\n", url);
        // The status is not looked at: the request only asks the agent to come back, and nothing
        // is added to the list here.
        GetStatus(server, url);
    }
}

// Three passes in a fixed order: ghosts, then duplicates, then records without a partner. Each
// works on what the one before left, so the partner count sees neither ghosts nor duplicates. The
// lock is held from the first pass to the end, as the loops keep pointers into the list.
int cleanUpIsapiList(WorkingSet* server) {
    const char* header = "cleanUpIsapiList()";
    VlmZymoDebugPrint("%s called\n", header);
    bool removed = false;
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    auto remove = [&](ZYMOIsapiReference* e, const char* why) {
        VlmZymoDebugPrint("%s %s isapi->Name=%s, isapi->HostInetPort=%s\n", header, why, e->Name, e->HostInetPort);
        removed = true;
        // The loops go on from the returned entry, since the removed one must not be used for
        // stepping any more.
        return VlmZymoRemoveExtension(server, e, 0);
    };
    // An extension without a port of its own is never taken for a ghost.
    for (ZYMOIsapiReference* e = server->Extensions; e != nullptr;)
        e = PortOf(e) == 0 || VlmZymoIsPortBound(PortOf(e), server) ? e->Next : remove(e, "Removing ghost");
    for (ZYMOIsapiReference* e = server->Extensions; e != nullptr; e = e->Next) {
        for (ZYMOIsapiReference* later = e->Next; later != nullptr;) {
            // The earlier record stays and the later one goes. On one port, two "/" records are
            // duplicates, and so are two different names that are both not "/". A "/" beside
            // another name is the normal pair of an agent and is left alone.
            bool samePort = OSStrICmp(e->HostInetPort, later->HostInetPort) == 0;
            bool bothRoot = std::strcmp(e->Name, "/") == 0 && std::strcmp(later->Name, "/") == 0;
            bool otherNames = OSStrICmp(e->Name, later->Name) != 0 && std::strcmp(e->Name, "/") != 0 &&
                              std::strcmp(later->Name, "/") != 0;
            later = samePort && (bothRoot || otherNames) ? remove(later, "Removing Duplicate") : later->Next;
        }
    }
    std::map<uint32_t, int> perPort;
    for (ZYMOIsapiReference* e = server->Extensions; e != nullptr; e = e->Next) ++perPort[PortOf(e)];
    for (ZYMOIsapiReference* e = server->Extensions; e != nullptr;) {
        uint32_t port = PortOf(e);
        // Within the agent range a port must have exactly two records. The counts are not lowered
        // during the loop, so a port with one or three records loses all of them. Ports outside
        // the range are not judged.
        bool single = port >= kAgentFirstPort && port < kAgentLastPort && perPort[port] != 0 && perPort[port] != 2;
        e = single ? remove(e, "Removing Isapi record that doesn't have a single partner port,") : e->Next;
    }
    if (VlmZymoDebugCategoryOn(kDbgIsapi)) {
        VlmZymoDebugPrint("------ cleanUpIsapiList()'s current snapshot of the Proxy's Isapi List -----\n");
        int index = 0;
        for (ZYMOIsapiReference* e = server->Extensions; e != nullptr; e = e->Next)
            VlmZymoDebugPrint(" [%d] has: Port=%s, Name=%s, Url=%s\n", index++, e->HostInetPort, e->Name, e->UrlBase);
        VlmZymoDebugPrint("--------------------------------------------------------------------------\n");
    }
    // The configuration is read and written again only after a removal; a pass that finds nothing
    // leaves the file untouched.
    if (removed) {
        VlmZymoReadConfiguration(server);
        VlmZymoWriteConfiguration(server);
    }
    return removed ? 1 : 0;
}
