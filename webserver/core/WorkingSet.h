// The server record (WorkingSet) that every server function takes, with its
// state bits and the per-connection records of the connection threads.
// Field order follows the server's record; pointers give it a natural 64-bit
// layout, and Size keeps the value 1002 that callers compare against.
#pragma once

#include <netdb.h>
#include <openssl/ssl.h>

#include <cstddef>
#include <cstdint>

#include "core/OSLayer.h"
#include "core/StartupRecord.h"

struct ZYMOIsapiReference;
struct ZymoConfiguration;
struct HTTPRequest;
struct ZYMDUserGroup;
struct ZymoSession;
struct ZymoTrustEntry;
struct ZymoUsedKey;
struct ZymoTransaction;
struct ZymoExportedTable;

inline constexpr uint32_t kWorkingSetSize = 1002;
inline constexpr const char* kServerName = "TarvexHTTPServer";
inline constexpr const char* kServerRealm = "TarvexZYMDRealm";
inline constexpr uint32_t kServerMajorVersion = 4;
inline constexpr uint32_t kServerMinorVersion = 5;
inline constexpr uint32_t kServerBuildVersion = 0;
inline constexpr uint32_t kServerFinal = 1;

inline constexpr uint32_t kProxyPort = 2301;
inline constexpr uint32_t kSslPort = 2381;
inline constexpr uint32_t kAgentFirstPort = 49400;
inline constexpr uint32_t kAgentLastPort = 49500;
inline constexpr uint32_t kAgentFirstPort2 = 49501;
inline constexpr uint32_t kAgentLastPort2 = 49600;
inline constexpr uint32_t kDefaultStackSize = 0x10000;
inline constexpr int kPoolCapForConnections = 69;  // more pools than this refuse connections
// A client address holds at most this many connections; more wait, unserved and holding no
// pool, for one of them to end (at most kParkedPerClient of them, and kParkedConnections of
// all addresses; beyond that they are refused), so that a flood from one address leaves room
// for every other client.
inline constexpr int kConnectionsPerClient = 16;
inline constexpr int kParkedPerClient = 32;
inline constexpr size_t kParkedConnections = 256;

// StateFlags bits (changed under critical section 2).
enum ServerStateFlag : uint32_t {
    kStateListening = 0x1,
    kStateRegisterWithProxy = 0x2,
    kStateActiveDiscoveryOff = 0x4,
    kStateAnonymousAccessOff = 0x10,
    kStateIpSecurityOff = 0x20,
    kStateShutdown = 0x40,
    kStateUrlSynchronizationOff = 0x80,
    kStateRequestLogging = 0x100,
    kStateAutoDeleteUsersOff = 0x200,
    kStateDiscoveryMasterOff = 0x400,
    kStateShutdownDone = 0x1000,
    kStateLocalAdministrator = 0x2000,
    kStateAutoDisableServer = 0x4000,
    kStateHostUnresolved = 0x10000,
    kStateRebindOnly = 0x20000,
    kStateSleepModeCheck = 0x40000,
    kStateLocalAccessEnabled = 0x80000,
    kStateReconfiguring = 0x100000,
    kStateSchedulerOff = 0x200000,
    kStateRemoveOwnRecord = 0x400000,
    kStateRecordMarked = 0x800000,
    kStateRemoveByFlag = 0x1000000,
    kStateTargetFileDeleteOff = 0x2000000,
    kStateReconfigureRequested = 0x4000000,
    kStateTooManyPools = 0x8000000,
    kStateSecureSocketLayerOff = 0x40000000,
    kStateKeyExpirationOff = 0x80000000,
};

// Control bits of Port above its low 16 bits.
inline constexpr uint32_t kPortRebind = 0x80000000;
inline constexpr uint32_t kPortHandover = 0x40000000;
inline constexpr uint32_t kPortLeave = 0x20000000;
inline constexpr uint32_t kPortNumberMask = 0xFFFF;

// Where a request thread is; on the WorkingSet's RequestStates list.
struct ZymoRequestState {
    ZymoRequestState* Next;
    HTTPRequest* Request;
    const char* Tag;
    int32_t Line;
    uint32_t Time;
};

// One client of the server; on the WorkingSet's Connections list.
struct ZymoClientRecord {
    ZymoClientRecord* Next;
    uint32_t Address;  // network order
    uint32_t Port;
    uint32_t FirstSeen;
    uint32_t LastSeen;
    HTTPRequest* Request;  // the request in progress, null when none
    uint32_t Spare;
    void* Block;  // a pool block freed on reuse
};

// An entry of a text list (held URLs, languages).
struct ZymoTextEntry {
    ZymoTextEntry* Next;
    char* Text;
};

// A newer home-page file and an archive of an extension.
struct ZymoHomePageFile {
    ZymoHomePageFile* Next;
    uint32_t Length;
    char* Name;
    uint32_t Time;
};
struct ZymoArchive {
    ZymoArchive* Next;
    char* ExtensionName;
    char* ArchiveName;
};

