// The object tags: JavaScript data objects of the server's records and lists for the pages'
// scripts, and the navigation comment block of the agents.
#include <arpa/inet.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/Discovery.h"
#include "config/AgentConfiguration.h"
#include "config/ExtensionRegistry.h"
#include "config/IniFiles.h"
#include "config/ServerConfigFile.h"
#include "core/DebugLog.h"
#include "core/MemoryPool.h"
#include "core/ZymoStrings.h"
#include "core/WorkingSet.h"
#include "pages/BuiltInTags.h"
#include "pages/ObjectWriter.h"
#include "pages/PageEngine.h"
#include "core/ServerCalls.h"

namespace {

// Layout used by the reader below: address at 0, words at 4, 8 and 12, 64 bytes of text at 16, 136
// bytes at 80, words at 216 and 220, single bytes at 224 and 225. These fields fill the 226 bytes
// exactly, so a changed offset must be checked against this size.
constexpr size_t kDiscoverRecordSize = 226;
constexpr const char* kDiscoverFile = "DISCOVER.DAT";

// Null becomes an empty text, so callers can pass optional fields of a record directly.
std::string Slashed(const char* text) {
    std::string out = text != nullptr ? text : "";
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    return out;
}

std::string Dotted(const uint8_t* a) {
    char text[20];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
    return text;
}

// The bytes are taken in memory order, which for a value in network order is the order of the
// dotted form on any machine. Shifting the number instead would turn the address round on
// little-endian hosts.
std::string Dotted(uint32_t networkOrder) {
    uint8_t bytes[4];
    std::memcpy(bytes, &networkOrder, 4);
    return Dotted(bytes);
}

// The text of the description whose language is "ENG" (the last such entry), "" when none.
std::string EnglishText(uint32_t count, const ZYMOMessage* list) {
    std::string text;
    // The list ends at the count or at an entry of size 0, whichever comes first. There is no
    // break on a match, which is why a later "ENG" entry replaces an earlier one.
    for (uint32_t i = 0; list != nullptr && i < count && list[i].Size != 0; ++i) {
        if (list[i].Language != nullptr && strcasecmp(list[i].Language, "ENG") == 0 && list[i].Content != nullptr)
            text = list[i].Content;
    }
    return text;
}

// A field of a fixed-size text of a record, up to its first zero byte.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// Returns the four bytes of an adapter's address, or null when there is no host entry, its
// addresses are not four bytes long, or the list is shorter than the index. It walks from the
// start instead of indexing, so it cannot step past the list's closing null. Callers must expect
// null, since AdapterCount comes from a separate field.
const uint8_t* AdapterBytes(const WorkingSet* server, uint32_t adapter) {
    const hostent* host = server->HostEntity;
    if (host == nullptr || host->h_length != 4 || host->h_addr_list == nullptr) return nullptr;
    for (uint32_t i = 0; host->h_addr_list[i] != nullptr; ++i)
        if (i == adapter) return reinterpret_cast<const uint8_t*>(host->h_addr_list[i]);
    return nullptr;
}

uint32_t AdapterCount(const WorkingSet* server) { return server->AddressCount; }

}  // namespace

// The mode is only passed on to the writer of the object. The fields are collected from the
// control block first and go out together in Write.
int ObjectIsapiECB(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    JsSingleObject object("IsapiECB");
    object.Number("cbSize", ecb->cbSize);
    object.Number("dwVersion", ecb->dwVersion);
    object.Number("dwHttpStatusCode", ecb->dwHttpStatusCode);
    // The log text is an array of fixed size that may be full without a closing zero, so its
    // length is bounded by the array.
    object.Text("lpszLogData", FieldText(ecb->lpszLogData, sizeof ecb->lpszLogData));
    object.Text("lpszMethod", ecb->lpszMethod);
    object.Text("lpszQueryString", ecb->lpszQueryString);
    object.Text("lpszPathInfo", ecb->lpszPathInfo);
    object.Text("lpszPathTranslated", Slashed(ecb->lpszPathTranslated));
    object.Number("cbTotalBytes", ecb->cbTotalBytes);
    object.Number("cbAvailable", ecb->cbAvailable);
    object.Text("lpszContentType", ecb->lpszContentType);
    object.Write(ecb, writer, mode);
    return 1;
}

