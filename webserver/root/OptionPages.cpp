// The option pages' settings, the management-server registry, the certificate page, the status
// reports and the senders of pages and messages.
#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/Discovery.h"
#include "client/HttpClient.h"
#include "config/IniFiles.h"
#include "config/ServerConfigFile.h"
#include "config/ServerOptions.h"
#include "core/DebugLog.h"
#include "core/MemoryPool.h"
#include "core/ZymoStrings.h"
#include "core/HttpRequest.h"
#include "core/HttpTexts.h"
#include "core/ExtensionControlBlock.h"
#include "core/WorkingSet.h"
#include "login/AccessList.h"
#include "login/Sessions.h"
#include "proxy/Proxy.h"
#include "root/RootExtension.h"
#include "sched/Scheduler.h"
#include "tls/TlsContexts.h"
#include "tls/TrustList.h"

namespace {

// Splits a query into items and applies them to the server's working set, to its per-adapter lists
// of management servers or to the trusted certificates. Settings that belong together are gathered
// over the whole query and acted on after the last item, so their order does not matter. The
// extension list, the configuration records and the server lists are walked under the
// kCsWorkingSet lock, and the reports leave that lock before they send. Pages go out through
// SendResponseMessage as text set into one common page, while reports are written straight to the
// client by SendReport.
constexpr const char* kDiscoveryUrl = "/ActiveDiscovery";
// Caps both the printed text of a certificate and the number of bytes read from a certificate
// file.
constexpr size_t kCertificateTextLimit = 4095;

// Items of the option pages' query, in the order they are tried.
enum OptionItem {
    kLoginRequiredYes,
    kLoginRequiredNo,
    kLoginYes,
    kRedirectUrl,
    kRedirectQuery,
    kDeviceId,
    kIpAddress,
    kPort,
    kCertificate,
    kHostName,
    // Has no row in kItemKeys; it is what Classify returns when no key matches.
    kOtherItem,
};
struct ItemKey {
    OptionItem item;
    // Includes the '=', so that "Port=" cannot match an item such as "Portal=1".
    const char* key;
};
// No key is the beginning of another, so an item can match one row at most.
constexpr ItemKey kItemKeys[] = {
    {kLoginRequiredYes, "LoginRequired=yes"},
    {kLoginRequiredNo, "LoginRequired=no"},
    {kLoginYes, "Login=yes"},
    {kRedirectUrl, "RedirectUrl="},
    {kRedirectQuery, "RedirectQueryString="},
    {kDeviceId, "DeviceId="},
    {kIpAddress, "IPAddress="},
    {kPort, "Port="},
    {kCertificate, "Certificate="},
    {kHostName, "HostName="},
};

// Compares only the beginning of the item, in any letter case. The login rows include their value,
// so "LoginRequired=maybe" matches none of them and counts as kOtherItem.
OptionItem Classify(const std::string& item) {
    for (const ItemKey& k : kItemKeys)
        if (strncasecmp(item.c_str(), k.key, std::strlen(k.key)) == 0) return k.item;
    return kOtherItem;
}

// Splits at '&', CR and LF and drops empty pieces: "a=1&&b=2" followed by CR LF gives "a=1" and
// "b=2". Nothing is decoded here, and a null query gives no items.
std::vector<std::string> SplitItems(const char* query) {
    std::vector<std::string> items;
    std::string text = query != nullptr ? query : "";
    size_t at = 0;
    // The position may equal the size when the text ends in a separator; substr then yields an
    // empty piece, which is dropped, and the loop ends.
    while (at <= text.size()) {
        size_t end = text.find_first_of("&\r\n", at);
        std::string item = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!item.empty()) items.push_back(item);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return items;
}

bool IsAdministratorGroup(const HTTPRequest* request) {
    return strcasecmp(request->UserGroup, kGroupAdministrator) == 0;
}

// Returns the four address bytes in network order, or null when the host has no IPv4 addresses or
// the index is out of range. The pointer leads into the host entry and is not the caller's to
// free.
const uint8_t* AdapterAddress(const WorkingSet* server, uint32_t adapter) {
    const hostent* host = server->HostEntity;
    if (host == nullptr || host->h_length != 4 || adapter >= server->AddressCount) return nullptr;
    // Walks up to the index instead of jumping to it, so a list shorter than AddressCount ends at
    // its null entry.
    for (uint32_t i = 0; host->h_addr_list != nullptr && host->h_addr_list[i] != nullptr; ++i)
        if (i == adapter) return reinterpret_cast<const uint8_t*>(host->h_addr_list[i]);
    return nullptr;
}

// Cuts text that is longer than the field. The new text comes in a string of its own, so it may
// have been derived from the same entry's Data.
void SetData(ManagementServerEntry* entry, const std::string& data) {
    std::snprintf(entry->Data, sizeof entry->Data, "%s", data.c_str());
}

bool HoldsState(const char* data, const char* state) {
    std::string item = std::string(kServerItem) + state;
    return VlmZymoFindString(data, item.c_str(), 1) != nullptr;
}

// A PEM certificate's text form, built in memory.
bool CertificateText(const std::string& pem, std::string* text) {
    // The BIO reads straight from the string's memory without copying it, so pem must stay
    // unchanged until the certificate has been parsed.
    BIO* in = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* certificate = in != nullptr ? PEM_read_bio_X509(in, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(in);
    if (certificate == nullptr) return false;
    BIO* out = BIO_new(BIO_s_mem());
    bool printed = out != nullptr && X509_print(out, certificate) == 1;
    char* data = nullptr;
    // The data pointer leads into the BIO's own buffer, so the text has to be copied out before
    // the BIO is freed below.
    long length = printed ? BIO_get_mem_data(out, &data) : 0;
    // A print of 5000 bytes is cut to 4095.
    if (length > static_cast<long>(kCertificateTextLimit)) length = static_cast<long>(kCertificateTextLimit);
    if (printed) text->assign(data != nullptr ? data : "", static_cast<size_t>(length));
    BIO_free(out);
    X509_free(certificate);
    return printed;
}

// Reads at most kCertificateTextLimit bytes and drops the rest. False means only that the file
// could not be opened.
bool ReadTextFile(const std::string& path, std::string* text) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char buffer[kCertificateTextLimit];
    size_t n = std::fread(buffer, 1, sizeof buffer, file);
    std::fclose(file);
    text->assign(buffer, n);
    return true;
}

// Fetches the host's certificate and shows it, but adds nothing: the form carries the PEM text
// back to /proxy/addQNCert when the user presses the button. A failed fetch and an unreadable
// certificate get the same error page.
void GetQNCert(IsapiECB* ecb, const std::string& host) {
    std::string pem;
    std::string text;
    if (FetchManagementCertificate(ecb->ConnID->Server, host.c_str(), &pem) && CertificateText(pem, &text)) {
        // The certificate's text comes from the remote server: escaped, it forms no markup or tag.
        std::string form =
            "<form action=\"/proxy/addQNCert\"method=post><p><center><b><font size=4 face=Arial>The following "
            "certificate was returned from the Ormond Manager 7 server.</font></b></center><p><font size=2 "
            "face=Arial>Check the certificate information below. To trust this server, press \"Add Cert\"; the "
            "certificate is then added to the Trusted Certificates List.</font><p><center><textarea rows=10 cols=55 "
            "readonly>" +
            HtmlEscaped(text) + "</textarea><p><textarea name=\"AddQNCert\" rows=6 cols=78>" + HtmlEscaped(pem) +
            "</textarea><p><input type=submit value=\"Add Cert\"></center></form>";
        VlmZymoDebugPrint("ProcessCertificateCommand[%d]: GetQNCert=success\n", ecb->ConnID->AcceptedSocket);
        SendResponseMessage(ecb, nullptr, form.c_str());
        return;
    }
    VlmZymoDebugPrint("ProcessCertificateCommand[%d]: GetQNCert=fail\n", ecb->ConnID->AcceptedSocket);
    VlmZymoLogEvent(kEventSecurityError, 1, "Unable to retrieve public certificate from %s.\n", LogSafe(host).c_str());
    // Set before the page is sent, because SendResponseForm copies it into the request's status.
    ecb->dwHttpStatusCode = 500;
    std::string page =
        "<p><center><b><font size=4 face=Arial><!=Post>Certificate Request Error<!/Post></font></b><p>The public "
        "certificate of " +
        HtmlEscaped(host) + " could not be retrieved.</center>";
    SendResponseMessage(ecb, nullptr, page.c_str());
}

// The file of a trust-list entry named by its path.
bool TrustListFile(WorkingSet* server, const std::string& file, std::string* path) {
    // The path is copied out under the lock, so the caller can read the file after the lock is
    // released.
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    for (const ZymoTrustEntry* e = server->TrustList; e != nullptr; e = e->Next) {
        // Matches in any letter case but hands back the list's own spelling. What gets opened is
        // therefore a path from the list, not the text of the query.
        if (strcasecmp(e->Path, file.c_str()) != 0) continue;
        *path = e->Path;
        return true;
    }
    return false;
}

void ViewCertFile(IsapiECB* ecb, const std::string& file) {
    std::string path;
    std::string pem;
    std::string text;
    // Each step fills the input of the next, so the order is fixed, and a failure of any of them
    // leads to the one error page below.
    if (TrustListFile(ecb->ConnID->Server, file, &path) && ReadTextFile(path, &pem) && CertificateText(pem, &text)) {
        SendResponseMessage(ecb, nullptr, ("<pre>" + HtmlEscaped(text) + "</pre>").c_str());
        return;
    }
    SendResponseMessage(ecb, nullptr,
                        "<p><center><b><font size=4 face=Arial><!=Post>Internal error.<!/Post></font></b><p>Error "
                        "reading certificate.</center>");
}

void RemoveCertFile(IsapiECB* ecb, const std::string& file) {
    WorkingSet* server = ecb->ConnID->Server;
    // Escaped for the page only; the log lines use LogSafe on the original text instead.
    std::string shown = HtmlEscaped(file);
    if (RemoveFromTrustList(server, file.c_str()) == 1) {
        VlmZymoLogEvent(kEventSecurityInformation, 0, "%s removed from the Trusted Certificates List.\n",
                        LogSafe(file).c_str());
        std::string page = "<p><center><b><font size=4 face=Arial><!=Post>Certificate removed.<!/Post></font></b><p>" +
                           shown + " has been removed from the Trusted Certificates List.</center>";
        // Must follow the removal, so that the client's TLS context is set up again after the list
        // has changed.
        InitializeClientSSLContext(server);
        SendResponseMessage(ecb, nullptr, page.c_str());
        return;
    }
    ecb->dwHttpStatusCode = 500;
    VlmZymoLogEvent(kEventSecurityError, 1, "Unable to remove %s from the Trusted Certificates list.\n",
                    LogSafe(file).c_str());
    std::string page =
        "<p><center><b><font size=4 face=Arial><!=Post>Certificate removal error.<!/Post></font></b><p>Unable to "
        "remove " +
        shown + " from the Trusted Certificates list. </center>";
    SendResponseMessage(ecb, nullptr, page.c_str());
}

void SendReport(IsapiECB* ecb, const std::string& body) {
    HTTPRequest* request = ecb->ConnID;
    // A status of zero means that nothing was set, which counts as success.
    if (ecb->dwHttpStatusCode == 0) ecb->dwHttpStatusCode = 200;
    char cookie[512] = "";
    uint32_t needed = 0;
    uint32_t size = sizeof cookie;
    // The buffer starts out empty, so if no cookie is filled in, no Set-Cookie line is added.
    ecb->ServerSupportFunction(request, HSE_REQ_GET_COOKIE, &needed, &size, cookie);
    std::string headers = "Content-type: text/html\r\nContent-length: " + std::to_string(body.size()) + "\r\n";
    if (cookie[0] != '\0') headers += std::string("Set-Cookie: ") + cookie + "\r\n";
    // The empty line ends the headers; the body must not start before it.
    headers += "\r\n";
    ecb->ServerSupportFunction(request, HSE_REQ_SEND_RESPONSE_HEADER, nullptr, nullptr, headers.data());
    uint32_t length = static_cast<uint32_t>(body.size());
    ecb->WriteClient(request, body.data(), &length, 0);
}

std::string ServerVersionLine(bool final) {
    char line[96];
    std::snprintf(line, sizeof line, "HTTPServer=Tarvex HTTP Server %u.%u.%u%s\r\n", kServerMajorVersion,
                  kServerMinorVersion, kServerBuildVersion, final ? "" : " (Pre-Release)");
    return line;
}

}  // namespace

