// Discovery tables, the notifier, the host entry copy and the agent checks.
#include "client/Discovery.h"

#include <fcntl.h>
#include <sched.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "client/HttpClient.h"
#include "core/DebugLog.h"
#include "core/MemoryPool.h"
#include "core/ZymoStrings.h"
#include "core/Ports.h"
#include "core/WorkingSet.h"

namespace {

// What the notifier is given, kept in the WorkingSet's NotifierWork bytes.
#pragma pack(push, 4)
struct NotifierWorkRecord {
    uint32_t Period;
    int32_t* Countdown;
    uint32_t Address;
};
#pragma pack(pop)
static_assert(sizeof(NotifierWorkRecord) <= sizeof(WorkingSet::NotifierWork));

constexpr unsigned long kNotifierStarting = 1;
constexpr int kPollMilliseconds = 10;
constexpr time_t kNotifierPauseSeconds = 10;
// What is read of a management server's certificate answer.
constexpr size_t kCertificateBodyLimit = 4095;

uint32_t Now() { return static_cast<uint32_t>(time(nullptr)); }

// The server's own IPv4 address of that index (network order).
uint32_t OwnAddress(const WorkingSet* server, uint32_t index) {
    const hostent* host = server->HostEntity;
    if (host != nullptr && host->h_addr_list != nullptr && index < server->HostAddressCount &&
        host->h_addr_list[index] != nullptr) {
        uint32_t address;
        std::memcpy(&address, host->h_addr_list[index], 4);
        return address;
    }
    return server->HostNetIp;
}

uint32_t AddressCount(const WorkingSet* server) { return server->AddressCount > 0 ? server->AddressCount : 1; }

unsigned long NotifierMarker(WorkingSet* server) {
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    return server->NotifierThread;
}

void ClearNotifierMarker(WorkingSet* server) {
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    server->NotifierThread = 0;
}

// Stores the HTTP status of the finished POST in the management-server entry.
int NotifyAnswer(HTTPClient* client) {
    auto* entry = static_cast<ManagementServerEntry*>(ZYMOClientGetUserObject(client));
    if (entry != nullptr && ZYMOClientState(client) == kClientResponseComplete) {
        entry->Status = static_cast<uint32_t>(ZYMOClientStatus(client));
    }
    return 1;
}

// Cuts the "server=" item (through its ";") and appends "server=disabled".
void DisableServer(ManagementServerEntry* entry) {
    std::string data = entry->Data;
    size_t at = data.find("server=");
    if (at != std::string::npos) {
        size_t end = data.find(';', at);
        data.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
    }
    if (!data.empty() && data.back() != ';') data += ";";
    data += "server=disabled";
    std::snprintf(entry->Data, sizeof entry->Data, "%s", data.c_str());
}

int AgentAnswer(HTTPClient* client) {
    auto* answer = static_cast<uint32_t*>(ZYMOClientGetUserObject(client));
    if (answer != nullptr && ZYMOClientState(client) == kClientResponseComplete) {
        *answer = ZYMOClientStatus(client) == 200 ? 5 : 0;
    }
    return 1;
}

int StatusAnswer(HTTPClient* client) {
    auto* status = static_cast<int*>(ZYMOClientGetUserObject(client));
    if (status != nullptr && ZYMOClientState(client) == kClientResponseComplete) *status = ZYMOClientStatus(client);
    return 1;
}

}  // namespace

DiscoveryEntry* DiscoveryTableOf(WorkingSet* server, uint32_t address) {
    if (server->DiscoveryTables == nullptr || address >= AddressCount(server)) return nullptr;
    return static_cast<DiscoveryEntry*>(server->DiscoveryTables[address]);
}

void VlmZymoBroadcastAndNotifyServer(WorkingSet* server, uint32_t address) {
    VlmZymoBroadcastAndNotifyServer(server, nullptr, nullptr, address, true);
}