int ObjectHTTPRequest(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    const HTTPRequest* request = ecb->ConnID;
    // The query or body without the values of password fields.
    std::string query = request->Request != nullptr ? request->Request : "";
    // Works in place, so it is given a copy. The request keeps its own text unchanged for whatever
    // reads it later on the same page.
    RedactSecrets(query.data(), query.size());
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%016lX", reinterpret_cast<unsigned long>(request->DataInBuffer));
    JsSingleObject object("HTTPRequest");
    object.Number("Size", request->Size);
    object.Number("KeepAlive", request->KeepAlive);
    object.Number("Error", static_cast<uint32_t>(request->Error));
    object.Text("DataInBuffer", buffer);
    object.Number("DataInSize", request->DataInSize);
    object.Number("Method", request->Method);
    object.Number("MajorVersion", request->MajorVersion);
    object.Number("MinorVersion", request->MinorVersion);
    object.Text("FullUri", request->FullUri);
    object.Text("CGIReference", request->CGIReference);
    object.Text("RequestType", request->RequestType);
    object.Number("RequestLength", request->RequestLength);
    object.Number("RequestMode", request->RequestMode);
    object.Text("Request", query);
    object.Text("IfModifiedSince", request->IfModifiedSince);
    object.Text("Cookie", request->Cookie);
    // The property exists for scripts that read it, but its text is fixed as empty and is not
    // taken from the request.
    object.Text("Credentials", "");
    object.Write(ecb, writer, mode);
    return 1;
}

// Without a server nothing is written and the result is 0. The other object tags write at least
// their constructor in that case.
int ObjectWorkingSet(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    HTTPRequest* request = ecb->ConnID;
    WorkingSet* server = request->Server;
    if (server == nullptr) return 0;
    // Parameters are applied before any field is read, so a change they make to the server's
    // record already shows in this object. In mode -1 they are left alone.
    if (mode != -1) {
        const char* query = GetDecodedParameters(ecb);
        if (query != nullptr) ApplyObjectQuery(ecb, query);
    }
    JsSingleObject object("WorkingSet");
    {
        // The fields are collected under the lock and written after it is released, so output to
        // the page does not hold up other users of the server's record.
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        object.Number("Size", server->Size);
        object.Text("Name", Slashed(FieldText(server->Name, sizeof server->Name).c_str()));
        object.Number("MajorVersion", server->MajorVersion);
        object.Number("MinorVersion", server->MinorVersion);
        object.Number("LastUser", server->LastUser);
        object.Number("ConfigurationId", server->ConfigurationId);
        object.Text("Realm", FieldText(server->Realm, sizeof server->Realm));
        object.Text("DeviceId", FieldText(server->DeviceId, sizeof server->DeviceId));
        object.Text("SystemName", FieldText(server->SystemName, sizeof server->SystemName));
        std::string host = FieldText(server->HostName, sizeof server->HostName);
        // An unset host name is shown as "localhost", so the property is not empty.
        object.Text("HostName", host.empty() ? "localhost" : host);
        object.Text("HostNetIp", Dotted(server->HostNetIp));
        object.Number("WBEMPort", server->WBEMPort);
        object.Number("Port", CurrentPort(server));
        // Only the interval of the first adapter is shown, and 0 when no intervals are allocated.
        object.Number("DiscoveryInterval", server->DiscoveryIntervals != nullptr ? server->DiscoveryIntervals[0] : 0);
        object.Text("ClientProxy", server->ClientProxy != nullptr ? server->ClientProxy : "");
        object.Number("UserExpiration", static_cast<uint32_t>(server->Options.UserExpirationDays));
        object.Number("Error", server->Error);
    }
    object.Write(ecb, writer, mode);
    return StampResult(request, 0, mode);
}