// Tells whether at least one item is a LoginRequired setting or a general "name=value" option.
// "Port=80" alone gives false, as do "=x" with no name and "abc" with no '='; "abc=1" gives true.
bool HoldsOptionItems(const char* query) {
    for (const std::string& item : SplitItems(query)) {
        OptionItem kind = Classify(item);
        if (kind == kLoginRequiredYes || kind == kLoginRequiredNo ||
            (kind == kOtherItem && item.find('=') != 0 && item.find('=') != std::string::npos))
            return true;
    }
    return false;
}

// Applies the items one by one and returns kHseStatusAuthorization once an item has asked for a
// login; no later item takes that back. When pagePath is given, a LoginRequired item points it at
// the login page. The adapter, port and host name are only collected in the loop and used together
// after it.
int SetObjectWorkingSet(IsapiECB* ecb, const char* query, std::string* pagePath) {
    HTTPRequest* request = ecb->ConnID;
    WorkingSet* server = request->Server;
    const char* name = "SetObjectWorkingSet";
    int result = kHseStatusSuccess;
    bool administrator = IsAdministratorGroup(request);
    bool deviceChanged = false;
    bool optionsChanged = false;
    int adapter = -1;
    uint32_t port = 0;
    std::string hostName;
    std::string loginPage = std::string(server->StartRecord->ExtensionBase) + "/vlmlogin.htm";
    for (const std::string& item : SplitItems(query)) {
        // Takes everything after the first '=', so "HostName=a=b" gives "a=b". An item without '='
        // gives an empty value.
        std::string value = item.substr(item.find('=') == std::string::npos ? item.size() : item.find('=') + 1);
        switch (Classify(item)) {
            case kLoginRequiredYes:
                // Only an administrator changes the server's flag; other users still get the login
                // page and the authorization result.
                if (administrator) {
                    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
                    server->StateFlags |= kStateAnonymousAccessOff;
                }
                if (VlmZymoIsAnonymousUser(request)) VlmZymoMarkLoginInProgress(request);
                if (pagePath != nullptr) *pagePath = loginPage;
                result = kHseStatusAuthorization;
                break;
            case kLoginRequiredNo:
                if (administrator) {
                    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
                    server->StateFlags &= ~kStateAnonymousAccessOff;
                }
                if (pagePath != nullptr) *pagePath = loginPage;
                break;
            case kLoginYes: result = kHseStatusAuthorization; break;
            case kRedirectUrl: RequestSetText(request, &request->RedirectUrl, value.c_str(), ZYMO_HERE); break;
            case kRedirectQuery:
                RequestSetText(request, &request->RedirectQueryString, value.c_str(), ZYMO_HERE);
                break;
            case kDeviceId: {
                CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
                // The id can be set only while it still equals the system name. Once a different
                // value is stored, later DeviceId items change nothing.
                if (strcasecmp(server->DeviceId, server->SystemName) == 0 &&
                    strcasecmp(value.c_str(), server->SystemName) != 0) {
                    std::snprintf(server->DeviceId, sizeof server->DeviceId, "%.63s", value.c_str());
                    deviceChanged = true;
                }
                VlmZymoDebugPrint("%s[%08X]: DeviceId '%s'%s\n", name, request->UserId, LogSafe(value).c_str(),
                                  deviceChanged ? " new" : "");
                break;
            }
            case kIpAddress: {
                unsigned a[4] = {};
                if (std::sscanf(item.c_str() + 10, "%u.%u.%u.%u", &a[0], &a[1], &a[2], &a[3]) == 4 &&
                    (a[0] | a[1] | a[2] | a[3]) != 0 && a[0] < 256 && a[1] < 256 && a[2] < 256 && a[3] < 256) {
                    uint8_t address[4] = {static_cast<uint8_t>(a[0]), static_cast<uint8_t>(a[1]),
                                          static_cast<uint8_t>(a[2]), static_cast<uint8_t>(a[3])};
                    // The adapter stays at -1 unless the address is one of this server's own, and
                    // then no management server is added below.
                    for (uint32_t i = 0; i < server->AddressCount; ++i) {
                        const uint8_t* own = AdapterAddress(server, i);
                        if (own != nullptr && std::memcmp(own, address, 4) == 0) adapter = static_cast<int>(i);
                    }
                    uint32_t word = 0;
                    std::memcpy(&word, address, 4);
                    VlmZymoDebugPrint("%s[%08X]: ipAddress '%08X' useAdapter %d\n", name, request->UserId, ntohl(word),
                                      adapter);
                }
                break;
            }
            case kPort: {
                unsigned number = 0;
                // The offset 5 skips "Port=". Text that is no number, or a number above 65535,
                // leaves the port as it was.
                if (std::sscanf(item.c_str() + 5, "%u", &number) == 1 && number <= 0xFFFF) port = number;
                VlmZymoDebugPrint("%s[%08X]: port %u\n", name, request->UserId, port);
                break;
            }
            case kCertificate:
                VlmZymoDebugPrint("%s[%08X]: certificate '%s'\n", name, request->UserId, LogSafe(value).c_str());
                break;
            case kHostName:
                // The same 64 characters that VlmZymoAddManagementServer keeps of a host name.
                hostName = value.substr(0, 64);
                VlmZymoDebugPrint("%s[%08X]: hostName '%s'\n", name, request->UserId, LogSafe(hostName).c_str());
                break;
            case kOtherItem: {
                // The items below change server lists and options, so for users outside the
                // administrator group they are passed over without an error.
                if (!administrator) break;
                unsigned index = 0, address = 0, serverPort = 0;
                char state[20] = "";
                int consumed = 0;
                // The result is 3 even when the '=' is absent, so the count stored by %n is what
                // proves that it was there. "Server:0:167772161:80=disabled" gives adapter 0,
                // address 0x0A000001, port 80 and a count of 22, where the state "disabled"
                // begins.
                if (std::sscanf(item.c_str(), "Server:%u:%u:%u=%n", &index, &address, &serverPort, &consumed) == 3 &&
                    consumed > 0) {
                    std::snprintf(state, sizeof state, "%.19s", item.c_str() + consumed);
                    // The number has the first address byte highest, so it is put into network
                    // order before its bytes are copied: 167772161 becomes 10, 0, 0, 1.
                    uint32_t network = htonl(address);
                    uint8_t bytes[4];
                    std::memcpy(bytes, &network, 4);
                    ModifyManagementServer(server, index, bytes, serverPort, state);
                    VlmZymoDebugPrint("%s[%08X]: serverAddress '%08X' serverPort %u %s\n", name, request->UserId,
                                      address, serverPort, LogSafe(state).c_str());
                } else if (size_t equals = item.find('='); equals != std::string::npos && equals != 0) {
                    std::string key = item.substr(0, equals);
                    // A non-zero result marks the options as changed, which leads to the save
                    // after the loop.
                    if (VlmZymoConfigureUserOptions(server, key.c_str(), item.c_str() + equals + 1) != 0)
                        optionsChanged = true;
                }
                break;
            }
        }
    }
    // All three are needed: an adapter of this server, a non-zero port and a host name. If one is
    // absent, nothing is added, written or announced.
    if (adapter >= 0 && port != 0 && !hostName.empty()) {
        if (deviceChanged) {
            {
                // The lock covers only the time stamp; the inner block releases it before the
                // configuration is written.
                CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
                server->Times[0] = static_cast<uint32_t>(time(nullptr));
            }
            VlmZymoWriteConfiguration(server);
        }
        // The server's address is taken from the connection the request came over, not from the
        // query.
        int added = VlmZymoAddManagementServer(server, static_cast<uint32_t>(adapter), hostName.c_str(),
                                               request->ClientAddress, port, 1);
        // The adapter concerned is notified when the entry became active or the device id changed.
        // A new device id matters to the other adapters too, so the loop below covers them and
        // skips this one.
        if (added != 0 || deviceChanged) VlmZymoBroadcastAndNotifyServer(server, static_cast<uint32_t>(adapter));
        if (deviceChanged)
            for (uint32_t i = 0; i < server->AddressCount; ++i)
                if (static_cast<int>(i) != adapter) VlmZymoBroadcastAndNotifyServer(server, i);
    }
    // Saved once after all items, so a query with many options costs one write and one start of
    // the scheduler.
    if (optionsChanged) {
        VlmZymoSaveVlmzymdIniFile(server);
        VlmZymoStartScheduler(server);
    }
    return result;
}

