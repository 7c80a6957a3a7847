// Start-up, shutdown and the public functions of the web server.
#include "http/ZymoServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include "client/Discovery.h"
#include "core/DebugLog.h"
#include "core/HttpRequest.h"
#include "http/Listener.h"
#include "core/MemoryPool.h"
#include "core/OSEvents.h"
#include "core/ServerCalls.h"
#include "config/AgentConfiguration.h"
#include "config/IniFiles.h"
#include "config/ServerConfigFile.h"
#include "config/ServerOptions.h"
#include "http/ConfigurationPass.h"
#include "http/HttpProcess.h"
#include "http/IsapiEcb.h"
#include "login/LoginTurns.h"
#include "root/RootExtension.h"
#include "tls/TlsContexts.h"
#include "core/UniqueName.h"

// Starts and stops the web server's instances and keeps what they share in the process.
// ZYMOStartupHTTPServer builds a WorkingSet in its own pool group, copies the caller's record,
// makes the folders, settles the configuration id, lets the configuration pass bind a port, starts
// the accept thread and registers the "/" extension. A start that fails after the WorkingSet
// exists goes through ZYMOShutdownHTTPServer, the same path as a normal stop. Shutdown first flags
// the server, then wakes its threads and waits for them, because events and pools may go only when
// nobody uses them. The instance and keep-loaded counts decide whether the process-wide parts end
// with it.
const ZymoApiVersion ZymoApiVersionTable[] = {
    {1, 2, "ZYMOVerifyVersion"},
    {1, 1, "ZYMOBlockUnload"},
    {1, 1, "ZYMOAllowUnload"},
    {1, 1, "ZYMOStartupHTTPServer"},
    {1, 3, "ZYMORegisterArchive"},
    {1, 3, "ZYMOUninstall"},
    {1, 1, "ZYMORegisterIsapiExtension"},
    {1, 1, "ZYMOShutdownHTTPServer"},
    {1, 1, "ZYMOWaitForShutdown"},
    {1, 1, "ZYMOSignalShutdown"},
    {1, 1, "ZYMOSetIsapiStackSize"},
    {1, 2, "ZYMOStatusUpdate"},
    {1, 3, "ZYMOExportHtmlTags"},
    {1, 1, "ZYMOClientGetUrl"},
    {1, 2, "ZYMOClientPostUrl"},
    {1, 2, "ZYMOClientPostUrlEx"},
    {1, 2, "ZYMOGetSystemName"},
    {1, 1, "ZYMOClientState"},
    {1, 1, "ZYMOClientStatus"},
    {1, 1, "ZYMOClientError"},
    {1, 1, "ZYMOClientHeader"},
    {1, 1, "ZYMOClientCacheFileName"},
    {1, 1, "ZYMOClientContentLength"},
    {1, 1, "ZYMOClientCacheLength"},
    {1, 1, "ZYMOClientCacheBuffer"},
    {1, 1, "ZYMOClientGetUserObject"},
    {1, 2, "ZYMOClientWhichHeader"},
    {1, 2, "ZYMOClientUpdateHeader"},
    {1, 2, "ZYMOClientSendBytes"},
    {1, 2, "ZYMOClientDisableProxy"},
    {1, 2, "ZYMOClientDisableCookie"},
    {1, 2, "OSSplitPath"},
    {1, 2, "OSMakePath"},
    {1, 2, "OSFindFirstFile"},
    {1, 2, "OSFindNextFile"},
    {1, 2, "OSFindClose"},
    {0, 0, nullptr},
};