// The constructor goes out first in any mode, so scripts find the array defined even when no items
// follow. The list is then copied to items under the lock and written once the lock is released.
int ObjectIsapiExtension(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    HTTPRequest* request = ecb->ConnID;
    JsArrayObject array("IsapiExtension", "IsapiExtensionCount",
                        {"Size", "Redirect", "Name", "File", "Script", "UrlBase", "Flags", "ExtensionId", "Description",
                         "IsapiVersion"});
    array.WriteConstructor(ecb, writer);
    if (mode == -1 || request->Server == nullptr) return 1;
    std::vector<std::vector<JsValue>> items;
    {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        for (const ZYMOIsapiReference* e = request->Server->Extensions; e != nullptr; e = e->Next) {
            items.push_back(
                {JsValue::Of(e->Size), JsValue::Of(Slashed(e->Redirect)), JsValue::Of(Slashed(e->Name)),
                 JsValue::Of(Slashed(e->File)), JsValue::Of(Slashed(e->Script)), JsValue::Of(Slashed(e->UrlBase)),
                 JsValue::Of(e->Flags), JsValue::Of(std::string(e->ExtensionId)),
                 JsValue::Of(EnglishText(e->DescriptionCount, e->Description)), JsValue::Of(e->VersionInfo.Version)});
        }
    }
    for (const auto& item : items) array.WriteItem(ecb, writer, item);
    // An empty list gets no count line here, unlike the discovery and connection tags, which write
    // the count in any case.
    if (array.Count() != 0) array.WriteCount(ecb, writer);
    return StampResult(request, 1, mode);
}

// Joins two sources in one array: the live tables in memory, one per adapter, then the records of
// the file. Nothing is merged, so a device present in both appears twice, the live entry first.
int ObjectDiscoveryData(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    HTTPRequest* request = ecb->ConnID;
    JsArrayObject array("DiscoveryData", "DiscoveryDataCount",
                        {"Address", "Type", "Name", "Id", "Interval", "Update", "Broadcast", "Check", "Threshold",
                         "State", "Master", "Reachable"});
    array.WriteConstructor(ecb, writer);
    WorkingSet* server = request->Server;
    if (mode == -1 || server == nullptr) return 1;
    // The order of the tests matters, as the first bit outranks the others. For example 0x70000000
    // gives 2, 0x30000000 gives 1, 0x10000000 gives 0, and 0x20000000 alone gives 3.
    auto master = [](uint32_t flags) -> uint32_t {
        if (flags & 0x40000000u) return 2;
        if ((flags & 0x10000000u) && (flags & 0x20000000u)) return 1;
        if (flags & 0x10000000u) return 0;
        return 3;
    };
    std::vector<std::vector<JsValue>> items;
    {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        // The tables can be absent altogether or for a single adapter. Both cases add no items.
        for (uint32_t adapter = 0; adapter < AdapterCount(server) && server->DiscoveryTables != nullptr; ++adapter) {
            const auto* table = static_cast<const DiscoveryEntry*>(server->DiscoveryTables[adapter]);
            const uint8_t* own = AdapterBytes(server, adapter);
            for (int i = 0; table != nullptr && i < kDiscoveryEntries; ++i) {
                const DiscoveryEntry& e = table[i];
                // A Kind of 0 marks an unused slot, and skipping it keeps the array to slots that
                // hold something.
                if (e.Kind == 0) continue;
                uint8_t address[4] = {0, 0, 0, static_cast<uint8_t>(i)};
                if (own != nullptr) std::memcpy(address, own, 3);
                uint32_t number =
                    (static_cast<uint32_t>(address[0]) << 24) | (address[1] << 16) | (address[2] << 8) | address[3];
                items.push_back(
                    {JsValue::Of(number), JsValue::Of(e.Kind),
                     JsValue::Of(FieldText(e.DeviceName, sizeof e.DeviceName)),
                     JsValue::Of(FieldText(e.DeviceId, sizeof e.DeviceId)), JsValue::Of(e.Interval),
                     JsValue::Of(FormatUtcDateTime(e.StartTime)), JsValue::Of(FormatUtcTime(e.LastHeard)),
                     JsValue::Of(FormatUtcTime(e.LastAged)), JsValue::Of(static_cast<uint32_t>(e.Retries & 0xFF)),
                     JsValue::Of(static_cast<uint32_t>(e.State)), JsValue::Of(master(e.Kind)), JsValue::Of(2u)});
            }
        }
    }
    // The records of DISCOVER.DAT, whole records only.
    std::string path = ConfigurationBase(request) + "/" + kDiscoverFile;
    // The file is read after the server's lock is released, so waiting for the shared file does
    // not block that lock. O_NOFOLLOW makes the open fail if the last part of the path is a
    // symbolic link. If it cannot be opened, the items from memory are still written.
    int fd = VlmZymoOpenSharedFileWithWait(path.c_str(), O_RDONLY | O_NOFOLLOW, kLockWrite, 0, 3);
    if (fd >= 0) {
        unsigned char record[kDiscoverRecordSize];
        for (;;) {
            size_t have = 0;
            // A read may return fewer bytes than asked for, so the record is filled in steps. End
            // of file and an error both leave it short.
            while (have < sizeof record) {
                ssize_t n = ::read(fd, record + have, sizeof record - have);
                if (n <= 0) break;
                have += static_cast<size_t>(n);
            }
            // A short record ends the loop and is dropped, so no item is built from bytes left
            // over from the previous record.
            if (have < sizeof record) break;
            // Copies four bytes out in the host's byte order. The copy avoids reading a number
            // through a pointer that may not be aligned for it.
            auto word = [&](size_t at) {
                uint32_t v;
                std::memcpy(&v, record + at, 4);
                return v;
            };
            uint32_t address;
            std::memcpy(&address, record, 4);
            // The address is stored in network order and converted, which gives the same form as
            // the numbers built for the live tables. The other words are taken as they stand. The
            // two texts are bounded by their field sizes, 136 and 64, as they may lack a closing
            // zero.
            items.push_back({JsValue::Of(ntohl(address)), JsValue::Of(word(4)),
                             JsValue::Of(FieldText(reinterpret_cast<char*>(record + 80), 136)),
                             JsValue::Of(FieldText(reinterpret_cast<char*>(record + 16), 64)), JsValue::Of(word(12)),
                             JsValue::Of(FormatUtcDateTime(word(8))), JsValue::Of(FormatUtcTime(word(216))),
                             JsValue::Of(FormatUtcTime(word(220))), JsValue::Of(static_cast<uint32_t>(record[224])),
                             JsValue::Of(static_cast<uint32_t>(record[225])), JsValue::Of(master(word(4))),
                             JsValue::Of(2u)});
        }
        ::close(fd);
    }
    for (const auto& item : items) array.WriteItem(ecb, writer, item);
    array.WriteCount(ecb, writer);
    return 1;
}