// Takes the old state out and appends the new one at the end, keeping the other items. With X for
// the text of kServerItem, "a=1;Xpending;b=2" and the state "disabled" give "a=1;b=2;Xdisabled".
// Text that holds no state simply gets one added.
std::string ReplaceServerItem(const std::string& data, const char* state) {
    std::string text = data;
    const char* found = VlmZymoFindString(text.c_str(), kServerItem, 1);
    if (found != nullptr) {
        // Turned into an offset at once, because the erase below changes the text that the pointer
        // leads into.
        size_t start = static_cast<size_t>(found - text.c_str());
        size_t end = text.find(';', start);
        // Takes the semicolon after the item along, so that no empty item is left between its
        // neighbours.
        text.erase(start, end == std::string::npos ? std::string::npos : end - start + 1);
        while (!text.empty() && text.back() == ';') text.pop_back();
    }
    if (!text.empty()) text += ";";
    return text + kServerItem + state;
}

// Finds or creates the entry and marks it active. The result is 1 only when it was not active
// before, so repeating the same call gives 0; a missing list or a failed allocation also gives 0.
int VlmZymoAddManagementServer(WorkingSet* server, uint32_t adapter, const char* hostName, const uint8_t address[4],
                               uint32_t port, int update) {
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    ManagementServerEntry** list = ManagementServerList(server, adapter);
    if (list == nullptr) return 0;
    const char* host = hostName != nullptr ? hostName : "";
    ManagementServerEntry* entry = nullptr;
    ManagementServerEntry** tail = list;
    // Keeps the first match but walks on to the end, so that with no match the tail is the link
    // where the new entry is hung.
    for (; *tail != nullptr; tail = &(*tail)->Next) {
        ManagementServerEntry* e = *tail;
        // Either the address or a non-empty host name is enough, so a server whose address has
        // changed is still recognised by its name. Port and URL must agree as well.
        bool same = std::memcmp(e->Address, address, 4) == 0 || (host[0] != '\0' && strcasecmp(e->HostName, host) == 0);
        if (entry == nullptr && same && e->Port == port && std::strcmp(e->Url, kDiscoveryUrl) == 0) entry = e;
    }
    if (entry == nullptr) {
        int root = static_cast<int>(server->PoolRoot);
        entry = VlmZymoCallocRecord<ManagementServerEntry>(&root, &server->PoolGroup, ZYMO_HERE);
        if (entry == nullptr) return 0;
        std::snprintf(entry->HostName, sizeof entry->HostName, "%.64s", host);
        std::memcpy(entry->Address, address, 4);
        // Stored in 16 bits, so callers must pass a port of at most 65535, as SetObjectWorkingSet
        // makes sure.
        entry->Port = static_cast<uint16_t>(port);
        std::snprintf(entry->Url, sizeof entry->Url, "%s", kDiscoveryUrl);
        SetData(entry, "server=pending");
        *tail = entry;
        VlmZymoDebugPrint("VlmZymoAddManagementServer[%dw]: %d.%d.%d.%d:%u '%s' added\n", server->ListenSocket,
                          address[0], address[1], address[2], address[3], port, LogSafe(host).c_str());
    } else if (update != 0) {
        if (host[0] != '\0') std::snprintf(entry->HostName, sizeof entry->HostName, "%.64s", host);
        static constexpr uint8_t kNone[4] = {};
        // An all-zero address stands for none and does not overwrite the known one.
        if (std::memcmp(address, kNone, 4) != 0) std::memcpy(entry->Address, address, 4);
        // An unregistered entry returns to pending only when the caller asks for an update, while
        // a disabled one does so below on every call that finds it.
        if (HoldsState(entry->Data, "unregistered")) SetData(entry, ReplaceServerItem(entry->Data, "pending"));
    }
    entry->Time = static_cast<uint32_t>(time(nullptr));
    entry->Status = 0;
    if (HoldsState(entry->Data, "disabled")) SetData(entry, ReplaceServerItem(entry->Data, "pending"));
    // Read before the flag is set, because the result reports the change from inactive to active.
    bool wasActive = (entry->Flags & kManagementServerActive) != 0;
    entry->Flags |= kManagementServerActive;
    return wasActive ? 0 : 1;
}