namespace {

constexpr const char* kStartupMutexName = "TavStartupMutex";
constexpr unsigned kStartupMutexWait = 20000;
// 256 * 222 is 56832 bytes. AllocateAddressTables takes one such block per address, so a host with
// four addresses needs 227328 bytes at the start.
constexpr uint32_t kDiscoveryTableBytes = 256 * 222;
// Index into the server's Times; FillWorkingSet stores the start second there.
constexpr int kStartTimeIndex = 3;

// Process-wide counts of the interface and the start delay of the first server.
struct ZymoProcessState {
    // Raised by each start that passes the record checks, lowered by shutdown or by a start that
    // never got a WorkingSet. The step from 0 to 1 sets up the critical sections and the debug
    // file.
    int instances = 0;
    // While this is above 0, even the last shutdown leaves the debug log, the TLS locks and the
    // pools in place.
    int keepLoaded = 0;
    unsigned startDelay = kStartDelayMilliseconds;
    char certificateFolder[1024] = {};  // of the last server started
};
// The state is built at the first call, so it can be used whatever the order in which static
// objects are initialised.
ZymoProcessState& ProcessZymoState() {
    static ZymoProcessState state;
    return state;
}

// Texts of the server's own "/" extension.
const ZYMOMessage kRootDescription[] = {
    {kZymoMessageSize, "ENG", "Tarvex HTTP Server"},
    {0, nullptr, nullptr},
};
const ZYMOMessage kShutdownDescription[] = {
    {kZymoMessageSize, "ENG", "<!=Shutdown=vlmpdmsg>Allow Shutdown of the local HTTP Server<!/Shutdown>"},
    {0, nullptr, nullptr},
};
const ZYMOMessage kDebugDescription[] = {
    {kZymoMessageSize, "ENG", "<!=Debug=vlmpdmsg>Allow debug bootstrap of the local HTTP Server<!/Debug>"},
    {0, nullptr, nullptr},
};
const ZYMOMessage kPurgeDescription[] = {
    {kZymoMessageSize, "ENG", "<!=Purge=vlmpdmsg>Allow purge of information from the local HTTP Server cache<!/Purge>"},
    {0, nullptr, nullptr},
};
// The 2 before each description pointer matches the two rows of its table, the text and the zero
// row. This table ends with a zero row as well.
const IsapiProperty kRootProperties[] = {
    {kIsapiPropertySize, "Shutdown", 2, const_cast<ZYMOMessage*>(kShutdownDescription), 2, 4},
    {kIsapiPropertySize, "Debug", 2, const_cast<ZYMOMessage*>(kDebugDescription), 2, 4},
    {kIsapiPropertySize, "Purge", 2, const_cast<ZYMOMessage*>(kPurgeDescription), 2, 4},
    {0, nullptr, 0, nullptr, 0, 0},
};

uint32_t Now() { return static_cast<uint32_t>(time(nullptr)); }

// One device serves the process and is opened at the first use. Both callers, FillWorkingSet and
// ReserveConfigurationId, run during a start, between taking and releasing the startup mutex.
uint32_t RandomNumber() {
    static std::random_device device;
    return device();
}

// Creates a folder (and its missing parents) and returns its path with slashes.
std::string MakeFolder(const std::string& path, bool privateFolder) {
    std::string folder = path;
    // Rewrites the characters inside the string's own buffer. The string does not learn of a new
    // length, so the rewrite has to keep the old one.
    OSNormalizePath(folder.data());
    OSMakeFolderPath(folder.c_str(), kSharedFolderMode);  // the missing parents
    struct stat status {};
    // Only a missing folder is made. One that exists keeps its mode, so privateFolder has no
    // effect on it.
    if (OSStat(folder.c_str(), &status) != 0) {
        if (privateFolder)
            OSMakePrivateDirectory(folder.c_str());
        else
            OSMakeDirectory(folder.c_str());
    }
    return folder;
}

// The copy belongs to the server's pool group and lives as long as the pools do. Callers pass
// temporary strings, so the server could not keep a pointer to their text.
char* PoolText(WorkingSet* server, const std::string& text) {
    int root = static_cast<int>(server->PoolRoot);
    PoolGroup group = server->PoolGroup;
    return VlmZymoStrDup(&root, &group, text.c_str(), ZYMO_HERE);
}

// Makes this agent's extension file under a fresh id; only an id that is taken
// already draws another. 0 or the error that ended the attempt.
int ReserveConfigurationId(WorkingSet* server) {
    for (;;) {
        // The subtraction may wrap, which is harmless for unsigned numbers: 5 - 7 gives
        // 0xFFFFFFFE, and the mask makes it 0x3FFFFFFE. Ids therefore lie between 1 and
        // 0x3FFFFFFF.
        uint32_t id = (Now() - RandomNumber()) & 0x3FFFFFFF;
        // 0 stands for "no id yet" in ReadOwnConfiguration, so it is drawn again.
        if (id == 0) continue;
        server->ConfigurationId = id;
        char path[1024];
        ExtensionFileName(server, id, path, sizeof path);
        // O_EXCL makes the creation itself the test: of two agents that draw the same id, one
        // creates the file and the other gets EEXIST. The empty file stays behind after the close
        // and keeps the id taken.
        int fd = OSOpenLockedFile(path, O_RDWR | O_CREAT | O_EXCL | O_TRUNC, kLockNone, kConfigFileMode);
        if (fd >= 0) {
            close(fd);
            return 0;
        }
        // Another error, such as a folder that cannot be written, would come back for every id, so
        // it must end the loop.
        if (errno != EEXIST) {
            // Saved before the debug print, whose own calls may change errno.
            int error = errno;
            server->ConfigurationId = 0;
            VlmZymoDebugPrint("%s: %s error %d\n", "ZYMOStartupHTTPServer", path, error);
            return error;
        }
    }
}

// Needs AddressCount, which startup sets from the copied host entity just before. The arrays run
// in parallel: index i means the same address in each of them.
void AllocateAddressTables(WorkingSet* server) {
    int root = static_cast<int>(server->PoolRoot);
    PoolGroup group = server->PoolGroup;
    // A host without addresses still gets one slot, so the arrays exist and slot 0 can be used;
    // AddressCount itself stays 0.
    uint32_t count = server->AddressCount > 0 ? server->AddressCount : 1;
    server->UdpSockets = static_cast<int32_t*>(VlmZymoCallocMemory(&root, &group, count, 4, ZYMO_HERE));
    server->DiscoveryIntervals = static_cast<uint32_t*>(VlmZymoCallocMemory(&root, &group, count, 4, ZYMO_HERE));
    server->DiscoveryGroups = static_cast<uint32_t*>(VlmZymoCallocMemory(&root, &group, count, 4, ZYMO_HERE));
    server->NotifyFlags = static_cast<uint32_t*>(VlmZymoCallocMemory(&root, &group, count, 4, ZYMO_HERE));
    server->DiscoveryTables = static_cast<void**>(VlmZymoCallocMemory(&root, &group, count, sizeof(void*), ZYMO_HERE));
    server->ManagementServers =
        static_cast<void**>(VlmZymoCallocMemory(&root, &group, count, sizeof(void*), ZYMO_HERE));
    // The cast makes BitMaps a pointer to rows of 32 bytes, so BitMaps[i] is the row of address i,
    // 256 bits wide.
    server->BitMaps = static_cast<uint8_t(*)[32]>(VlmZymoCallocMemory(&root, &group, count, 32, ZYMO_HERE));
    for (uint32_t i = 0; i < count; ++i) {
        // 0 is a valid descriptor, so an unused slot has to hold -1.
        server->UdpSockets[i] = -1;
        server->DiscoveryTables[i] = VlmZymoCallocMemory(&root, &group, 1, kDiscoveryTableBytes, ZYMO_HERE);
    }
}

// Gives the new record its defaults before any step that can fail needs them. ServerId and
// DeviceId are provisional: ReadOwnConfiguration replaces both when the configuration on disk is
// this machine's.
void FillWorkingSet(WorkingSet* server, const ZymoStartupRecord* start, int root, PoolGroup group) {
    server->Size = kWorkingSetSize;
    std::snprintf(server->Name, sizeof server->Name, "%s", kServerName);
    std::snprintf(server->Realm, sizeof server->Realm, "%s", kServerRealm);
    server->MajorVersion = kServerMajorVersion;
    server->MinorVersion = kServerMinorVersion;
    server->BuildVersion = kServerBuildVersion;
    server->Final = kServerFinal;
    server->PoolRoot = static_cast<uint32_t>(root);
    server->PoolGroup = group;
    VlmZymoNamePool(root, group, kServerName, ZYMO_HERE);
    server->WBEMPort = kProxyPort;
    server->SSLPort = kSslPort;
    server->AgentFirstPort = kAgentFirstPort;
    server->AgentLastPort = kAgentLastPort;
    server->AgentFirstPort2 = kAgentFirstPort2;
    server->AgentLastPort2 = kAgentLastPort2;
    server->StackSize = kDefaultStackSize;
    // -1 means not open. Startup later looks at ListenSocket to decide whether an accept thread is
    // needed, so the 0 of a fresh record would be mistaken for a socket.
    server->ListenSocket = -1;
    server->SSLSocket = -1;
    server->UdpMonitorSocket = -1;
    server->ConfigurationFile = -1;
    server->Countdown = -1;
    server->ServerId = Now() + RandomNumber();
    server->Times[kStartTimeIndex] = Now();
    // Stays 1 throughout the start; RegisterRootExtension sets it to 0 as the last step.
    server->Registered = 1;
    // The record's host name and address count only with this flag. Without it the machine's own
    // names and the loopback address are taken.
    const bool useRecord = (start->Flags & kStartUseRecordHost) != 0;
    if (useRecord && start->HostName[0] != '\0')
        std::snprintf(server->SystemName, sizeof server->SystemName, "%.63s", start->HostName);
    else
        OSGetNodeName(server->SystemName, sizeof server->SystemName);
    std::snprintf(server->DeviceId, sizeof server->DeviceId, "%s", server->SystemName);
    // Both forms are in network byte order; the default is 127.0.0.1.
    server->HostNetIp = useRecord ? OSInetAddr(start->IPAddress) : htonl(INADDR_LOOPBACK);
    if (useRecord && start->HostName[0] != '\0') {
        std::snprintf(server->HostName, sizeof server->HostName, "%s", start->HostName);
    } else {
        OSGetHostName(server->HostName, sizeof server->HostName);
        // A name that fills the buffer might arrive without its zero byte, so the last byte is set
        // here whatever the call wrote.
        server->HostName[sizeof server->HostName - 1] = '\0';
    }
    // The && stands for an if: the print runs only when the startup category is on. The same form
    // is used throughout the file.
    VlmZymoDebugCategoryOn(kDbgStartup) &&
        VlmZymoDebugPrint("%s: hostname '%s'\n", "ZYMOStartupHTTPServer", server->HostName);
}

// Expects WBEMDirectory without a trailing separator, since the subfolders are joined with "/".
// Cache and log folders are private when newly made; the others get the shared form.
void MakeFolders(WorkingSet* server) {
    ZymoStartupRecord* start = server->StartRecord;
    std::string base = MakeFolder(start->WBEMDirectory, false);
    MakeFolder(base + "/" + kIniFolder, false);
    server->ClientCache = PoolText(server, MakeFolder(base + "/" + kCacheFolder, true));
    std::string certs = MakeFolder(base + "/" + kCertsFolder, false);
    // This buffer belongs to the process, so with several servers the last one started decides
    // what ZymoCertificateFolder returns.
    std::snprintf(ProcessZymoState().certificateFolder, sizeof ProcessZymoState().certificateFolder, "%s",
                  certs.c_str());
    std::string homepage = MakeFolder(base + "/" + kHomepageFolder, false);
    server->RequestLog = PoolText(server, MakeFolder(base + "/" + kLogFolder, true));
    DebugLogState& log = ProcessDebugLogState();
    // Uses RequestLog, so it has to follow the line that sets it.
    std::snprintf(log.eventLogName, sizeof log.eventLogName, "%s/%s", server->RequestLog, kEventLogName);
    VlmZymoDebugCategoryOn(kDbgStartup | kDbgBasic) &&
        VlmZymoDebugPrint(
            "%s: %s %d.%d.%d (%s)\nZYMOName: %s\nWBEMDirectory: %s\nExtensionBase: %s\nClientCache:   "
            "%s\nHomePage:      %s\n",
            "ZYMOStartupHTTPServer", server->Name, static_cast<int>(server->MajorVersion),
            static_cast<int>(server->MinorVersion), static_cast<int>(server->BuildVersion),
            server->Final ? "final" : "pre-release", start->ZYMOName, start->WBEMDirectory, start->ExtensionBase,
            server->ClientCache, homepage.c_str());
    VlmZymoDebugCategoryOn(kDbgStartup | kDbgBasic) && VlmZymoDebugPrint("RequestLog:    %s\n", server->RequestLog);
}

int ReadOwnConfiguration(WorkingSet* server) {
    // Held over reading, choosing the id and writing back, so that no other thread of this process
    // that takes the section changes the configuration in between.
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    VlmZymoReadConfiguration(server);
    // Identity values are taken over only from a file that belongs to this machine; otherwise the
    // ones from FillWorkingSet stay and go into the file written below.
    if (ConfigurationIsOurs(server)) {
        const ZYMDHeader* header = server->Configuration->Header;
        server->ServerId = header->ServerId;
        server->LastUser = header->LastUser;
        std::snprintf(server->DeviceId, sizeof server->DeviceId, "%.63s", header->DeviceId);
        VlmZymoDebugPrint("%s: %s ZYMD %08X users %08X\n", "ZYMOStartupHTTPServer", server->SystemName,
                          server->ServerId, server->LastUser);
        // The search does not stop at a match, so of several records with this agent's name the
        // last one gives the id.
        for (ZymoRecordEntry* entry = server->Configuration->Records; entry != nullptr; entry = entry->Next)
            if (OSStrICmp(entry->Record->Name, server->StartRecord->ZYMOName) == 0)
                server->ConfigurationId = entry->Record->ConfigurationId;
    }
    // An agent found in the configuration keeps its id over restarts; only one without a record
    // reserves a new one.
    int rc = server->ConfigurationId == 0 ? ReserveConfigurationId(server) : 0;
    VlmZymoWriteConfiguration(server);
    return rc;
}

void LogHostEntity(const hostent* entry) {
    if (entry == nullptr || !VlmZymoDebugCategoryOn(kDbgStartup)) return;
    const char* name = "ZYMOStartupHTTPServer";
    VlmZymoDebugPrint("%s: hostEntity->name %s\n", name, entry->h_name);
    for (char** alias = entry->h_aliases; alias != nullptr && *alias != nullptr; ++alias)
        VlmZymoDebugPrint("%s: hostEntity->alias %s\n", name, *alias);
    for (char** address = entry->h_addr_list; address != nullptr && *address != nullptr; ++address) {
        // The address bytes are in network order, so reading them from the front gives the dotted
        // form directly. Four bytes are read, which fits IPv4 entries.
        const auto* b = reinterpret_cast<const uint8_t*>(*address);
        VlmZymoDebugPrint("%s: hostEntity->address %d.%d.%d.%d\n", name, b[0], b[1], b[2], b[3]);
    }
}

int StartConnectionThread(WorkingSet* server) {
    int root = static_cast<int>(server->PoolRoot);
    PoolGroup group = server->PoolGroup;
    // The events have to exist before the thread starts, because the accept loop works with them
    // from its first moments.
    server->StartedEvent = OSCreateSemaphoreEvent(&root, &group, ZYMO_HERE);
    server->ShutdownEvent = OSCreateSemaphoreEvent(&root, &group, ZYMO_HERE);
    server->ConnectionEndedEvent = OSCreateSemaphoreEvent(&root, &group, ZYMO_HERE);
    server->ConnectionThread = OSStartThread("ZYMOConnection", ZYMOConnection, server->StackSize, server);
    // Only StartedEvent is closed here. The failed start runs the shutdown next, which closes the
    // other two and, with ConnectionThread at 0, does not wait for a loop that never ran.
    if (server->ConnectionThread == 0) {
        OSCloseSemaphoreEvent(&server->StartedEvent, ZYMO_HERE);
        return EAGAIN;
    }
    // Holds the start back until the accept thread reports itself; after that the event has no
    // further use.
    OSWaitForSemaphoreEvent(server->StartedEvent, ZYMO_HERE);
    OSCloseSemaphoreEvent(&server->StartedEvent, ZYMO_HERE);
    return 0;
}

int RegisterRootExtension(WorkingSet* server) {
    VlmZymoCheckHomePageFiles(server);
    VlmZymoAddArchive(server, "/", "homepage.zip");
    ZYMOIsapiReference root{};
    root.Size = kIsapiReferenceSize;
    std::snprintf(root.Name, sizeof root.Name, "/");
    std::snprintf(root.UrlBase, sizeof root.UrlBase, "%s", server->StartRecord->ExtensionBase);
    RootExtensionEntryPoints(&root);
    // Both counts include the closing zero row: one text plus one makes 2, three properties plus
    // one make 4. A property added to the table needs the count raised too.
    root.DescriptionCount = 2;
    root.Description = const_cast<ZYMOMessage*>(kRootDescription);
    root.PropertiesCount = 4;
    root.Properties = const_cast<IsapiProperty*>(kRootProperties);
    // Taken only for the registration; the home page and archive work above runs outside the
    // section.
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    int rc = VlmZymoRegisterIsapiReference(server, &root, nullptr);
    server->Registered = 0;
    return rc;
}

// Shutdown closes an event and frees the pools on this answer. A new kind of thread that touches
// the server needs its marker added here, or its memory could go while it runs.
bool ThreadsEnded(const WorkingSet* server) {
    // Both accept loops signal ConnectionEndedEvent, so one wait on it does not say
    // which ended; their markers, cleared last, do.
    return __atomic_load_n(&server->ConnectionThread, __ATOMIC_ACQUIRE) == 0 &&
           __atomic_load_n(&server->SSLListenerThread, __ATOMIC_ACQUIRE) == 0 && server->SchedulerThread == 0 &&
           server->NotifierThread == 0 && server->FileSearchThread == 0 &&
           __atomic_load_n(&server->ActiveRequests, __ATOMIC_ACQUIRE) == 0 && server->ClientThreads == 0;
}

// What the rooms below the server ask of it.
constexpr ZymoServerCalls kServerCalls = {ServeHeldConnection, ReconfigureHttpServer, RewriteSteRequest,
                                          WriteClient,         RunExtensionTag,       SetObjectWorkingSet};

}  // namespace