void VlmZymoBroadcastAndNotifyServer(WorkingSet* server, uint32_t* period, int32_t* countdown, uint32_t address,
                                     bool wait) {
    if (server == nullptr || server->DiscoveryTables == nullptr || server->NotifyFlags == nullptr ||
        address >= AddressCount(server)) {
        return;
    }
    uint32_t ownPeriod = 0;
    if (period == nullptr) period = &ownPeriod;
    if (server->NotifyText == nullptr) {
        int root = static_cast<int>(server->PoolRoot);
        PoolGroup group = server->PoolGroup;
        char* buffer = static_cast<char*>(VlmZymoCallocMemory(&root, &group, 1, kNotifyBufferSize, ZYMO_HERE));
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        if (server->NotifyText == nullptr) {
            server->NotifyText = buffer;
            buffer = nullptr;
        }
        if (buffer != nullptr) VlmZymoFreeMemory(buffer, ZYMO_HERE);
    }
    DiscoveryEntry* table = DiscoveryTableOf(server, address);
    if (table != nullptr) {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        const uint32_t now = Now();
        uint32_t flag = server->NotifyFlags[address];
        if ((flag & kNotifyMaster) != 0) {
            const DiscoveryEntry& master = table[flag & 0xFF];
            if (master.Kind == 0 || master.State != kDeviceActive) *period = 0;
        }
        bool cleared[kDiscoveryEntries] = {};
        for (int i = 0; i < kDiscoveryEntries; ++i) {
            DiscoveryEntry& e = table[i];
            if (e.Kind == 0) continue;
            if (e.Interval >= 1 && e.Interval <= 0xFFFFFFFEu && e.Interval != *period) {
                if (*period == 0 || *period > e.Interval) *period = e.Interval;
            }
            const uint32_t interval = e.Interval != 0 ? e.Interval : 1;
            if (e.LastHeard != 0) {
                uint32_t missed = now > e.LastHeard ? (now - e.LastHeard) / interval : 0;
                if (static_cast<int>(missed) >= e.Retries) {
                    e.State = kDeviceOffline;
                    VlmZymoDebugPrint("Offline Device : count %d type %08X DevID:%.64s DevName:'%.64s' host: '%.64s'\n",
                                      static_cast<int>(missed), e.Kind, e.DeviceId, e.DeviceName, e.HostText);
                }
                if (static_cast<int>(missed) > 2 * e.Retries) {
                    VlmZymoDebugPrint(
                        "Zero Out Device : count %d type %08X DevID:%.64s DevName:'%.64s' host: '%.64s'\n",
                        static_cast<int>(missed), e.Kind, e.DeviceId, e.DeviceName, e.HostText);
                    std::memset(&e, 0, sizeof e);
                    e.Retries = kDefaultRetries;
                    cleared[i] = true;
                    continue;
                }
            } else if (e.LastAged != 0) {
                uint32_t missed = now > e.LastAged ? (now - e.LastAged) / interval : 0;
                if (static_cast<int>(missed) >= e.Retries) e.State = kDeviceOffline;
            } else {
                e.State = kDeviceUnknown;
            }
        }
        int master = -1;
        bool verifyLogged = false;
        for (int i = 0; i < kDiscoveryEntries; ++i) {
            DiscoveryEntry& e = table[i];
            if (e.Kind == 0 || e.State != kDeviceActive) continue;
            if (master < 0 && (e.Kind & (kDiscoveryMember | kDiscoveryNoMaster)) == kDiscoveryMember) master = i;
            if (e.DeviceId[0] == '\0' && e.DeviceId[1] < 3) {
                ++e.DeviceId[1];
                if (e.DeviceId[1] == 3 && !verifyLogged) {
                    verifyLogged = true;
                    VlmZymoDebugPrint("%s[%dw]: verify %d %.64s\n", "VlmZymoBroadcastAndNotifyServer",
                                      server->ListenSocket, i, e.HostText);
                }
            }
        }
        for (int i = 0; i < kDiscoveryEntries; ++i) {
            if (table[i].Kind != 0 && !cleared[i]) table[i].LastAged = now;
        }
        const uint32_t own = OwnAddress(server, address);
        const auto* b = reinterpret_cast<const uint8_t*>(&own);
        if (VlmZymoDebugCategoryOn(kDbgDiscovery) && VlmZymoDebugCategoryOn(kDbgSocket)) {
            const bool full =
                (server->BitMaps != nullptr && (server->BitMaps[address][b[3] / 8] & (1u << (b[3] % 8))) != 0);
            time_t t = now;
            char when[32];
            ctime_r(&t, when);
            VlmZymoDebugPrint("%s[%dw]: %3d.%3d.%3d.%3d %d+%d+%d %s %s\n", "VlmZymoBroadcastAndNotifyServer",
                              server->ListenSocket, b[0], b[1], b[2], b[3], static_cast<int>(address), b[3] / 8,
                              b[3] % 8, full ? "full" : "", when);
        }
        server->NotifyFlags[address] =
            ((server->StateFlags & kStateDiscoveryMasterOff) == 0 && master >= 0 && master == b[3])
                ? kNotifyMaster + static_cast<uint32_t>(master)
                : 0;
    }

    bool started = false;
    {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        if (server->NotifierThread == 0) {
            NotifierWorkRecord work{*period, countdown, address};
            std::memcpy(server->NotifierWork, &work, sizeof work);
            server->NotifierThread = kNotifierStarting;
            started = true;
        }
    }
    if (started) {
        unsigned long thread = OSStartThread("ZYMONotifier", ZYMONotifier,
                                             server->StackSize != 0 ? server->StackSize : kDefaultStackSize, server);
        if (thread == 0) ClearNotifierMarker(server);
    }
    if (wait) {
        VlmZymoDebugCategoryOn(kDbgDiscovery) &&
            VlmZymoDebugPrint("%s: Wait for Notification completion - Adapter %d \n", "VlmZymoBroadcastAndNotifyServer",
                              static_cast<int>(address));
        int polls = 0;
        while (NotifierMarker(server) != 0) {
            OSSleep(kPollMilliseconds);
            if (++polls >= kNotifierWaitPolls) {
                ClearNotifierMarker(server);
                break;
            }
        }
    }
    if (countdown != nullptr && *countdown != 0 && *countdown != -1) --*countdown;
}