// An IP range {low, high}, addresses as the four bytes of the dotted form.
struct IPRangeEntry {
    IPRangeEntry* Next;
    uint8_t Low[4];
    uint8_t High[4];
};
struct IPRangeSet {
    IPRangeEntry* First;
    uint32_t Count;
};
// Order of the six range sets.
enum IPRangeSetIndex : int {
    kAdministratorExclude = 0,
    kOperatorExclude = 1,
    kUserExclude = 2,
    kAdministratorInclude = 3,
    kOperatorInclude = 4,
    kUserInclude = 5,
};
inline constexpr int kIPRangeSetCount = 6;

// Option values that have no field of their own in the server record.
struct ZymoOptionValues {
    int32_t UserExpirationDays;
    int32_t UserExpirationMinutes;
    int32_t KeyExpirationMinutes;
    char TrustMode[20];
    char QNNameList[260];
    uint32_t ForceBadPostFailure;
    int32_t ReleaseFreeMemoryMinutes;
    char DefaultLanguage[4];
};

struct WorkingSet {
    uint32_t Size;
    uint32_t Answer;
    ZymoConfiguration* Configuration;
    char Name[32];
    uint32_t MajorVersion;
    uint32_t MinorVersion;
    uint32_t BuildVersion;
    uint32_t Final;
    ZymoStartupRecord* StartRecord;
    ZYMOIsapiReference* Extensions;
    uint32_t PoolRoot;
    intptr_t PoolGroup;
    uint32_t LastUser;
    uint32_t ConfigurationId;
    uint32_t ServerId;
    int32_t ConfigurationFile;
    uint32_t StateFlags;
    uint32_t Times[8];  // entry 3 holds the start time
    char Realm[32];
    char DeviceId[64];
    char SystemName[64];
    char HostName[260];
    uint32_t HostNetIp;  // network order
    hostent* HostEntity;
    uint32_t HostEntitySize;
    uint32_t HostAliasCount;
    uint32_t HostAddressCount;
    uint32_t WBEMPort;
    uint32_t AgentFirstPort;
    uint32_t AgentLastPort;
    uint32_t AgentFirstPort2;
    uint32_t AgentLastPort2;
    uint32_t PreviousPort;
    uint32_t SSLPort;
    int32_t SSLSocket;
    SSL_CTX* SSL_server_ctx;
    SSL_CTX* SSL_client_ctx;
    uint32_t Port;
    int32_t ListenSocket;
    uint32_t Error;
    uint32_t AddressCount;
    int32_t* UdpSockets;
    uint32_t* DiscoveryIntervals;
    uint32_t* NotifyFlags;
    uint32_t* DiscoveryGroups;
    uint8_t (*BitMaps)[32];
    void** DiscoveryTables;
    void** ManagementServers;
    int32_t UdpMonitorSocket;
    char* NotifyText;
    uint32_t Registered;
    uint32_t StackSize;
    unsigned long ConnectionThread;
    unsigned long SchedulerThread;
    unsigned long SSLListenerThread;
    unsigned long NotifierThread;
    unsigned long FileSearchThread;
    OSEventSemaphore StartedEvent;
    OSEventSemaphore ShutdownEvent;
    OSEventSemaphore ConnectionEndedEvent;
    uint8_t NotifierWork[20];
    uint32_t ActiveRequests;
    uint32_t ClientThreads;
    ZymoRequestState* RequestStates;
    char* ClientCache;
    char* RequestLog;
    ZymoClientRecord* Connections;
    void* FileSearch;
    void* IniFiles[2];
    void* AgentConfiguration;
    uint32_t Blocking;
    char* ActiveClientProxy;
    char* ClientProxy;
    uint8_t ClientProxySet;
    void* ClientStreams;
    ZymoHomePageFile* NewerFiles;
    ZymoArchive* Archives;
    ZymoTextEntry* HoldUrlList;
    char* Language;
    char* UserOptions;
    uint8_t IPRestriction;
    int32_t Countdown;
    IPRangeSet IPRanges[kIPRangeSetCount];
    ZymoOptionValues Options;
    // Login: the cached access list (ends with a zero-size record; null until a good read), the
    // sessions (at most 100), the login URLs of the ini files (separated by ";"), the trust list
    // and the single-login signatures already taken.
    ZYMDUserGroup* AccessList;
    ZymoSession* Sessions;
    uint32_t SessionCount;
    char* LoginUrls;
    ZymoTrustEntry* TrustList;
    ZymoUsedKey* UsedKeys;
    uint32_t UsedKeyCount;
    // Transactions of the HTTP client whose answers came (id and callback).
    ZymoTransaction* Transactions;
    // Tag tables extensions exported for other agents and qualified page tags.
    ZymoExportedTable* ExportedTables;
    // Set by the application while remote access is off: a connection from an address that is
    // not this machine's is closed at its accept (atomic).
    uint32_t LocalClientsOnly;
};

// Port number part of Port.
inline uint32_t CurrentPort(const WorkingSet* server) { return server->Port & kPortNumberMask; }