// The table is static, so the lent pointer stays valid, and lending it again at each start changes
// nothing. The start does this before it makes the server.
void LendHttpServerCalls() { LendServerCalls(&kServerCalls); }

int ZymoInstanceCount() { return ProcessZymoState().instances; }
// Read only when the instance count goes from 0 to 1, so it has to be set before the first server
// starts.
void ZymoSetStartDelay(unsigned milliseconds) { ProcessZymoState().startDelay = milliseconds; }
// Points to the process state's buffer: empty before the first start and overwritten by the next
// one.
const char* ZymoCertificateFolder() { return ProcessZymoState().certificateFolder; }

// Returns 0 with the server in handle, or an error with handle null: a kStart code, an error
// number from reserving the id or starting the thread, or whatever the configuration pass reports.
// The first error is kept, since later steps set rc only while it is 0.
int ZYMOStartupHTTPServer(ZymoStartupRecord* start, WorkingSet** handle) {
    const char* name = "ZYMOStartupHTTPServer";
    ZymoProcessState& process = ProcessZymoState();
    if (handle != nullptr) *handle = nullptr;
    if (!OSLayerReady()) return kStartLayerNotReady;
    // The size check rejects a record with another layout, which matters because the whole
    // structure is copied later. These checks come before the mutex and the count, so there is
    // nothing to undo.
    if (start == nullptr || start->Size != kStartupRecordSize || start->ZYMOName[0] == '\0') return kStartBadRecord;
    LendHttpServerCalls();
    (void)kStartupMutexName;
    int mutex = OSCreateStartupMutex();
    OSWaitStartupMutex(mutex, kStartupMutexWait);
    OSCreateSSLCryptoLocks(ZYMO_HERE);
    // Counted before anything can fail, and each failure path below lowers the count exactly once.
    if (++process.instances == 1) {
        // Has to come before the first CriticalSectionGuard, and only the first server does it,
        // since later ones share the sections.
        OSInitializeCriticalSections(ZYMO_HERE);
        VlmZymoOpenDebugFile(start);
        OSSleep(process.startDelay);
        VlmZymoDebugPrint("%s: debugfile '%s'\n", name, ProcessDebugLogState().debugFileName);
    }
    // Without this, sending to a client that has already gone would raise SIGPIPE, which ends the
    // process by default.
    int rc = OSIgnoreBrokenPipes();
    WorkingSet* server = nullptr;
    if (rc == 0) {
        int root = 0;
        // A root of 0 and kNewPoolGroup ask for a fresh pool. The call puts the real values into
        // both variables, and the allocations that follow use them.
        PoolGroup group = kNewPoolGroup;
        server = VlmZymoCallocRecord<WorkingSet>(&root, &group, ZYMO_HERE);
        if (server == nullptr) rc = kStartNoMemory;
        if (server != nullptr) {
            // A failure here is only noted. The record is still filled, so the shutdown that
            // follows finds its sockets at -1 and not at 0.
            if (OPENSSL_init_ssl(0, nullptr) != 1) rc = kStartTlsFailed;
            FillWorkingSet(server, start, root, group);
            // The first call also gathers the machine's addresses, before any other thread exists.
            hostent* entry = OSGetHostByName(server->HostName);
            if (entry == nullptr) {
                // A host name that does not resolve is no failure yet: the flag records it and the
                // loopback address is looked up instead. The start fails only when that gives
                // nothing either.
                server->StateFlags |= kStateHostUnresolved;
                VlmZymoDebugCategoryOn(kDbgStartup | kDbgBasic) &&
                    VlmZymoDebugPrint("%s: no hostEntity %d\n", name, h_errno);
                in_addr loopback{htonl(INADDR_LOOPBACK)};
                entry = OSGetHostByAddr(&loopback, sizeof loopback, AF_INET);
                if (entry == nullptr && rc == 0) rc = kStartHostUnresolved;
                if (entry != nullptr) VlmZymoDebugPrint("%s: hostEntity set %d\n", name, rc);
            }
            // The server works on its own copy, so the default and the path changes below leave
            // the caller's record as it was.
            server->StartRecord = VlmZymoCallocRecord<ZymoStartupRecord>(&root, &group, ZYMO_HERE);
            *server->StartRecord = *start;
            ZymoStartupRecord* own = server->StartRecord;
            if (own->WBEMDirectory[0] == '\0')
                std::snprintf(own->WBEMDirectory, sizeof own->WBEMDirectory, "%s", kDefaultWbemDirectory);
            // Trailing separators have to go before MakeFolders and the extension base use these
            // paths as prefixes.
            VlmZymoStripTrailingSeparators(own->WBEMDirectory);
            VlmZymoStripTrailingSeparators(own->ExtensionBase);
            OSNormalizePath(own->WBEMDirectory);
            MakeFolders(server);
            // Kept apart from rc so that success here does not wipe out an earlier error.
            int idResult = ReadOwnConfiguration(server);
            if (rc == 0) rc = idResult;
            LogHostEntity(entry);
            CopyHostEntity(server, entry);
            // Has to stand between the two calls: the copy supplies the count, and the tables are
            // sized by it.
            server->AddressCount = server->HostAddressCount;
            AllocateAddressTables(server);
            VlmZymoDebugCategoryOn(kDbgConfiguration) && VlmZymoDebugPrint("%s: %s#%d\n", name, ZYMO_HERE);
            ConfigureHTTPServer(server, kConfigureCheckAgent | kConfigureHandOverAndBind | kConfigureNoAgentExtensions,
                                &rc);
            // The trust list is read at the start too: the pass above has no extension yet.
            if (rc == 0) VlmZymoImportCertificates(server);
            // The pass can succeed without binding a port. ListenSocket is then still -1, and the
            // server runs without an accept thread and without the three events.
            if (rc == 0 && server->ListenSocket != -1) rc = StartConnectionThread(server);
            if (rc == 0)
                VlmZymoDebugCategoryOn(kDbgStartup) &&
                    VlmZymoDebugPrint("%s[%dw]: started\n", name, server->ListenSocket);
            // Any failed registration is reported as kStartNoMemory, whatever its own code was.
            if (rc == 0) rc = RegisterRootExtension(server) == kRegisterOk ? 0 : kStartNoMemory;
        }
    }
    if (rc != 0 && server != nullptr) {
        // Shutdown lowers the instance count itself, so the count must not be lowered here again.
        ZYMOShutdownHTTPServer(server);
        server = nullptr;
    } else if (rc != 0 && process.instances > 0) {
        // Without a WorkingSet there is nothing to shut down, so the count raised above is taken
        // back directly.
        --process.instances;
    }
    if (server != nullptr) DeleteOldDebugFiles(server->StartRecord->WBEMDirectory);
    if (handle != nullptr) *handle = server;
    OSReleaseStartupMutex(mutex);
    return rc;
}