size_t BuildNotifyBody(WorkingSet* server, uint32_t address, uint32_t period, char* buffer, size_t size) {
    if (buffer == nullptr || size < 3) return 0;
    buffer[0] = '\0';
    DiscoveryEntry* table = DiscoveryTableOf(server, address);
    if (table == nullptr) return 0;
    const uint32_t own = OwnAddress(server, address);
    const auto* b = reinterpret_cast<const uint8_t*>(&own);
    std::string body;
    bool first = true;
    for (int i = 0; i < kDiscoveryEntries; ++i) {
        const DiscoveryEntry& e = table[i];
        if (e.Kind == 0) continue;
        std::string id(e.DeviceId, strnlen(e.DeviceId, sizeof e.DeviceId));
        std::string name(e.DeviceName, strnlen(e.DeviceName, sizeof e.DeviceName));
        char item[512];
        std::snprintf(item, sizeof item, "%s0=%s&1=%08X&2=%d&3=%d.%d.%d.%d", first ? "" : "&", FormValue(id).c_str(),
                      e.StartTime, e.State, b[0], b[1], b[2], i);
        std::string text = item;
        if ((e.Kind & kDiscoveryNotified) != 0) text += "&4=1";
        if (!name.empty()) text += "&5=" + FormValue(name);
        if (first) text += "&6=" + std::to_string(period / 60);
        if (body.size() + text.size() + 3 > size) {
            VlmZymoDebugPrint("ZYMONotifier: notify body full at entry %d\n", i);
            break;
        }
        body += text;
        first = false;
    }
    body += "\r\n";
    std::memcpy(buffer, body.c_str(), body.size() + 1);
    return body.size();
}