// Lists the active management servers of each adapter. An adapter without one still gets a row, so
// scripts can see every adapter of the server.
int ObjectManagementServers(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    HTTPRequest* request = ecb->ConnID;
    JsArrayObject array("ManagementServers", "ManagementServersCount",
                        {"Adapter", "Address", "Group", "HostName", "IpAddress", "IpPort", "Url", "Time", "Status",
                         "Registration", "Reachable"});
    array.WriteConstructor(ecb, writer);
    WorkingSet* server = request->Server;
    if (mode == -1 || server == nullptr) return 1;
    std::vector<std::vector<JsValue>> items;
    {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        for (uint32_t adapter = 0; adapter < AdapterCount(server); ++adapter) {
            const uint8_t* own = AdapterBytes(server, adapter);
            // When the adapter has no address of its own, the server's main address stands in. The
            // text is made once per adapter and repeated in its rows.
            std::string address = own != nullptr ? Dotted(own) : Dotted(server->HostNetIp);
            uint32_t group = server->DiscoveryGroups != nullptr ? server->DiscoveryGroups[adapter] : 0;
            bool any = false;
            for (const ManagementServerEntry* e = ManagementServersOf(server, adapter); e != nullptr; e = e->Next) {
                // Inactive entries are passed over before the flag is set, so an adapter with only
                // inactive ones gets the empty row below.
                if ((e->Flags & kManagementServerActive) == 0) continue;
                any = true;
                char registration[20];
                GetServerRegistration(e->Data, registration, sizeof registration);
                // The four address bytes are copied and converted to a host number, so that the
                // first byte of the address is the highest.
                uint32_t ip;
                std::memcpy(&ip, e->Address, 4);
                items.push_back({JsValue::Of(adapter), JsValue::Of(address), JsValue::Of(group),
                                 JsValue::Of(FieldText(e->HostName, sizeof e->HostName)), JsValue::Of(ntohl(ip)),
                                 JsValue::Of(static_cast<uint32_t>(e->Port)),
                                 JsValue::Of(FieldText(e->Url, sizeof e->Url)), JsValue::Of(FormatUtcDateTime(e->Time)),
                                 JsValue::Of(e->Status), JsValue::Of(std::string(registration)), JsValue::Of(2u)});
            }
            // The row keeps adapter, address and group, with empty texts and zeros for the
            // server's part. Scripts can tell it from a real one by its empty HostName and Url.
            if (!any) {
                items.push_back({JsValue::Of(adapter), JsValue::Of(address), JsValue::Of(group),
                                 JsValue::Of(std::string()), JsValue::Of(0u), JsValue::Of(0u),
                                 JsValue::Of(std::string()), JsValue::Of(std::string()), JsValue::Of(0u),
                                 JsValue::Of(std::string()), JsValue::Of(2u)});
            }
        }
    }
    for (const auto& item : items) array.WriteItem(ecb, writer, item);
    array.WriteCount(ecb, writer);
    return 1;
}

