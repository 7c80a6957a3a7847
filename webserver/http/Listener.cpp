// Listeners and connection threads of the web server.
#include "http/Listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>

#include "core/DebugLog.h"
#include "config/ExtensionRegistry.h"
#include "http/HttpParser.h"
#include "core/HttpRequest.h"
#include "http/PendingConnections.h"
#include "core/MemoryPool.h"
#include "core/OSEvents.h"
#include "config/ServerConfigFile.h"
#include "config/ServerOptions.h"
#include "http/ConfigurationPass.h"
#include "tls/TlsContexts.h"
#include "core/WorkingSet.h"
#include "login/Sessions.h"
#include "login/LoginTurns.h"

namespace {

constexpr uint32_t kScanFirstPort = 49400;
constexpr uint32_t kScanLastPort = 49499;
constexpr int kSslPortTries = 3;
constexpr int kHoldPollMilliseconds = 1000;

// The TLS listener's stop flag: one TLS listener per process (the proxy's).
std::atomic<bool> processSslListenerStop{false};

uint32_t Now() { return static_cast<uint32_t>(time(nullptr)); }

// The time text of a connection's lines is made only when the debug log is on.
bool DebugOn() { return ProcessDebugLogState().debugOn; }

bool InShutdown(const WorkingSet* server) {
    return (__atomic_load_n(&server->StateFlags, __ATOMIC_ACQUIRE) & kStateShutdown) != 0;
}

// Reuses the first record of this client without a request, else adds one.
ZymoClientRecord* TakeClientRecord(WorkingSet* server, HTTPRequest* request) {
    uint32_t address = 0;
    std::memcpy(&address, request->ClientAddress, sizeof address);
    ZymoClientRecord** link = &server->Connections;
    ZymoClientRecord* record = nullptr;
    for (; *link != nullptr; link = &(*link)->Next)
        if ((*link)->Address == address && (*link)->Request == nullptr) {
            record = *link;
            break;
        }
    if (record == nullptr) {
        int root = static_cast<int>(server->PoolRoot);
        PoolGroup group = server->PoolGroup;
        record = VlmZymoCallocRecord<ZymoClientRecord>(&root, &group, ZYMO_HERE);
        if (record == nullptr) return nullptr;
        record->Address = address;
        record->Port = request->ClientPort;
        record->FirstSeen = Now();
        *link = record;
    }
    record->LastSeen = Now();
    record->Request = request;
    record->Spare = 0;
    if (record->Block != nullptr && VlmZymoCheckMemory(record->Block, ZYMO_HERE))
        VlmZymoFreeMemory(record->Block, ZYMO_HERE);
    record->Block = nullptr;
    return record;
}

// A TLS connection gets the receive and send timeouts of the request path before
// its thread starts, so that a client that never finishes its handshake cannot hold
// the thread; a plain one gets them when its first request is read.
void SetConnectionTimeouts(int socket) {
    timeval timeout{kReceiveTimeoutSeconds, 0};
    OSSetSockOpt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    OSSetSockOpt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

// Removes the request's state record from the server's list; the caller holds critical section 2.
// Takes the request's state record out of the server's list and returns it (null when it was
// not there); the caller holds critical section 2.
ZymoRequestState* UnlinkRequestState(WorkingSet* server, HTTPRequest* request) {
    ZymoRequestState* state = nullptr;
    for (ZymoRequestState** link = &server->RequestStates; *link != nullptr; link = &(*link)->Next)
        if (*link == request->State) {
            state = *link;
            *link = state->Next;
            break;
        }
    request->State = nullptr;
    return state;
}

void RemoveRequestState(WorkingSet* server, HTTPRequest* request) {
    if (ZymoRequestState* state = UnlinkRequestState(server, request)) VlmZymoFreeMemory(state, ZYMO_HERE);
}

// Adds the request's state record to the server's list; the caller holds critical section 2.
// It is stamped now: the scheduler closes a connection whose state is older than its idle
// time, so one whose thread has not started yet must not look idle.
bool AddRequestState(WorkingSet* server, HTTPRequest* request) {
    int root = static_cast<int>(server->PoolRoot);
    PoolGroup group = server->PoolGroup;
    auto* state = VlmZymoCallocRecord<ZymoRequestState>(&root, &group, ZYMO_HERE);
    if (state == nullptr) return false;
    state->Request = request;
    state->Time = Now();
    state->Next = server->RequestStates;
    server->RequestStates = state;
    request->State = state;
    return true;
}

// The request thread waits for its marker before it starts; the starter stores it.
void StoreThreadMarker(void* request, unsigned long thread) {
    __atomic_store_n(&static_cast<HTTPRequest*>(request)->ThreadMarker, static_cast<uint32_t>(thread | 1),
                     __ATOMIC_RELEASE);
}

// Makes the request record of an accepted connection and starts its thread. Critical
// section 2 is held only while the record joins the server's lists.
// A held connection resumes with the bytes of its request already received (preload).
bool StartRequestThread(WorkingSet* server, int socket, const sockaddr_in& client, SSL* tls, uint32_t accepted = Now(),
                        const std::string* preload = nullptr) {
    if (tls != nullptr) SetConnectionTimeouts(socket);
    int root = static_cast<int>(server->PoolRoot);
    PoolGroup group = kNewPoolGroup;
    auto* request = VlmZymoCallocRecord<HTTPRequest>(&root, &group, ZYMO_HERE);
    if (request == nullptr) return false;
    request->Size = kHttpRequestSize;
    request->PoolGroup = group;
    request->Socket = socket;
    request->AcceptedSocket = socket;
    request->BodyFd = -1;
    std::memcpy(request->ClientAddress, &client.sin_addr.s_addr, 4);
    request->ClientPort = ntohs(client.sin_port);
    request->Server = server;
    request->Tls = tls;
    request->ReceiveDeadline = accepted + kHeadersDeadlineSeconds;
    if (preload != nullptr) {
        const auto size = static_cast<uint32_t>(preload->size());
        request->DataInBuffer = static_cast<char*>(VlmZymoCallocMemory(&root, &group, 1, size + 1, ZYMO_HERE));
        if (request->DataInBuffer == nullptr) {
            VlmZymoReleasePoolGroup(root, group, ZYMO_HERE);
            return false;
        }
        std::memcpy(request->DataInBuffer, preload->data(), size);
        request->DataInSize = size + 1;
        request->BytesReceived = size;
    }
    OSInetNtoa(client.sin_addr.s_addr, request->ClientAddressText, sizeof request->ClientAddressText);
    VlmZymoNamePool(root, group, request->ClientAddressText, ZYMO_HERE);
    {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        request->Client = TakeClientRecord(server, request);
        if (request->Client != nullptr && !AddRequestState(server, request)) {
            request->Client->Request = nullptr;
            request->Client = nullptr;
        }
        if (request->Client == nullptr) {
            VlmZymoReleasePoolGroup(root, group, ZYMO_HERE);
            return false;
        }
        __atomic_add_fetch(&server->ActiveRequests, 1, __ATOMIC_RELEASE);
    }
    // The thread of an ended connection serves the next one when one waits.
    unsigned long thread =
        OSStartReusableThread("HTTPRequestThread", HTTPRequestThread, server->StackSize, request, StoreThreadMarker);
    if (thread == 0) {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        __atomic_sub_fetch(&server->ActiveRequests, 1, __ATOMIC_RELEASE);
        request->Client->Request = nullptr;
        RemoveRequestState(server, request);
        VlmZymoReleasePoolGroup(root, group, ZYMO_HERE);
        return false;
    }
    return true;  // the marker is stored; the request may be gone already
}

// One accept; returns the socket, or -1 with *error set (0 for errors not worth
// reporting) and *systemError the error as the system gave it.
int AcceptOne(int listenSocket, sockaddr_in* client, int* error, int* systemError) {
    socklen_t length = sizeof *client;
    int socket = OSAccept(listenSocket, reinterpret_cast<sockaddr*>(client), &length);
    *systemError = socket < 0 ? errno : 0;
    *error = socket < 0 ? OSGetLastError("accept") : 0;
    return socket;
}

// Tracks accepts that fail for want of a free descriptor: such a failure waits a moment
// before the next try instead of spinning, and each run of them is logged once.
class DescriptorShortage {
public:
    // True when the failed accept was one of them (after the wait).
    bool Failed(const char* name, int listenSocket, int systemError) {
        if (systemError != EMFILE && systemError != ENFILE) return false;
        if (!inShortage_)
            VlmZymoDebugPrint("%s[%dw]: no free descriptor (%d), waiting\n", name, listenSocket, systemError);
        inShortage_ = true;
        OSSleep(kWaitMilliseconds);
        return true;
    }
    void Accepted() { inShortage_ = false; }

private:
    static constexpr int kWaitMilliseconds = 50;
    bool inShortage_ = false;
};

// True when the connection comes from another machine while only this machine's clients are
// served: it is closed at once, before it holds a pool, a TLS session or a thread.
bool RefusedAsNotLocal(WorkingSet* server, int socket, const sockaddr_in& client, const char* name) {
    if (__atomic_load_n(&server->LocalClientsOnly, __ATOMIC_ACQUIRE) == 0) return false;
    if (IsLocalClientAddress(server, reinterpret_cast<const uint8_t*>(&client.sin_addr.s_addr))) return false;
    if (DebugOn()) {
        char text[16];
        OSInetNtoa(client.sin_addr.s_addr, text, sizeof text);
        VlmZymoDebugPrint("%s[%d]: %s is no client of this machine, refused\n", name, socket, text);
    }
    OSCloseSocket(socket);
    return true;
}

bool TooManyPools(WorkingSet* server, const char* name, int listenSocket) {
    int pools = VlmZymoPoolCount(static_cast<int>(server->PoolRoot));
    if (pools <= kPoolCapForConnections) return false;
    VlmZymoDebugPrint("%s[%dw]: Lot of memory held (%d pools), release now\n", name, listenSocket, pools);
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    server->StateFlags |= kStateTooManyPools;
    return true;
}

// Connections of a client address beyond its share wait here, unserved and holding no pool,
// until one of that address's connections ends; so one address cannot hold every pool, and a
// burst of one browser is served in turn. Process-wide: the request threads of every server
// of the process hand their places on through it.
struct ParkedConnection {
    WorkingSet* server;
    int socket;
    sockaddr_in client;
    SSL* tls;
    uint32_t accepted;
};
struct ParkedConnections {
    std::mutex lock;
    std::deque<ParkedConnection> list;
};
ParkedConnections& ProcessParkedConnections() {
    static ParkedConnections parked;
    return parked;
}

void CloseParked(const ParkedConnection& parked) {
    if (parked.tls != nullptr) SSL_free(parked.tls);
    OSCloseSocket(parked.socket);
}

int HeldBy(WorkingSet* server, uint32_t address) {
    int held = 0;
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    for (const ZymoClientRecord* record = server->Connections; record != nullptr; record = record->Next)
        if (record->Address == address && record->Request != nullptr) ++held;
    return held;
}

// True when the connection waits or was refused because its address holds its share already:
// the socket (and TLS session) then belong to the parking list or are closed.
bool ParkedForItsShare(WorkingSet* server, int socket, const sockaddr_in& client, SSL* tls, const char* name) {
    const uint32_t address = client.sin_addr.s_addr;
    const int held = HeldBy(server, address);
    if (held < kConnectionsPerClient) return false;
    bool parked = false;
    {
        ParkedConnections& all = ProcessParkedConnections();
        std::lock_guard<std::mutex> guard(all.lock);
        int waiting = 0;
        for (const ParkedConnection& p : all.list)
            if (p.server == server && p.client.sin_addr.s_addr == address) ++waiting;
        if (waiting < kParkedPerClient && all.list.size() < kParkedConnections) {
            all.list.push_back({server, socket, client, tls, Now()});
            parked = true;
        }
    }
    if (DebugOn()) {
        char text[16];
        OSInetNtoa(address, text, sizeof text);
        VlmZymoDebugPrint("%s[%d]: %s holds %d connections, %s\n", name, socket, text, held,
                          parked ? "waits" : "refused");
    }
    if (!parked) CloseParked({server, socket, client, tls, 0});
    return true;
}

// A connection of the address ended: the next one of it that waits, still inside its
// headers deadline, is served; the ones past it are closed.
void ServeParked(WorkingSet* server, uint32_t address) {
    for (;;) {
        ParkedConnection next{};
        {
            ParkedConnections& all = ProcessParkedConnections();
            std::lock_guard<std::mutex> guard(all.lock);
            auto found = std::find_if(all.list.begin(), all.list.end(), [&](const ParkedConnection& p) {
                return p.server == server && p.client.sin_addr.s_addr == address;
            });
            if (found == all.list.end()) return;
            next = *found;
            all.list.erase(found);
        }
        if (InShutdown(server) || Now() > next.accepted + kHeadersDeadlineSeconds ||
            !MakeRoomForPending(server, address, false) ||
            !StartRequestThread(server, next.socket, next.client, next.tls, next.accepted)) {
            CloseParked(next);
            continue;
        }
        return;
    }
}

// At the end of an accept loop: the server's waiting connections are closed.
void CloseAllParked(WorkingSet* server) {
    std::deque<ParkedConnection> closing;
    {
        ParkedConnections& all = ProcessParkedConnections();
        std::lock_guard<std::mutex> guard(all.lock);
        for (auto p = all.list.begin(); p != all.list.end();) {
            if (p->server == server) {
                closing.push_back(*p);
                p = all.list.erase(p);
            } else {
                ++p;
            }
        }
    }
    for (const ParkedConnection& p : closing) CloseParked(p);
}

// Binds again after the listening socket was closed; a pass that binds nothing
// waits a second before the loop tries again.
void Reconfigure(WorkingSet* server, const char* name, int listenSocket) {
    VlmZymoDebugPrint("%s[%dw]: reconfiguring\n", name, listenSocket);
    WaitTillNetworkUp(server);
    int flags = kConfigureHandOverAndBind | kConfigureNoAgentExtensions;
    if (server->StateFlags & kStateRebindOnly) flags |= kConfigureBindOnly;
    if (ConfigureHTTPServer(server, flags, nullptr) != 0 && !InShutdown(server)) OSSleep(1000);
}

void UpdateConfigurationFile(WorkingSet* server) {
    VlmZymoReadConfiguration(server);
    VlmZymoWriteConfiguration(server);
}

bool IsHeld(WorkingSet* server, const char* uri) {
    // An empty list (the usual case) needs no section: a hold added meanwhile is seen next time.
    if (uri == nullptr || __atomic_load_n(&server->HoldUrlList, __ATOMIC_ACQUIRE) == nullptr) return false;
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    for (ZymoTextEntry* entry = server->HoldUrlList; entry != nullptr; entry = entry->Next)
        if (entry->Text != nullptr && OSStrICmp(entry->Text, uri) == 0) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- held connections

bool ServeHeldConnection(HeldConnection& held) {
    if (held.server == nullptr || InShutdown(held.server)) return false;
    if (!StartRequestThread(held.server, held.socket, held.client, held.tls, Now(), &held.bytes)) return false;
    held.socket = -1;
    held.tls = nullptr;
    return true;
}

// ---------------------------------------------------------------- ports

int VlmZymoChooseNextPort(WorkingSet* server) {
    ZymoStartupRecord* start = server->StartRecord;
    uint32_t forbidden = 0;
    if (server->Port & kPortLeave) {
        forbidden = CurrentPort(server);
        server->Port = 0;
    }
    if (start->Flags & kStartSecondAgentRange) {
        start->PreferredPort = 0;
        start->FirstPort = static_cast<uint16_t>(kAgentFirstPort2);
        start->LastPort = static_cast<uint16_t>(kAgentLastPort2);
    }
    if (start->PreferredPort == 0 && start->FirstPort == 0 && start->LastPort == 0) {
        start->PreferredPort = static_cast<uint16_t>(kProxyPort);
        start->FirstPort = static_cast<uint16_t>(kAgentFirstPort);
        start->LastPort = static_cast<uint16_t>(kAgentLastPort);
    }
    uint32_t preferred = start->PreferredPort;
    const uint32_t first = start->FirstPort;
    const uint32_t last = start->LastPort;
    if (server->Port == 0 && (start->Flags & kStartTryProxyPortFirst) && !(start->Flags & kStartSecondAgentRange))
        preferred = kProxyPort;
    uint32_t candidate = preferred != 0 ? preferred : first;
    const uint32_t effectiveLast = last != 0 ? last : candidate;
    if (server->Port & kPortRebind) {
        server->Port &= kPortNumberMask;
        if (server->Port != preferred && (server->Port < first || server->Port > last)) server->Port = 0;
        if (server->Port != 0) return 1;  // the current port is kept
    } else if (server->Port != 0) {
        candidate = server->Port == preferred ? first : server->Port + 1;
    }
    if (candidate == 0 || (candidate != preferred && candidate > effectiveLast) || candidate == server->Port) return 0;
    server->Port = candidate;
    return candidate == forbidden ? 0 : 1;
}

void WaitTillNetworkUp(WorkingSet* server) {
    while ((server->StateFlags & kStateShutdownDone) == 0) {
        int socket = OSSocket(AF_INET, SOCK_STREAM, 0);
        if (socket >= 0) {
            VlmZymoDebugPrint("%s[%d]: ok\n", "WaitTillNetworkUp", socket);
            OSCloseSocket(socket);
            return;
        }
        VlmZymoDebugPrint("%s[%d]: error %d\n", "WaitTillNetworkUp", socket, errno);
        OSSleep(1000);
    }
}

int ConnectPort(WorkingSet* server) {
    const char* name = "ConnectPort";
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    server->StateFlags |= kStateListening;
    int socket = OSSocket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0) {
        int error = errno;
        VlmZymoDebugPrint("%s[%dw]: error %d\n", name, socket, error);
        server->ListenSocket = -1;
        return error;
    }
    bool retry = (server->Port & kPortHandover) != 0;
    server->Port &= ~kPortHandover;
    int attempts = 0;
    bool triedAny = false;
    int lastError = EADDRINUSE;
    for (;;) {
        if (attempts < 5) {
            bool changed = VlmZymoChooseNextPort(server) != 0;
            if (!changed && (triedAny || CurrentPort(server) == 0)) break;  // the order is used up
        } else {
            uint32_t port = kScanFirstPort;
            while (port <= kScanLastPort && VlmZymoIsPortBound(port, server)) ++port;
            if (port > kScanLastPort) break;
            server->Port = port;
        }
        triedAny = true;
        sockaddr_in address = BindAddress(server, CurrentPort(server), false);
        if (OSBind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            if (OSListen(socket, kListenBacklog) != 0) {
                int error = errno;
                OSCloseSocket(socket);
                server->ListenSocket = -1;
                return error;
            }
            VlmZymoDebugPrint("%s[%dw]: listening at %d\n", name, socket, static_cast<int>(CurrentPort(server)));
            server->ListenSocket = socket;
            return 0;
        }
        lastError = errno;
        VlmZymoDebugPrint("Bind errno:--->%d,port:%d, %s", lastError, static_cast<int>(CurrentPort(server)),
                          LocalTimeText().c_str());
        if (!OSIsAddressInUse(lastError)) break;
        if (!retry) continue;
        if (++attempts > kBindAttempts) break;
        VlmZymoDebugPrint("%s[%dw]: retry %d of %d\n", name, socket, attempts, kBindAttempts);
        OSSleep(1000);
        server->Port |= kPortRebind;
    }
    OSCloseSocket(socket);
    server->ListenSocket = -1;
    return lastError;
}

// ---------------------------------------------------------------- accept loops

void ZYMOConnection(void* argument) {
    const char* name = "ZYMOConnection";
    auto* server = static_cast<WorkingSet*>(argument);
    VlmZymoDebugPrint("%s[%dw]: signaling\n", name, server->ListenSocket);
    OSSignalSemaphoreEvent(server->StartedEvent, ZYMO_HERE);
    DescriptorShortage shortage;
    for (;;) {
        int listenSocket = server->ListenSocket;
        if (InShutdown(server)) break;
        if (listenSocket == -1) {
            // Closed between two accepts: rebind now, as after a failed accept.
            if ((server->StateFlags & kStateReconfiguring) == 0) break;
            Reconfigure(server, name, listenSocket);
            continue;
        }
        VlmZymoDebugPrint("%s[%dw]: waiting\n", name, listenSocket);
        sockaddr_in client{};
        int error = 0;
        int systemError = 0;
        int socket = AcceptOne(listenSocket, &client, &error, &systemError);
        if (InShutdown(server)) {
            if (socket >= 0) OSCloseSocket(socket);
            break;
        }
        if (socket < 0) {
            // An error not worth reporting is passed over, unless the socket was closed
            // under the loop (a reconfiguration).
            if (server->ListenSocket == listenSocket && shortage.Failed(name, listenSocket, systemError)) continue;
            if (error == 0 && server->ListenSocket == listenSocket) {
                VlmZymoDebugPrint("%s[%dw]: ignore %d\n", name, listenSocket, systemError);
                continue;
            }
            VlmZymoDebugPrint("%s[%dw]: error %d\n", name, listenSocket, error);
            {
                CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
                if (server->ListenSocket == listenSocket) {
                    OSCloseSocket(listenSocket);
                    server->ListenSocket = -1;
                }
            }
            if ((server->Port & (kPortRebind | kPortLeave)) || (server->StateFlags & kStateReconfiguring)) {
                Reconfigure(server, name, listenSocket);
                continue;
            }
            VlmZymoDebugPrint("%s[%dw]: not reconfiguring\n", name, listenSocket);
            break;
        }
        shortage.Accepted();
        DebugOn() && VlmZymoDebugPrint("%s[%d]: opened %s", name, socket, LocalTimeText().c_str());
        if (RefusedAsNotLocal(server, socket, client, name)) continue;
        if (TooManyPools(server, name, listenSocket)) {
            OSCloseSocket(socket);
            continue;
        }
        if (ParkedForItsShare(server, socket, client, nullptr, name)) continue;
        MakeRoomForPending(server, client.sin_addr.s_addr, true);
        if (!StartRequestThread(server, socket, client, nullptr)) {
            OSCloseSocket(socket);
            break;
        }
    }
    {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        // A rebind that raced the shutdown (the scheduler moving the agent) made a socket of its own.
        if (InShutdown(server) && server->ListenSocket != -1) {
            OSCloseSocket(server->ListenSocket);
            server->ListenSocket = -1;
        }
        UpdateConfigurationFile(server);
    }
    CloseAllParked(server);
    DropHeldLogins(server);
    VlmZymoDebugPrint("%s[%dw]: shutdown\n", name, server->ListenSocket);
    OSSignalSemaphoreEvent(server->ConnectionEndedEvent, ZYMO_HERE);
    // Last touch of the server: shutdown frees it once both accept loops are gone.
    __atomic_store_n(&server->ConnectionThread, 0, __ATOMIC_RELEASE);
}

int VlmZymoStartSSLServerListener(WorkingSet* server) {
    if (server->SSLListenerThread != 0 || (server->StateFlags & kStateSecureSocketLayerOff)) return 0;
    bool portFree = false;
    for (int attempt = 0; attempt < kSslPortTries && !portFree; ++attempt) {
        int socket = OSSocket(AF_INET, SOCK_STREAM, 0);
        if (socket < 0) {
            VlmZymoDebugPrint("SSL Server 'socket()' call failed at init\n");
            break;
        }
        sockaddr_in address = BindAddress(server, server->SSLPort, false);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        if (OSBind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            VlmZymoDebugPrint("Bind of the SSL Port failed, retry # %d\n", attempt + 1);
            if (attempt + 1 == kSslPortTries)
                VlmZymoDebugPrint("SSL Server Initialization Error, unable to Bind the SSL port to socket\n");
            OSCloseSocket(socket);
            OSSleep(1000);
            continue;
        }
        if (OSListen(socket, kTestListenBacklog) != 0)
            VlmZymoDebugPrint("SSL Server Initialization Error, the Socket 'listen()' call failed\n");
        else
            portFree = true;
        OSCloseSocket(socket);
    }
    if (!portFree) {
        VlmZymoLogEvent(kEventSecurityError, 1, "Unable to acquire the SSL port needed for SSL Server capabilities.\n");
        VlmZymoDebugPrint("Log Message: Unable to acquire the SSL port needed for SSL Server capabilities.\n");
        return 1;
    }
    server->SSL_server_ctx = CreateServerTlsContext(server);
    if (server->SSL_server_ctx == nullptr) {
        VlmZymoLogEvent(kEventSecurityError, 1, "Unable to initialize SSL Server capabilities.\n");
        VlmZymoDebugPrint("Log Message: Unable to initialize SSL Server capabilities.\n");
        return 1;
    }
    // The marker is set before the thread runs: a listener that fails at once
    // clears it, and the thread's identifier must not set it again after that.
    constexpr unsigned long kStarting = 1;
    __atomic_store_n(&server->SSLListenerThread, kStarting, __ATOMIC_RELEASE);
    unsigned long thread = OSStartThread("ZYMOSSLServerListener", ZYMOSSLServerListener, server->StackSize, server);
    unsigned long expected = kStarting;
    __atomic_compare_exchange_n(&server->SSLListenerThread, &expected, thread, false, __ATOMIC_ACQ_REL,
                                __ATOMIC_ACQUIRE);
    return thread != 0 ? 0 : 1;
}

void ZYMOSSLServerListener(void* argument) {
    const char* name = "ZYMOSSLServerListener";
    auto* server = static_cast<WorkingSet*>(argument);
    processSslListenerStop = false;
    int listenSocket = OSSocket(AF_INET, SOCK_STREAM, 0);
    VlmZymoDebugPrint("%s[%dw]: signaling\n", name, listenSocket);
    sockaddr_in address = BindAddress(server, server->SSLPort, false);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    bool listening =
        listenSocket >= 0 && OSBind(listenSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        server->Countdown = 10;
        server->SSLSocket = listenSocket;
    }
    if (!listening || OSListen(listenSocket, kListenBacklog) != 0) {
        VlmZymoLogEvent(kEventSecurityError, 1, "SSL Server thread unable to accept requests for the SSL socket.\n");
        VlmZymoDebugPrint("Log message: SSL Server thread unable to accept requests for the SSL socket\n");
        listening = false;
    }
    DescriptorShortage shortage;
    while (listening && !InShutdown(server)) {
        VlmZymoDebugPrint("%s[%dw]: waiting\n", name, listenSocket);
        sockaddr_in client{};
        int error = 0;
        int systemError = 0;
        int socket = AcceptOne(listenSocket, &client, &error, &systemError);
        if (processSslListenerStop || InShutdown(server)) {
            if (socket >= 0) OSCloseSocket(socket);
            break;
        }
        if (socket < 0) {
            if (shortage.Failed(name, listenSocket, systemError)) continue;
            if (error == 0) {
                VlmZymoDebugPrint("%s[%dw]: ignore %d\n", name, listenSocket, systemError);
                continue;
            }
            VlmZymoDebugPrint("%s[%dw]: error %d\n", name, listenSocket, error);
            break;
        }
        shortage.Accepted();
        DebugOn() && VlmZymoDebugPrint("%s[%d]: opened %s", name, socket, LocalTimeText().c_str());
        if (RefusedAsNotLocal(server, socket, client, name)) continue;
        if (TooManyPools(server, name, listenSocket)) {
            OSCloseSocket(socket);
            continue;
        }
        SSL* tls = SSL_new(server->SSL_server_ctx);
        if (tls == nullptr) {
            OSCloseSocket(socket);
            VlmZymoLogEvent(kEventSecurityError, 1,
                            "Insufficient memory to allocate structure needed for SSL Server Session.\n");
            VlmZymoDebugPrint("Log message: Insufficient memory to allocate structure needed for SSL session\n");
            break;
        }
        if (ParkedForItsShare(server, socket, client, tls, name)) continue;
        MakeRoomForPending(server, client.sin_addr.s_addr, true);
        if (!StartRequestThread(server, socket, client, tls)) {
            SSL_free(tls);
            OSCloseSocket(socket);
            break;
        }
    }
    {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        OSCloseSocket(server->SSLSocket);
        server->SSLSocket = -1;
        if (server->SSL_server_ctx != nullptr) SSL_CTX_free(server->SSL_server_ctx);
        server->SSL_server_ctx = nullptr;
    }
    CloseAllParked(server);
    DropHeldLogins(server);
    VlmZymoDebugPrint("%s[%dw]: shutdown\n", name, listenSocket);
    OSSignalSemaphoreEvent(server->ConnectionEndedEvent, ZYMO_HERE);
    __atomic_store_n(&server->SSLListenerThread, 0, __ATOMIC_RELEASE);
}

void StopSSLServerListener(WorkingSet* server) {
    bool proxy = CurrentPort(server) == kProxyPort || (server->PreviousPort & kPortNumberMask) == kProxyPort;
    if (!proxy || server->SSLListenerThread == 0 || server->SSLSocket < 0) return;
    processSslListenerStop = true;
    AreWeListening(server->SSLPort, server);
}

void ShutdownCommunications(WorkingSet* server) {
    const char* name = "ShutdownCommunications";
    if (server->ListenSocket != -1) {
        VlmZymoDebugPrint("%s[%dw]: shutdown TCP\n", name, server->ListenSocket);
        int socket = server->ListenSocket;
        server->ListenSocket = -1;
        OSCloseSocket(socket);
    }
    AreWeListening(CurrentPort(server), server);
    StopSSLServerListener(server);
    if (server->UdpMonitorSocket != -1) {
        VlmZymoDebugPrint("%s[%dw]: shutdown UDP monitor\n", name, server->ListenSocket);
        OSCloseSocket(server->UdpMonitorSocket);
        server->UdpMonitorSocket = -1;
    }
    for (int i = static_cast<int>(server->AddressCount) - 1; i >= 0 && server->UdpSockets != nullptr; --i) {
        if (server->UdpSockets[i] == -1) continue;
        VlmZymoDebugPrint("%s[%dw]: shutdown UDP[%d]\n", name, server->ListenSocket, i);
        OSCloseSocket(server->UdpSockets[i]);
        server->UdpSockets[i] = -1;
    }
}

// ---------------------------------------------------------------- request threads

void HTTPRequestThread(void* argument) {
    const char* name = "HTTPRequestThread";
    auto* request = static_cast<HTTPRequest*>(argument);
    WorkingSet* server = request->Server;
    while (__atomic_load_n(&request->ThreadMarker, __ATOMIC_ACQUIRE) == 0) sched_yield();
    // The accepting thread made the request state record.
    VlmZymoUpdateRequestState(request, ZYMO_HERE);
    // A held connection that resumes has finished its handshake.
    if (request->Tls != nullptr && SSL_is_init_finished(request->Tls) == 0) {
        if (int attached = SSL_set_fd(request->Tls, request->Socket); attached != 1) {
            VlmZymoDebugPrint("HTTPRequestThread( for SSL Server): SSL_set_fd() returns error=%d\n", attached);
        } else {
            int result = SSL_accept(request->Tls);
            if (result != 1)
                VlmZymoDebugPrint(
                    "HTTPRequestThread( for SSL Server): SSL_accept() returns error=%d, SSL_get_error() returns "
                    "error=%d\n",
                    result, SSL_get_error(request->Tls, result));
            else if (VlmZymoDebugCategoryOn(kDbgSslServer)) {
                int secret = 0;
                int effective = SSL_get_cipher_bits(request->Tls, &secret);
                VlmZymoDebugPrint(
                    "HTTPRequestThread[%d]: SSL Server (%lx) cipher='%s' version='%s' effective bits %d, cipher "
                    "bits %d\n",
                    request->AcceptedSocket, static_cast<unsigned long>(SSL_session_reused(request->Tls)),
                    SSL_get_cipher(request->Tls), SSL_get_version(request->Tls), effective, secret);
            }
        }
    }
    do {
        ServeConnectionRequest(request);
        while (IsHeld(server, request->FullUri) && !InShutdown(server)) OSSleep(kHoldPollMilliseconds);
        if (request->BodyFile != nullptr) {
            if (request->BodyFd > 0) close(request->BodyFd);
            request->BodyFd = -1;
            unlink(request->BodyFile);
            request->BodyFile = nullptr;
        }
        if (request->Socket != -1 && (request->Error == kHseStatusShutdownServer || !request->KeepAlive)) {
            OSCloseSocketTls(request->Socket, request->Tls);
            request->Socket = -1;
            DebugOn() && VlmZymoDebugPrint("%s[%d]: closed %s", name, request->AcceptedSocket, LocalTimeText().c_str());
        } else if (request->KeepAlive && request->Socket != -1) {
            VlmZymoDebugPrint("%s[%d]: keep alive\n", name, request->AcceptedSocket);
        }
        request->BytesReceived = 0;
        request->ReadPosition = 0;
    } while (request->KeepAlive && request->Socket != -1 && !InShutdown(server));
    VlmZymoReleaseSession(request);  // a request that ended before its end was reached

    if (request->Error == kHseStatusShutdownServer || request->Error == kHseStatusShutdownProxy) {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        if (request->Error == kHseStatusShutdownProxy || CurrentPort(server) != kProxyPort)
            OSSignalSemaphoreEvent(server->ShutdownEvent, ZYMO_HERE);
    } else if (request->Error == kHseStatusReconfigure) {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        server->StateFlags |= kStateReconfigureRequested;
    }
    for (;;) {
        OSCriticalSection(kCsWorkingSet, ZYMO_HERE);
        if (server->Blocking == 0) break;
        VlmZymoDebugPrint("%s[%d]: blocking\n", name, request->AcceptedSocket);
        OSEndCriticalSection(kCsWorkingSet, ZYMO_HERE);
        sched_yield();
    }
    void* urlCopy = nullptr;
    if (ZymoClientRecord* client = request->Client; client != nullptr) {
        client->Request = nullptr;
        urlCopy = client->Block;
        client->Block = nullptr;
    }
    ZymoRequestState* state = UnlinkRequestState(server, request);
    int socket = request->Socket;
    request->Socket = -1;
    OSEndCriticalSection(kCsWorkingSet, ZYMO_HERE);
    // Neither the scheduler nor a list walk reaches the request any more: the rest is this thread's.
    // The URL copy goes back from this thread, whose own pool mostly holds it.
    if (urlCopy != nullptr && VlmZymoCheckMemory(urlCopy, ZYMO_HERE)) VlmZymoFreeMemory(urlCopy, ZYMO_HERE);
    if (state != nullptr) VlmZymoFreeMemory(state, ZYMO_HERE);
    if (socket != -1) OSCloseSocketTls(socket, request->Tls);
    if (request->Tls != nullptr) SSL_free(request->Tls);
    request->Tls = nullptr;
    OS_ERR_remove_state();
    uint32_t address = 0;
    std::memcpy(&address, request->ClientAddress, sizeof address);
    // The connection's memory goes back at once, so the pool cap counts live connections only.
    VlmZymoReleasePoolGroup(static_cast<int>(server->PoolRoot), request->PoolGroup, ZYMO_HERE);
    ServeParked(server, address);
    // The last touch of the server: its shutdown waits for no active request.
    uint32_t active = __atomic_load_n(&server->ActiveRequests, __ATOMIC_RELAXED);
    while (active > 0 && !__atomic_compare_exchange_n(&server->ActiveRequests, &active, active - 1, true,
                                                      __ATOMIC_RELEASE, __ATOMIC_RELAXED)) {
    }
}

void VlmZymoUpdateRequestState(HTTPRequest* request, const char* tag, int line) {
    if (request == nullptr || request->State == nullptr) {
        VlmZymoDebugPrint("%s[-]: error %s#%d\n", "VlmZymoUpdateRequestState", tag != nullptr ? tag : "unknown", line);
        return;
    }
    request->State->Tag = tag;
    request->State->Line = line;
    request->State->Time = Now();
}

// ---------------------------------------------------------------- port changes

void UpdateIsapiPort(WorkingSet* server, uint32_t oldPort) {
    const auto* ip = reinterpret_cast<const uint8_t*>(&server->HostNetIp);
    char oldPrefix[60];
    char newPrefix[60];
    std::snprintf(oldPrefix, sizeof oldPrefix, "/Proxy/%d_%d_%d_%d/%d", ip[0], ip[1], ip[2], ip[3],
                  static_cast<int>(oldPort & kPortNumberMask));
    std::snprintf(newPrefix, sizeof newPrefix, "/Proxy/%d_%d_%d_%d/%d", ip[0], ip[1], ip[2], ip[3],
                  static_cast<int>(CurrentPort(server)));
    {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        for (ZYMOIsapiReference* record = server->Extensions; record != nullptr; record = record->Next) {
            if ((oldPort & kPortNumberMask) != 0 && OSStrICmp(record->Redirect, oldPrefix) != 0) continue;
            VlmZymoDebugPrint("%s[%dw]: '%s' -> '%s'\n", "UpdateIsapiPort", server->ListenSocket, record->Redirect,
                              newPrefix);
            std::snprintf(record->Redirect, sizeof record->Redirect, "%s", newPrefix);
            std::snprintf(record->HostInetPort, sizeof record->HostInetPort, "%d",
                          static_cast<int>(CurrentPort(server)));
        }
    }
    VlmZymoSaveIsapiExtension(server);
}

void ReconfigureHttpServer(WorkingSet* server) {
    CriticalSectionGuard configuration(kCsPortReconfiguration, ZYMO_HERE);
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    server->PreviousPort = server->Port;
    bool chosen = VlmZymoChooseNextPort(server) != 0;
    if (chosen) server->Port |= kPortRebind;
    UpdateConfigurationFile(server);
    if (chosen || (server->StateFlags & kStateRebindOnly)) {
        VlmZymoDebugPrint("%s: reconnect %d\n", "ReconfigureHttpServer", static_cast<int>(CurrentPort(server)));
        server->StateFlags |= kStateReconfiguring;
        ShutdownCommunications(server);
    }
}
