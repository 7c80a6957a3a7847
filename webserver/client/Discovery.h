// Per-address discovery tables and management-server lists, the one-shot notifier that reports a
// table to the management servers, the private copy of the host's name entry and the check that
// an agent answers on a port.
#pragma once

#include <netdb.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/OSLayer.h"

struct WorkingSet;
struct HTTPClient;

// One entry of a discovery table (256 a table, indexed by the last number of the device's
// address); an entry whose kind word is 0 is unused.
#pragma pack(push, 1)
struct DiscoveryEntry {
    uint32_t Kind;  // message kind, discovery group, role bits (kDiscoveryMember, kDiscoveryNoMaster)
    uint32_t StartTime;
    uint32_t Interval;  // seconds
    char DeviceId[64];  // byte 1 counts the passes that saw an active entry without an id
    char DeviceName[64];
    char HostText[64];
    uint32_t ServerAddress;
    uint32_t ServerPort;
    uint32_t LastHeard;
    uint32_t LastAged;
    int8_t Retries;
    uint8_t State;  // kDeviceUnknown, kDeviceActive, kDeviceOffline
};
#pragma pack(pop)
static_assert(sizeof(DiscoveryEntry) == 222);
static_assert(offsetof(DiscoveryEntry, ServerAddress) == 204);
static_assert(offsetof(DiscoveryEntry, Retries) == 220);
inline constexpr int kDiscoveryEntries = 256;
inline constexpr uint32_t kDiscoveryMember = 0x10000000;
inline constexpr uint32_t kDiscoveryNotified = 0x20000000;
inline constexpr uint32_t kDiscoveryNoMaster = 0x40000000;
inline constexpr uint8_t kDeviceUnknown = 0;
inline constexpr uint8_t kDeviceActive = 1;
inline constexpr uint8_t kDeviceOffline = 3;
inline constexpr int8_t kDefaultRetries = 5;
inline constexpr uint32_t kNotifyMaster = 0x20000000;  // notify flag: this server is the master
inline constexpr uint32_t kNotifyBufferSize = 48128;
inline constexpr int kNotifierWaitPolls = 500;

// A management server that announced itself for one address of the host.
struct ManagementServerEntry {
    ManagementServerEntry* Next;
    char HostName[65];
    uint8_t Address[4];
    uint16_t Port;
    char Url[32];
    uint32_t Flags;  // kManagementServerActive
    char Data[256];  // items separated by ";", among them "server=" and the registration state
    uint32_t Time;
    uint32_t Status;
};
inline constexpr uint32_t kManagementServerActive = 0x1;
// The item of an entry's Data that holds its registration state.
inline constexpr const char* kServerItem = "server=";

// The list of management servers of one address of the host (its place, to change it); null when
// the server has no such address.
ManagementServerEntry** ManagementServerList(WorkingSet* server, uint32_t adapter);
ManagementServerEntry* ManagementServersOf(WorkingSet* server, uint32_t adapter);
// The registration state of an entry's Data (the "server=" item's value) into the buffer; "" when
// it has none or it does not fit.
void GetServerRegistration(const char* data, char* buffer, size_t size);

DiscoveryEntry* DiscoveryTableOf(WorkingSet* server, uint32_t address);

// Ages the address's table, decides whether this server is the master and starts the notifier;
// with wait, returns once the notifier ended or after 500 polls of 10 ms.
void VlmZymoBroadcastAndNotifyServer(WorkingSet* server, uint32_t* period, int32_t* countdown, uint32_t address,
                                     bool wait);
// As the option pages call it: neither word, and waiting.
void VlmZymoBroadcastAndNotifyServer(WorkingSet* server, uint32_t address);
void ZYMONotifier(void* server);
// The notification body of one address into buffer (at most size bytes with its zero byte).
size_t BuildNotifyBody(WorkingSet* server, uint32_t address, uint32_t period, char* buffer, size_t size);

// Copies a host entry into one pool block: the entry, the name, the alias pointers, the alias
// texts, the address pointers and the addresses. Returns the number of addresses.
int CopyHostEntity(int* root, PoolGroup* group, const hostent* entry, hostent** copy, uint32_t* size, uint32_t* aliases,
                   uint32_t* addresses);
// The server's own copy: sets HostEntity and its counts.
void CopyHostEntity(WorkingSet* server, const hostent* entry);

// 0 when nothing is bound on the port (0: the server's Port); else 5 when the agent of that name
// (null: the server's own) answers "/Proxy/Verify" with 200, else 0. The answer is the call's own.
int VerifyAgentOnPort(WorkingSet* server, uint32_t port, const char* name = nullptr);
// Asks the proxy on port 2301 to hand its port over; the HTTP status of the answer (0 when none).
int SendProxyReconnect(WorkingSet* server);
// Tells the agent on the port (its port text, at most 8 characters) to rebuild its client TLS
// context: GET "http://127.0.0.1:<port>/proxy/resetclientcas".
void AskAgentToResetClientCas(WorkingSet* server, const char* port);
// The body the management server answers "http://<host>:280/GetCertificate" with (at most 4095
// bytes); false when no 200 answer with a body came.
bool FetchManagementCertificate(WorkingSet* server, const char* host, std::string* pem);
// The client callback of that fetch (user object: the std::string of the body).
int RetrieveCertificateProgress(HTTPClient* client);

// "%d.%d.%d.%d:%u" of the address's bytes in memory order and the port.
char* VlmZymoFormatAddress(char* buffer, uint32_t address, uint32_t port);
// Frees a singly linked list of pool blocks whose first field is the next pointer.
void VlmZymoFreeList(void* list);