int ObjectConnectionData(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    HTTPRequest* request = ecb->ConnID;
    JsArrayObject array("ConnectionData", "ConnectionDataCount",
                        {"Address", "Port", "FirstConnection", "LastConnection", "Request", "Flags", "Url"});
    array.WriteConstructor(ecb, writer);
    WorkingSet* server = request->Server;
    if (mode == -1 || server == nullptr) return 1;
    std::vector<std::vector<JsValue>> items;
    // The walk is opened before the lock is taken and closed after it is released. An early return
    // added in between would have to call EndListWalk as well.
    BeginListWalk(request);
    {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        for (const ZymoClientRecord* c = server->Connections; c != nullptr; c = c->Next) {
            // The request is read only while the lock is held. Its URL is copied into a string, so
            // the items written later no longer refer to it.
            const HTTPRequest* r = c->Request;
            // A connection without a request shows "[unknown]", while one whose request has no URL
            // yet shows an empty text.
            std::string url = r == nullptr ? "[unknown]" : (r->FullUri != nullptr ? r->FullUri : "");
            // The socket number is raised by one so that 0 can mean "no request". Socket 0 is
            // shown as 1, socket 7 as 8.
            uint32_t id = r == nullptr ? 0 : static_cast<uint32_t>(r->AcceptedSocket) + 1;
            items.push_back({JsValue::Of(Dotted(c->Address)), JsValue::Of(c->Port),
                             JsValue::Of(FormatLocalDateTime(c->FirstSeen)),
                             JsValue::Of(FormatLocalDateTime(c->LastSeen)), JsValue::Of(id), JsValue::Of(c->Spare),
                             JsValue::Of(url)});
        }
    }
    EndListWalk(request);
    for (const auto& item : items) array.WriteItem(ecb, writer, item);
    array.WriteCount(ecb, writer);
    return 1;
}

namespace {

// One extension's properties until a first description in another language than "ENG".
void WriteExtensionProperties(IsapiECB* ecb, ZymoTagWriter writer, JsArrayObject* array, const ZYMOIsapiReference* e) {
    // The list has no count and ends at the entry of size 0.
    for (uint32_t i = 0; e->Properties != nullptr && e->Properties[i].Size != 0; ++i) {
        const IsapiProperty& p = e->Properties[i];
        // Only the first description counts, both for the text shown and for the decision to stop.
        // A property without one is still listed, with an empty text.
        const ZYMOMessage* first = p.DescriptionCount > 0 && p.Description != nullptr && p.Description[0].Size != 0
                                       ? &p.Description[0]
                                       : nullptr;
        // This leaves the method, not just the current property. With first descriptions in ENG,
        // GER and ENG, only the first property is written. A description without a language stops
        // the list as well.
        if (first != nullptr && (first->Language == nullptr || strcasecmp(first->Language, "ENG") != 0)) return;
        // The name checked is ":", the port, the extension's name, "/" and the property. For port
        // "80", extension "/a" and property "P" it is ":80/a/P".
        std::string name = std::string(":") + e->HostInetPort + e->Name + "/" + (p.Name != nullptr ? p.Name : "");
        // Starts at 0, so if the call leaves it untouched, both answers below are "no".
        uint32_t rights = 0;
        ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_CHECK_SECURITY, name.data(), nullptr, &rights);
        // The top bit must be set before the lower bits count. So 0x80000001 means read "yes" and
        // write "no", while 3 without the top bit gives "no" twice.
        bool read = (rights & 0x80000000u) != 0 && (rights & 1u) != 0;
        bool write = (rights & 0x80000000u) != 0 && (rights & 2u) != 0;
        array->WriteItem(ecb, writer,
                         {JsValue::Of(std::string(e->Name)), JsValue::Of(std::string(e->HostInetPort)),
                          JsValue::Of(p.Name != nullptr ? std::string(p.Name) : std::string()),
                          JsValue::Of(first != nullptr && first->Content != nullptr ? std::string(first->Content) : ""),
                          JsValue::Of(p.ReadLevel), JsValue::Of(std::string(read ? "yes" : "no")),
                          JsValue::Of(p.WriteLevel), JsValue::Of(std::string(write ? "yes" : "no"))});
    }
}