// Changes the state of the first entry with this address and port and stops. Host name and URL
// play no part here, and an unknown server is passed over silently.
void ModifyManagementServer(WorkingSet* server, uint32_t adapter, const uint8_t address[4], uint32_t port,
                            const char* value) {
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    ManagementServerEntry** list = ManagementServerList(server, adapter);
    for (ManagementServerEntry* e = list != nullptr ? *list : nullptr; e != nullptr; e = e->Next) {
        if (std::memcmp(e->Address, address, 4) != 0 || e->Port != port) continue;
        SetData(e, ReplaceServerItem(e->Data, value != nullptr ? value : ""));
        VlmZymoDebugPrint("ModifyManagementServer[%dw]: %d.%d.%d.%d:%u '%s' '%s'\n", server->ListenSocket, address[0],
                          address[1], address[2], address[3], port, LogSafe(e->HostName).c_str(),
                          LogSafe(e->Data).c_str());
        return;
    }
}

// Runs the first command it recognises and ignores the items after it. A query with no command
// gets a page with an empty message, and a user outside the administrator group is turned away
// before the query is read.
int ProcessCertificateCommand(IsapiECB* ecb, const char* query, std::string*) {
    if (!IsAdministratorGroup(ecb->ConnID)) return kHseStatusAuthorization;
    for (const std::string& item : SplitItems(query)) {
        size_t equals = item.find('=');
        // Without '=' the whole item becomes the key, so a bare "GetQNCert" still runs, with an
        // empty value.
        std::string key = item.substr(0, equals);
        std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
        if (strcasecmp(key.c_str(), "GetQNCert") == 0) {
            GetQNCert(ecb, value);
            return kHseStatusSuccess;
        }
        if (strcasecmp(key.c_str(), "ViewCertFile") == 0) {
            ViewCertFile(ecb, value);
            return kHseStatusSuccess;
        }
        if (strcasecmp(key.c_str(), "RemoveCertFile") == 0) {
            RemoveCertFile(ecb, value);
            return kHseStatusSuccess;
        }
    }
    SendResponseMessage(ecb, nullptr, "");
    return kHseStatusSuccess;
}