void ZYMONotifier(void* argument) {
    auto* server = static_cast<WorkingSet*>(argument);
    NotifierWorkRecord work{};
    std::memcpy(&work, server->NotifierWork, sizeof work);
    const uint32_t address = work.Address;
    if (address < AddressCount(server) && server->NotifyFlags != nullptr &&
        (server->NotifyFlags[address] & kNotifyMaster) != 0 && server->ManagementServers != nullptr &&
        server->ManagementServers[address] != nullptr && server->NotifyText != nullptr) {
        time_t paused = time(nullptr);
        for (auto* entry = static_cast<ManagementServerEntry*>(server->ManagementServers[address]);
             entry != nullptr && (server->StateFlags & kStateShutdown) == 0; entry = entry->Next) {
            if (time(nullptr) - paused > kNotifierPauseSeconds) {
                VlmZymoDebugCategoryOn(kDbgDiscovery) && VlmZymoDebugPrint("ZYMONotifier: Sleep a while in Notifier\n");
                sched_yield();
                paused = time(nullptr);
            }
            if ((entry->Flags & kManagementServerActive) == 0) continue;
            if (work.Countdown != nullptr && *work.Countdown != 0) continue;
            size_t length = BuildNotifyBody(server, address, work.Period, server->NotifyText, kNotifyBufferSize);
            uint32_t to;
            std::memcpy(&to, entry->Address, 4);
            char target[32];
            VlmZymoFormatAddress(target, to, entry->Port);
            std::string url = std::string("http://") + target + entry->Url;
            const bool pending = std::strstr(entry->Data, "server=pending") != nullptr;
            if (pending || std::strstr(entry->Data, "server=approved") != nullptr) {
                entry->Status = 0;
                ZYMOClientPostUrlEx(server, url.c_str(), "application/x-www-form-urlencoded", nullptr,
                                    server->NotifyText, static_cast<uint32_t>(length), NotifyAnswer, entry);
                if (entry->Status == 0 && pending && (server->StateFlags & kStateAutoDisableServer) != 0) {
                    VlmZymoDebugPrint("Server Disabled \n");
                    DisableServer(entry);
                } else if (entry->Status != 0) {
                    entry->Time = Now();
                }
                if (VlmZymoDebugCategoryOn(kDbgDiscovery)) {
                    time_t t = time(nullptr);
                    char when[32];
                    ctime_r(&t, when);
                    VlmZymoDebugPrint("%s[%dw]: %s %s", "ZYMONotifier", server->ListenSocket, url.c_str(), when);
                    VlmZymoHexDump("ZYMONotifier", server->NotifyText, static_cast<int>(length));
                }
            } else {
                time_t t = time(nullptr);
                char when[32];
                ctime_r(&t, when);
                VlmZymoDebugPrint("%s[%dw]: %s not approved %s\n", "ZYMONotifier", server->ListenSocket, url.c_str(),
                                  when);
            }
        }
    }
    if (work.Countdown != nullptr) {
        if (*work.Countdown == 0) {
            *work.Countdown = static_cast<int32_t>(work.Period / 60);
        } else if (*work.Countdown != -1) {
            --*work.Countdown;
        }
    }
    ClearNotifierMarker(server);
    OS_ERR_remove_state();
}