// Shared by the two property tags, which differ only in whose properties they list. One array
// object serves all extensions, so its numbering runs on from one to the next and the count is
// written once at the end.
int WriteIsapiProperties(IsapiECB* ecb, ZymoTagWriter writer, int mode, bool every) {
    HTTPRequest* request = ecb->ConnID;
    JsArrayObject array(
        "IsapiProperties", "IsapiPropertiesCount",
        {"Extension", "Port", "Name", "Description", "ReadAccess", "ReadAuthorized", "WriteAccess", "WriteAuthorized"});
    array.WriteConstructor(ecb, writer);
    if (mode == -1) return 1;
    if (!every) {
        // A request without an extension gets the empty array, with no count line.
        if (request->Extension != nullptr) WriteExtensionProperties(ecb, writer, &array, request->Extension);
    } else if (request->Server != nullptr) {
        // The rights check takes the server's lock itself: walk a copy of the list's records.
        std::vector<const ZYMOIsapiReference*> extensions;
        {
            CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
            for (const ZYMOIsapiReference* e = request->Server->Extensions; e != nullptr; e = e->Next)
                extensions.push_back(e);
        }
        for (const ZYMOIsapiReference* e : extensions) WriteExtensionProperties(ecb, writer, &array, e);
    }
    if (array.Count() != 0) array.WriteCount(ecb, writer);
    return StampResult(request, 1, mode);
}

}  // namespace

// Limited to the extension that serves the request. ObjectZYMDProperties goes through every
// extension of the server.
int ObjectIsapiProperties(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    return WriteIsapiProperties(ecb, writer, mode, false);
}

int ObjectZYMDProperties(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    return WriteIsapiProperties(ecb, writer, mode, true);
}

int ObjectIsapiStatus(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    HTTPRequest* request = ecb->ConnID;
    JsArrayObject array("IsapiStatus", "IsapiStatusCount", {"Name", "Description", "Condition", "Status"});
    array.WriteConstructor(ecb, writer);
    if (mode == -1) return 1;
    const ZYMOIsapiReference* e = request->Extension;
    // The list is bounded twice, by its count and by an entry of size 0, so a count larger than
    // the filled part does no harm.
    for (uint32_t i = 0; e != nullptr && e->Status != nullptr && i < e->StatusCount && e->Status[i].Size != 0; ++i) {
        const IsapiStatus& s = e->Status[i];
        array.WriteItem(ecb, writer,
                        {JsValue::Of(s.Name != nullptr ? std::string(s.Name) : std::string()),
                         JsValue::Of(EnglishText(s.DescriptionCount, s.Description)), JsValue::Of(s.Condition),
                         JsValue::Of(s.Status)});
    }
    if (array.Count() != 0) array.WriteCount(ecb, writer);
    return StampResult(request, 1, mode);
}

int ObjectIpAddresses(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    HTTPRequest* request = ecb->ConnID;
    // Written by hand instead of through JsArrayObject, as the items are plain strings. The count
    // starts at 0 here, so the later line is needed only when there are addresses.
    writer(ecb, "%s", "NetworkIpAddresses = new Array();\r\nvar NetworkIpAddressCount = 0;\r\n");
    if (mode == -1 || request->Server == nullptr) return 1;
    std::vector<std::string> addresses;
    {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        for (uint32_t a = 0; a < AdapterCount(request->Server); ++a) {
            const uint8_t* bytes = AdapterBytes(request->Server, a);
            // Adapters without a known address are left out, and the script's indexes stay
            // consecutive. An index can therefore differ from the adapter number used by the
            // discovery and management server tags.
            if (bytes != nullptr) addresses.push_back(Dotted(bytes));
        }
    }
    for (size_t i = 0; i < addresses.size(); ++i) {
        writer(ecb, "NetworkIpAddresses[%d] = %s;\r\n", static_cast<int>(i), JsQuoted(addresses[i]).c_str());
    }
    if (!addresses.empty()) writer(ecb, "NetworkIpAddressCount = %d;\r\n", static_cast<int>(addresses.size()));
    return StampResult(request, 1, mode);
}