int SendResponseForm(IsapiECB* ecb, const ZymoTagRow* table, const char* html) {
    HTTPRequest* request = ecb->ConnID;
    // Zero and 200 leave the request's status alone; another code, such as the 500 set by the
    // certificate pages, is copied over.
    if (ecb->dwHttpStatusCode != 0 && ecb->dwHttpStatusCode != 200)
        request->Status = static_cast<int32_t>(ecb->dwHttpStatusCode);
    uint32_t length = static_cast<uint32_t>(std::strlen(html));
    return ecb->ServerSupportFunction(request, HSE_REQ_SEND_BUFFER_FORM, const_cast<ZymoTagRow*>(table), &length,
                                      const_cast<char*>(html));
}

// The message is kept in the request and the same page is sent for each message, so the text has
// to be stored first. It goes in as HTML, which is why the certificate pages escape outside text
// before they call this.
int SendResponseMessage(IsapiECB* ecb, const ZymoTagRow* table, const char* message) {
    RequestSetText(ecb->ConnID, &ecb->ConnID->ResponseText, message != nullptr ? message : "", ZYMO_HERE);
    return SendResponseForm(ecb, table, VlmZymoServerResponsePage);
}

// Lists the names of the extensions and then their number. Names of a single character are counted
// but not listed, so the count can exceed the number of ISAPIExtension lines.
void SendExtensionSummary(IsapiECB* ecb) {
    WorkingSet* server = ecb->ConnID->Server;
    std::string body;
    int count = 0;
    {
        // Held only while the body is built; the inner block releases it before SendReport writes
        // to the client.
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        for (const ZYMOIsapiReference* e = server->Extensions; e != nullptr; e = e->Next) {
            ++count;
            if (std::strlen(e->Name) <= 1) continue;
            body += std::string("ISAPIExtension=") + e->Name + "\r\n";
            if ((e->Flags & kExtensionHidden) != 0) body += "Hidden=yes\r\n";
        }
    }
    body += "ExtensionCount=" + std::to_string(count) + "\r\n";
    SendReport(ecb, body);
}