int CopyHostEntity(int* root, PoolGroup* group, const hostent* entry, hostent** copy, uint32_t* size, uint32_t* aliases,
                   uint32_t* addresses) {
    if (entry == nullptr || copy == nullptr) return 0;
    uint32_t aliasCount = 0;
    while (entry->h_aliases != nullptr && entry->h_aliases[aliasCount] != nullptr) ++aliasCount;
    uint32_t addressCount = 0;
    while (entry->h_addr_list != nullptr && entry->h_addr_list[addressCount] != nullptr) ++addressCount;
    const size_t addressLength = entry->h_length > 0 ? static_cast<size_t>(entry->h_length) : 0;
    const size_t nameLength = std::strlen(entry->h_name != nullptr ? entry->h_name : "") + 1;
    size_t aliasBytes = 0;
    for (uint32_t i = 0; i < aliasCount; ++i) aliasBytes += std::strlen(entry->h_aliases[i]) + 1;
    constexpr size_t pointer = sizeof(char*);
    auto align = [](size_t n) { return (n + pointer - 1) / pointer * pointer; };
    const size_t total = sizeof(hostent) + align(nameLength) + (aliasCount + 1) * pointer + align(aliasBytes) +
                         (addressCount + 1) * pointer + addressCount * addressLength;
    auto* block = static_cast<char*>(VlmZymoCallocMemory(root, group, 1, total, ZYMO_HERE));
    if (block == nullptr) return 0;
    auto* out = reinterpret_cast<hostent*>(block);
    size_t at = sizeof(hostent);
    out->h_name = block + at;
    std::memcpy(out->h_name, entry->h_name != nullptr ? entry->h_name : "", nameLength);
    at += align(nameLength);
    out->h_aliases = reinterpret_cast<char**>(block + at);
    at += (aliasCount + 1) * pointer;
    for (uint32_t i = 0; i < aliasCount; ++i) {
        size_t n = std::strlen(entry->h_aliases[i]) + 1;
        out->h_aliases[i] = block + at;
        std::memcpy(block + at, entry->h_aliases[i], n);
        at += n;
    }
    at = sizeof(hostent) + align(nameLength) + (aliasCount + 1) * pointer + align(aliasBytes);
    out->h_addr_list = reinterpret_cast<char**>(block + at);
    at += (addressCount + 1) * pointer;
    for (uint32_t i = 0; i < addressCount; ++i) {
        out->h_addr_list[i] = block + at;
        std::memcpy(block + at, entry->h_addr_list[i], addressLength);
        at += addressLength;
    }
    out->h_addrtype = entry->h_addrtype;
    out->h_length = entry->h_length;
    if (at != total)
        VlmZymoDebugPrint("%s: error %d != %d\n", "CopyHostEntity", static_cast<int>(at), static_cast<int>(total));
    *copy = out;
    if (size != nullptr) *size = static_cast<uint32_t>(total);
    if (aliases != nullptr) *aliases = aliasCount;
    if (addresses != nullptr) *addresses = addressCount;
    return static_cast<int>(addressCount);
}

void CopyHostEntity(WorkingSet* server, const hostent* entry) {
    if (entry == nullptr) return;
    int root = static_cast<int>(server->PoolRoot);
    PoolGroup group = server->PoolGroup;
    hostent* copy = nullptr;
    if (CopyHostEntity(&root, &group, entry, &copy, &server->HostEntitySize, &server->HostAliasCount,
                       &server->HostAddressCount) >= 0 &&
        copy != nullptr) {
        server->HostEntity = copy;
    }
}

int VerifyAgentOnPort(WorkingSet* server, uint32_t port, const char* name) {
    if (port == 0) port = CurrentPort(server);
    if (VlmZymoIsPortBound(port, server) == 0) return 0;
    if (name == nullptr) name = server->StartRecord != nullptr ? server->StartRecord->ZYMOName : "";
    const auto* b = reinterpret_cast<const uint8_t*>(&server->HostNetIp);
    char url[64];
    std::snprintf(url, sizeof url, "http://%d.%d.%d.%d:%u/Proxy/Verify?Name=", b[0], b[1], b[2], b[3], port);
    std::string full = url + UrlEncoded(name);
    uint32_t answer = 0;
    ZYMOClientGetUrl(server, full.c_str(), AgentAnswer, &answer);
    return static_cast<int>(answer);
}