int VariablesProxyConfiguration(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    HTTPRequest* request = ecb->ConnID;
    // Mode -1 writes a description for display and defines no variable.
    if (mode == -1) {
        writer(ecb, "%s",
               "</pre>Creates the JavaScript variable <b>ProxyConfigurationLoginRequired</b> with the value "
               "\"yes\" or \"no\".<pre>");
        return 1;
    }
    // Without a server the answer is "no", so the script variable is defined in any case.
    bool required = request->Server != nullptr && (request->Server->StateFlags & kStateAnonymousAccessOff) != 0;
    writer(ecb, "var ProxyConfigurationLoginRequired = \"%s\";", required ? "yes" : "no");
    return StampResult(request, 1, mode);
}

// Ignores the mode and writes a script element holding only comments, so a browser runs nothing in
// it. Each agent is followed by its ini files, and each ini file by the contents of its navigation
// file.
int ObjectNavigationTag(IsapiECB* ecb, ZymoTagWriter writer, int) {
    HTTPRequest* request = ecb->ConnID;
    writer(ecb, "%s",
           "<SCRIPT LANGUAGE=JavaScript>   \r\n<!-- hide the script           \r\n// START <ObjectNavigationTag> \r\n");
    WorkingSet* server = request->Server;
    for (AgentRecord* agent = server != nullptr ? AgentConfigurationList(server) : nullptr; agent != nullptr;
         agent = agent->Next) {
        writer(ecb, "// \r\n// ZYMOName=%s  UrlBase=%s\r\n// ------------------------------------------\r\n",
               agent->AgentName, agent->AgentDirectory);
        for (AgentIniFile* ini = agent->IniFiles; ini != nullptr; ini = ini->Next) {
            writer(ecb, "//   \r\n//   IniFileName=%s\r\n", ini->FileName);
            const struct {
                const char* key;
                const char* value;
            } keys[] = {{"Name", ini->Name},
                        {"Description", ini->Description},
                        {"Version", ini->Version},
                        {"NavigationFile", ini->NavigationFile},
                        {"HelpContents", ini->HelpContents},
                        {"HelpIndex", ini->HelpIndex},
                        {"HelpMap", ini->HelpMap}};
            // Keys that are null are left out, while an empty value is still written as "key=".
            for (const auto& k : keys) {
                if (k.value != nullptr) writer(ecb, "//   %s=%s\r\n", k.key, k.value);
            }
            // Without a navigation file there is nothing to open, and no "Not Found" line is
            // written either.
            if (ini->NavigationFile == nullptr || ini->NavigationFile[0] == '\0') continue;
            std::string navigation = ini->NavigationFile;
            char* contents = nullptr;
            // A navigation file lies in the agent's folder.
            if (navigation.find("..") == std::string::npos) {
                contents =
                    VlmZymoReadOnlyIniFile(server, (std::string(agent->AgentDirectory) + "/" + navigation).c_str());
            }
            // Null means either that the file could not be read or that its name contains "..", in
            // which case no read was tried. Both end in the "Not Found" line.
            if (contents != nullptr) {
                writer(ecb, "//   Contents of NavigationFile=%s\r\n%s\r\n\r\n", ini->NavigationFile, contents);
                // The buffer belongs to this method once the read succeeds, so it is released here
                // after being written and before the next ini file.
                VlmZymoFreeMemory(contents, ZYMO_HERE);
            } else {
                writer(ecb, "//   NavigationFile=%s Not Found\r\n", ini->NavigationFile);
            }
        }
    }
    // Closes the comment and the script element opened at the start. It is reached even without a
    // server or agents, so the page's markup stays balanced.
    writer(ecb, "%s", " \r\n// END <ObjectNavigationTag>\r\n// stop hiding script -->\r\n</SCRIPT>\r\n");
    return 0;
}