// Returns 0 for a null server, 1 when this server was shut down before, and otherwise the number
// of instances left. The order matters: flag, extensions, listening sockets, request sockets,
// waiting, and only then the release of shared resources.
int ZYMOShutdownHTTPServer(WorkingSet* server) {
    const char* name = "ZYMOShutdownHTTPServer";
    ZymoProcessState& process = ProcessZymoState();
    if (server == nullptr) return 0;
    VlmZymoDebugCategoryOn(kDbgShutdown) &&
        VlmZymoDebugPrint("%s[%dw]: entering shutdown\n", name, server->ListenSocket);
    if (server->StateFlags & kStateShutdownDone) return 1;
    if (VlmZymoDebugCategoryOn(kDbgStartup | kDbgBasic)) VlmZymoDebugLabel(ZYMO_HERE, "ZYMOShutdownHTTPServer\n");
    VlmZymoDebugPrint("%s[%dw]: doing shutdown\n", name, server->ListenSocket);
    // Only the agent that holds the proxy port gives up the agent configuration, and it does so
    // before its sockets close.
    if (CurrentPort(server) == kProxyPort && server->AgentConfiguration != nullptr) {
        VlmZymoDebugPrint("%s[%dw]: Yes, Proxy shutting down..release agentconfiguration\n", name,
                          server->ListenSocket);
        DeleteAgentConfiguration(server);
    }
    {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        // Both flags are set in one step: one tells the threads to stop, the other makes a
        // repeated call return at the top.
        __atomic_or_fetch(&server->StateFlags, kStateShutdown | kStateShutdownDone, __ATOMIC_RELEASE);
        for (ZYMOIsapiReference* extension = server->Extensions; extension != nullptr; extension = extension->Next) {
            VlmZymoDebugPrint("%s[%dw]: %s->Termination\n", name, server->ListenSocket, extension->Name);
            // Runs inside the critical section, so the callback must not wait for another thread
            // that needs this section. An extension may have no such function.
            if (extension->TerminateExtension != nullptr) extension->TerminateExtension(kTerminateMustUnload);
        }
    }
    VlmZymoReleaseFileSearch(server);  // the search thread ends on the shutdown flag
    {
        // Request threads signal this event under critical section 2.
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        OSCloseSemaphoreEvent(&server->ShutdownEvent, ZYMO_HERE);
    }
    // Has to come before the wait below, because the accept loops return only when their sockets
    // are closed.
    ShutdownCommunications(server);
    // The event is closed only once the accept loops are gone (below): the TLS
    // listener signals it as well.
    if (server->ConnectionEndedEvent != nullptr && server->ConnectionThread != 0)
        OSWaitForSemaphoreEvent(server->ConnectionEndedEvent, ZYMO_HERE);
    {
        // Wakes every request thread; each closes its own socket as it ends.
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        for (ZymoClientRecord* client = server->Connections; client != nullptr; client = client->Next) {
            // A record without a request, or whose request has closed its socket already, has
            // nothing to wake.
            if (client->Request == nullptr || client->Request->Socket == -1) continue;
            VlmZymoDebugPrint("%s[%d]: shutdown request\n", name, client->Request->AcceptedSocket);
            // Ends a blocked receive but keeps the descriptor number in use until the thread
            // closes it, so the number cannot pass to another file in the meantime.
            shutdown(client->Request->Socket, SHUT_RDWR);
            VlmZymoDebugPrint("%s[%d]: closed %s", name, client->Request->AcceptedSocket, LocalTimeText().c_str());
        }
    }
    StopSSLServerListener(server);
    // Looks about once a second, at most kShutdownWaitTries times, and stops as soon as the
    // threads are gone.
    for (int attempt = 1; attempt <= kShutdownWaitTries && !ThreadsEnded(server); ++attempt) {
        VlmZymoDebugPrint("%s[%dw]: thread wait, retry %d\n", name, server->ListenSocket, attempt);
        OSSleep(1000);
    }
    // Asked once and kept, so that the steps below act on the same answer even if a last thread
    // ends in between.
    const bool threadsEnded = ThreadsEnded(server);
    DropHeldLogins(server);  // what a request thread held while the accept loops ended
    if (threadsEnded) OSCloseSemaphoreEvent(&server->ConnectionEndedEvent, ZYMO_HERE);
    VlmZymoDebugPrint("%s[%dw]: release resources\n", name, server->ListenSocket);
    // The removal asked for through VlmZymoRemoveAgentRecord happens only now, while the start
    // record with the agent's name still exists.
    if (server->StateFlags & kStateRemoveOwnRecord) VlmZymoMarkRecordForRemoval(server, server->StartRecord->ZYMOName);
    FreeClientTlsContext(server);
    VlmZymoDebugPrint("%s[-]: decrease instance\n", name);
    if (process.instances > 0) --process.instances;
    // Other servers or a ZYMOBlockUnload caller still need the log, the locks and the pools, so
    // everything below is left out for them.
    if (process.instances > 0 || process.keepLoaded != 0) return process.instances;
    VlmZymoDebugPrint("%s[-]: debug off\n", name);
    VlmZymoDebugStop();
    // Request threads waiting for the next connection leave with their TLS state.
    if (threadsEnded) OSEndWaitingThreads(kWaitingThreadsEndMs);
    // Threads still running use the pools: their memory stays until the process ends.
    if (threadsEnded) VlmZymoFreePools(static_cast<int>(server->PoolRoot), ZYMO_HERE);
    OSReleaseSSLCryptoLocks();
    return 0;
}