int SendProxyReconnect(WorkingSet* server) {
    const auto* b = reinterpret_cast<const uint8_t*>(&server->HostNetIp);
    char url[128];
    std::snprintf(url, sizeof url, "http://%d.%d.%d.%d:%u/Proxy/Reconnect?Version=%u.%u.%u.%u", b[0], b[1], b[2], b[3],
                  kProxyPort, kServerMajorVersion, kServerMinorVersion, kServerBuildVersion, kServerFinal);
    int status = 0;
    ZYMOClientGetUrl(server, url, StatusAnswer, &status);
    return status;
}

char* VlmZymoFormatAddress(char* buffer, uint32_t address, uint32_t port) {
    const auto* b = reinterpret_cast<const uint8_t*>(&address);
    std::sprintf(buffer, "%d.%d.%d.%d:%u", b[0], b[1], b[2], b[3], port);
    return buffer;
}

void VlmZymoFreeList(void* list) {
    while (list != nullptr) {
        void* next = *static_cast<void**>(list);
        VlmZymoFreeMemory(list, ZYMO_HERE);
        list = next;
    }
}

void AskAgentToResetClientCas(WorkingSet* server, const char* port) {
    if (port == nullptr) return;
    std::string digits(port, strnlen(port, 8));
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return;
    std::string url = "http://127.0.0.1:" + digits + "/proxy/resetclientcas";
    int status = 0;
    ZYMOClientGetUrl(server, url.c_str(), StatusAnswer, &status);
    VlmZymoDebugCategoryOn(kDbgSslClient) &&
        VlmZymoDebugPrint("AskAgentToResetClientCas: port %s answered %d\n", digits.c_str(), status);
}

int RetrieveCertificateProgress(HTTPClient* client) {
    auto* pem = static_cast<std::string*>(ZYMOClientGetUserObject(client));
    uint32_t state = ZYMOClientState(client);
    if (pem == nullptr) return 1;
    if (state == kClientBodyBegins) {
        if (ZYMOClientStatus(client) != 200) return 0;
        ZYMOClientSetCacheFileName(client, ZYMOClientTempFileName(client));
    } else if (state == kClientResponseComplete && ZYMOClientStatus(client) == 200) {
        const char* name = ZYMOClientCacheFileName(client);
        int fd = name != nullptr ? ::open(name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
        if (fd >= 0) {
            char buffer[kCertificateBodyLimit];
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            ::close(fd);
            if (n > 0) pem->assign(buffer, static_cast<size_t>(n));
        }
    }
    return 1;
}

bool FetchManagementCertificate(WorkingSet* server, const char* host, std::string* pem) {
    if (server == nullptr || host == nullptr || host[0] == '\0' || pem == nullptr) return false;
    // A host name or address only: no scheme, port, path or query of the caller's text.
    if (std::strpbrk(host, ":/?#@ \t\r\n") != nullptr) return false;
    pem->clear();
    std::string url = std::string("http://") + host + ":280/GetCertificate";
    ZYMOClientGetUrl(server, url.c_str(), RetrieveCertificateProgress, pem);
    return !pem->empty();
}

// ---------------------------------------------------------------- management servers

ManagementServerEntry** ManagementServerList(WorkingSet* server, uint32_t adapter) {
    if (server->ManagementServers == nullptr || adapter >= server->AddressCount) return nullptr;
    return reinterpret_cast<ManagementServerEntry**>(&server->ManagementServers[adapter]);
}

ManagementServerEntry* ManagementServersOf(WorkingSet* server, uint32_t adapter) {
    ManagementServerEntry** list = ManagementServerList(server, adapter);
    return list != nullptr ? *list : nullptr;
}

void GetServerRegistration(const char* data, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return;
    buffer[0] = '\0';
    const char* found = VlmZymoFindString(data, kServerItem, 1);
    if (found == nullptr) return;
    const char* value = found + std::strlen(kServerItem);
    if (std::strlen(value) < size) std::snprintf(buffer, size, "%s", value);
}