// Returns a ROOTUrl line for the first link in the description, or nothing when there is none.
// From a href="/x/y" it makes ROOTUrl=/x/y.
std::string ExtractRootUrl(const char* description) {
    std::string text = description != nullptr ? description : "";
    // The search runs on an upper-case copy of equal length, so a position found there is valid in
    // the original, whose letter case the result keeps.
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    size_t at = upper.find("A HREF=");
    if (at == std::string::npos) return "";
    at += 7;
    while (at < text.size() && text[at] == ' ') ++at;
    if (at >= text.size()) return "";
    size_t end;
    // A quoted address ends at the same kind of quote it began with, an unquoted one at a space or
    // the end of the tag. If the end is absent, the rest of the text is taken.
    if (text[at] == '"' || text[at] == '\'') {
        char quote = text[at++];
        end = text.find(quote, at);
    } else {
        end = text.find_first_of("> ", at);
    }
    return "ROOTUrl=" + text.substr(at, end == std::string::npos ? std::string::npos : end - at) + "\r\n";
}

// Reports the first agent on the extension's port that passes the check as running; if none does,
// the extension is only registered.
std::string FormatExtensionState(WorkingSet* server, const ZYMOIsapiReference* extension) {
    uint32_t port = static_cast<uint32_t>(std::strtoul(extension->HostInetPort, nullptr, 10));
    std::vector<ZYMORecord> agents;
    {
        // The matching records are copied so that the lock is free again while the agents are
        // checked.
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        for (const ZymoRecordEntry* r = server->Configuration != nullptr ? server->Configuration->Records : nullptr;
             r != nullptr; r = r->Next)
            if (r->Record != nullptr && r->Record->Port == port) agents.push_back(*r->Record);
    }
    for (const ZYMORecord& agent : agents) {
        // Only the result 5 counts as running; with another result the next record on the same
        // port is tried.
        if (VerifyAgentOnPort(server, port, agent.Name) != 5) continue;
        std::string version =
            agent.RecordText[0] != '\0' ? std::string("ZYMOVersion=") + agent.RecordText + "\r\n" : "";
        char line[512];
        std::snprintf(line, sizeof line,
                      "State=Running\r\nZYMOName=%s\r\n%sZYMOType=%d\r\nCIMOM=%d\r\nHTTPServer=Tarvex HTTP Server "
                      "%u.%u.%u %s\r\n",
                      agent.Name, version.c_str(), static_cast<int>(agent.RecordByte),
                      (extension->Flags & 0x100) != 0 ? 1 : 0, agent.MajorVersion, agent.MinorVersion,
                      agent.BuildVersion, agent.Final != 0 ? "" : "(Pre-Release)");
        return line;
    }
    return "State=Registered\r\n";
}