void ZYMOBlockUnload() { ++ProcessZymoState().keepLoaded; }

void ZYMOAllowUnload() {
    ZymoProcessState& process = ProcessZymoState();
    // A call without a matching ZYMOBlockUnload changes nothing, so the count cannot fall below 0.
    if (process.keepLoaded == 0) return;
    if (--process.keepLoaded == 0) VlmZymoDebugStop();
}

// Only wakes the caller of ZYMOWaitForShutdown; nothing is stopped until that caller runs
// ZYMOShutdownHTTPServer. The event comes from StartConnectionThread.
void ZYMOSignalShutdown(WorkingSet* server) {
    if (server != nullptr) OSSignalSemaphoreEvent(server->ShutdownEvent, ZYMO_HERE);
}

void ZYMOWaitForShutdown(WorkingSet* server) {
    if (server != nullptr) OSWaitForSemaphoreEvent(server->ShutdownEvent, ZYMO_HERE);
}

void ZYMOSetIsapiStackSize(WorkingSet* server, uint32_t size) {
    // The size must be more than 64 KB: 65536 is ignored without a word, 65537 is the smallest
    // accepted.
    if (server == nullptr || size < 65537) return;
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    // Applies to threads started from now on; the accept thread keeps the size it was started
    // with.
    server->StackSize = size;
}