// Writes the fixed lines and the built-in /proxy entry first, then one block for each extension
// whose name is longer than one character. Each block ends with the state lines from
// FormatExtensionState.
void SendExtensionDetail(IsapiECB* ecb) {
    WorkingSet* server = ecb->ConnID->Server;
    std::string body = "SSO=1\r\nSTE=1\r\nCommonHomePage=0\r\n";
    body +=
        "ISAPIExtension=/proxy\r\nHidden=yes\r\nProxy=No\r\nROOTUrl=/\r\nState=Running\r\nZYMOName=proxy\r\nZYMOType="
        "0\r\nCIMOM=0\r\n";
    body += ServerVersionLine(server->Final != 0);
    std::vector<ZYMOIsapiReference> extensions;
    {
        // The entries are copied first because FormatExtensionState, called for each of them
        // below, takes this lock itself and checks agents.
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        for (const ZYMOIsapiReference* e = server->Extensions; e != nullptr; e = e->Next)
            if (std::strlen(e->Name) > 1) extensions.push_back(*e);
    }
    for (const ZYMOIsapiReference& e : extensions) {
        uint32_t port = static_cast<uint32_t>(std::strtoul(e.HostInetPort, nullptr, 10));
        body += std::string("ISAPIExtension=") + e.Name + "\r\n" +
                ((e.Flags & kExtensionHidden) != 0 ? "Hidden=yes\r\n" : "") +
                (port == kProxyPort ? "Proxy=Yes" : "Proxy=No") + "\r\n";
        if (e.DescriptionCount > 0 && e.Description != nullptr && e.Description[0].Content != nullptr)
            body += ExtractRootUrl(e.Description[0].Content);
        body += FormatExtensionState(server, &e);
    }
    SendReport(ecb, body);
}

// Passes the browser's headers on in their order, skipping those without a name or value. A Cookie
// header is not passed as it came: its value is rebuilt into a token for the receiving side.
void AddProxyRequestHeaders(ZymoHeaderEntry** forwarded, HTTPRequest* request) {
    for (const ZymoHeaderEntry* h = request->Headers; h != nullptr; h = h->Next) {
        if (h->Name == nullptr || h->Value == nullptr) continue;
        // The browser's copies of the headers the proxy sets itself never pass.
        if (IsProxyOwnHeader(h->Name)) continue;
        if (strcasecmp(h->Name, "Cookie") != 0) {
            VlmZymoAddHeaderToTable(request, forwarded, h->Name, h->Value);
            continue;
        }
        std::string hash;
        uint32_t sequence = 0;
        // The session supplies both parts of the token, the hash from the access record kept under
        // its name and the current number of its slot.
        if (request->Session != nullptr) {
            LookUpAccessRecord(request->Server, request->Session->Name, &hash, nullptr);
            sequence = request->Session->Slot.Current;
        }
        VlmZymoAddHeaderToTable(request, forwarded, h->Name,
                                CreateSecurityToken0003(h->Value, hash, sequence, 0).c_str());
    }
}