void ZYMOAcceptLocalClientsOnly(WorkingSet* server, int on) {
    // Any value other than 0 is stored as 1. The store is atomic because the setting can change
    // while other threads are serving.
    if (server != nullptr) __atomic_store_n(&server->LocalClientsOnly, on != 0 ? 1u : 0u, __ATOMIC_RELEASE);
}

// Returns 0 when the version and the named function are available, 1 when the server's interface
// is too old, 2 when the function needs a newer one and 3 for an unknown name. With 1 and 2, major
// and minor are overwritten.
int ZYMOVerifyVersion(uint32_t* major, uint32_t* minor, const char* name) {
    const char* self = "ZYMOVerifyVersion";
    // Makes one comparable number: 1.3 becomes 1003. This orders correctly only while minor stays
    // below 1000.
    uint32_t wanted = *major * 1000 + *minor;
    if (wanted > kServerInterfaceVersion) {
        VlmZymoDebugPrint("%s: is %d.%d need %d.%d\n", self, static_cast<int>(kServerMajorVersion),
                          static_cast<int>(kServerMinorVersion), static_cast<int>(*major), static_cast<int>(*minor));
        *major = kServerMajorVersion;
        *minor = kServerMinorVersion;
        return 1;
    }
    if (name == nullptr) return 0;
    // The row with the null name ends the search, so it has to stay last in the table.
    for (const ZymoApiVersion* row = ZymoApiVersionTable; row->Name != nullptr; ++row) {
        if (std::strlen(row->Name) != std::strlen(name) || OSStrICmp(row->Name, name) != 0) continue;
        // The row is measured against the server's interface version, not against the version the
        // caller asked for.
        uint32_t minimum = row->Major * 1000 + row->Minor;
        if (minimum > kServerInterfaceVersion) {
            VlmZymoDebugPrint("%s: %s is %d.%d need %d.%d\n", self, name, static_cast<int>(row->Major),
                              static_cast<int>(row->Minor), static_cast<int>(*major), static_cast<int>(*minor));
            *major = row->Major;
            *minor = row->Minor;
            return 2;
        }
        return 0;
    }
    return 3;
}

// Returns 12 for a null server and otherwise 0, also when the record's flags do not permit the
// removal and nothing was done.
int VlmZymoRemoveAgentRecord(WorkingSet* server, const char* name, uint32_t flags) {
    if (server == nullptr) return 12;
    if (name == nullptr || OSStrICmp(name, server->Name) == 0) {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        // The server's own record is still in use, so it is only flagged here;
        // ZYMOShutdownHTTPServer marks it for removal later. A null name means the server itself.
        server->StateFlags |= kStateRemoveOwnRecord;
        if (flags & 1) server->StateFlags |= kStateRemoveByFlag;
    } else if (server->StartRecord->Flags & kStartDeleteOwnRecord) {
        if (flags & 1) {
            CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
            server->StateFlags |= kStateRemoveByFlag;
        }
        VlmZymoMarkRecordForRemoval(server, name);
    }
    return 0;
}
