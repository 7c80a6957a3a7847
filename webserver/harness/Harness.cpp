// Test harness: starts the web server as an agent of the machine with its own
// name and a dummy extension ("/ECHO", or the name --extension gives) that answers with what it
// received, its headers included, and exports the tag table "EchoName" (the agent's name), prints
// "started port=<port> id=<id>" and runs until SIGTERM or SIGINT. With --files it also
// serves the files of FOLDER under "/FILES" through the server's own file answer. "/ECHO"
// has a property for each access level ("LEVEL1" to "LEVEL4"). With --bare it also serves the
// forms of FOLDER under "/BARE", an extension without descriptions whose second property is
// described in "JPN" first. --no-echo leaves the dummy extension out: the scheduler takes a
// second extension of the agent's port for a duplicate after half a minute, so a run of the
// files extension longer than that registers it alone. A request that shuts the server down
// ends the harness too.
//
//   vlm_harness NAME [--wbem FOLDER] [--flags N] [--second-range] [--files FOLDER] [--bare FOLDER]
//               [--extension NAME] [--no-echo] [--form TEXT] [--option KEY=VALUE]...
// Options are applied after the start, as the server's ini files would set them. --form replaces
// the page the extension renders for "?form".
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "config/ExtensionRegistry.h"
#include "core/HttpRequest.h"
#include "http/IsapiEcb.h"
#include "config/ServerOptions.h"
#include "core/UniqueName.h"
#include "http/ZymoServer.h"
#include "root/RootExtension.h"

namespace {

constexpr const char* kUsage =
    "usage: vlm_harness NAME [--wbem FOLDER] [--flags N] [--second-range] [--files FOLDER] [--bare FOLDER] "
    "[--extension NAME] [--no-echo] [--form TEXT] [--option KEY=VALUE]...\n";
constexpr const char* kFilesName = "/FILES";

int EchoTag(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    return mode == -1 ? writer(ecb, "%s", "query of the request")
                      : writer(ecb, "%s", ecb->lpszQueryString ? ecb->lpszQueryString : "");
}

const ZymoTagRow kEchoTags[] = {{"EchoQuery", EchoTag}, {"", nullptr}};
std::string echoForm = "<html><body>echo <!.EchoQuery></body></html>";

// The exported table: the agent's own name.
std::string agentName;
int NameTag(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    return mode == -1 ? writer(ecb, "%s", "name of the agent") : writer(ecb, "%s", agentName.c_str());
}
const ZymoTagRow kExportedTags[] = {{"EchoName", NameTag}, {"", nullptr}};

// "?rights=NAME" answers with the rights word of code 2005 for a property and the
// request's user and group, and sends the response cookie; "?upload" stores a posted file (code 2014);
// "?form..." answers through the page engine with the tag
// table; anything else with the plain text of what came in.
uint32_t EchoRequest(IsapiECB* ecb) {
    const char* query = ecb->lpszQueryString != nullptr ? ecb->lpszQueryString : "";
    if (std::strncmp(query, "rights=", 7) == 0) {
        uint32_t rights = 0;
        std::string property = query + 7;
        ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_CHECK_SECURITY, property.data(), nullptr, &rights);
        char line[160];
        std::snprintf(line, sizeof line, "rights=%08X\nuser=%s\ngroup=%s\n", rights, ecb->ConnID->UserName,
                      ecb->ConnID->UserGroup);
        // The response cookie goes out with the headers, as the server's own reports send it.
        char cookie[512] = "";
        uint32_t cookieSize = sizeof cookie;
        uint32_t needed = 0;
        ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_GET_COOKIE, &needed, &cookieSize, cookie);
        std::string headers = "Content-Type: text/plain\r\n";
        if (cookie[0] != '\0') headers += std::string("Set-Cookie: ") + cookie + "\r\n";
        headers += "\r\n";
        char status[] = "200 OK";
        ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_RESPONSE_HEADER, status, nullptr, headers.data());
        uint32_t size = static_cast<uint32_t>(std::strlen(line));
        ecb->WriteClient(ecb->ConnID, line, &size, 0);
        return kHseStatusSuccess;
    }
    if (std::strcmp(query, "upload") == 0) {
        // A posted file of the field "file", stored in "<configuration base>/upload".
        char base[260] = "";
        uint32_t baseSize = sizeof base;
        ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_CONFIGURATION_BASE, nullptr, &baseSize, base);
        std::string target = std::string(base) + "/upload";
        ZymoMultipartRecord record{0, "file", target.c_str(), 0};
        char stored[260] = "";
        uint32_t storedSize = sizeof stored;
        ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_PARSE_MULTIFORM, &record, &storedSize, stored);
        std::string line = "stored=" + std::string(stored) + "\nstatus=" + std::to_string(record.Status) + "\n";
        char status[] = "200 OK";
        char headers[] = "Content-Type: text/plain\r\n\r\n";
        ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_RESPONSE_HEADER, status, nullptr, headers);
        uint32_t size = static_cast<uint32_t>(line.size());
        ecb->WriteClient(ecb->ConnID, line.data(), &size, 0);
        return kHseStatusSuccess;
    }
    if (std::strncmp(query, "form", 4) == 0) {
        uint32_t length = static_cast<uint32_t>(echoForm.size());
        ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_BUFFER_FORM, const_cast<ZymoTagRow*>(kEchoTags), &length,
                                   echoForm.data());
        return kHseStatusSuccess;
    }
    std::string text = std::string("method=") + (ecb->lpszMethod ? ecb->lpszMethod : "") +
                       "\nquery=" + (ecb->lpszQueryString ? ecb->lpszQueryString : "") +
                       "\npath=" + (ecb->lpszPathInfo ? ecb->lpszPathInfo : "") +
                       "\nbytes=" + std::to_string(ecb->cbTotalBytes) + "\n";
    for (const ZymoHeaderEntry* h = ecb->ConnID->Headers; h != nullptr; h = h->Next) {
        if (h->Name != nullptr && h->Value != nullptr)
            text += std::string("header=") + h->Name + ": " + h->Value + "\n";
    }
    char status[] = "200 OK";
    char headers[] = "Content-Type: text/plain\r\n\r\n";
    ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_RESPONSE_HEADER, status, nullptr, headers);
    uint32_t size = static_cast<uint32_t>(text.size());
    ecb->WriteClient(ecb->ConnID, text.data(), &size, 0);
    return kHseStatusSuccess;
}

// The mapped file, sent as the server sends any page file.
uint32_t FilesRequest(IsapiECB* ecb) {
    ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_GENERIC_FILE, nullptr, nullptr, nullptr);
    return kHseStatusSuccess;
}

// The mapped page, through its form when there is one.
uint32_t FormRequest(IsapiECB* ecb) {
    ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_GENERIC_FORM, nullptr, nullptr, nullptr);
    return kHseStatusSuccess;
}

int EchoVersion(ZymoVersionInfo* version) {
    version->Version = 0x10000;
    std::snprintf(version->Description, sizeof version->Description, "Harness echo extension");
    return 1;
}

int EchoTerminate(uint32_t) { return 1; }

const ZYMOMessage kEchoDescription[] = {{kZymoMessageSize, "ENG", "Echo of the request"}, {0, nullptr, nullptr}};
const ZYMOMessage kFilesDescription[] = {{kZymoMessageSize, "ENG", "Files of a folder"}, {0, nullptr, nullptr}};
const ZYMOMessage kEnglishText[] = {{kZymoMessageSize, "ENG", "English property"}, {0, nullptr, nullptr}};
const ZYMOMessage kJapaneseFirst[] = {
    {kZymoMessageSize, "JPN", "Japanese property"}, {kZymoMessageSize, "ENG", "Property"}, {0, nullptr, nullptr}};
const IsapiProperty kBareProperties[] = {
    {kIsapiPropertySize, "FIRST", 2, const_cast<ZYMOMessage*>(kEnglishText), 1, 4},
    {kIsapiPropertySize, "SECOND", 3, const_cast<ZYMOMessage*>(kJapaneseFirst), 1, 4},
    {kIsapiPropertySize, "THIRD", 2, const_cast<ZYMOMessage*>(kEnglishText), 1, 4},
    {0, nullptr, 0, nullptr, 0, 0},
};
// One property for each access level, read and write alike.
const IsapiProperty kEchoProperties[] = {
    {kIsapiPropertySize, "/ECHO/ECHO.HTM", 2, const_cast<ZYMOMessage*>(kEchoDescription), 1, 4},
    {kIsapiPropertySize, "LEVEL1", 0, nullptr, 1, 1},
    {kIsapiPropertySize, "LEVEL2", 0, nullptr, 2, 2},
    {kIsapiPropertySize, "LEVEL3", 0, nullptr, 3, 3},
    {kIsapiPropertySize, "LEVEL4", 0, nullptr, 4, 4},
    {0, nullptr, 0, nullptr, 0, 0},
};

int RegisterExtension(WorkingSet* server, const char* name, const char* base, const ZYMOMessage* description,
                      const IsapiProperty* properties, IsapiHttpExtensionProc handler) {
    ZYMOIsapiExtension extension{};
    extension.Size = kIsapiExtensionSize;
    std::snprintf(extension.Name, sizeof extension.Name, "%s", name);
    std::snprintf(extension.UrlBase, sizeof extension.UrlBase, "%s", base);
    extension.DescriptionCount = description != nullptr ? 2 : 0;
    extension.Description = const_cast<ZYMOMessage*>(description);
    uint32_t count = 0;
    while (properties != nullptr && properties[count].Size != 0) ++count;
    extension.PropertiesCount = properties != nullptr ? count + 1 : 0;
    extension.Properties = const_cast<IsapiProperty*>(properties);
    extension.GetExtensionVersion = EchoVersion;
    extension.HttpExtensionProc = handler;
    extension.TerminateExtension = EchoTerminate;
    return ZYMORegisterIsapiExtension(server, &extension);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    ZymoStartupRecord start{};
    start.Size = kStartupRecordSize;
    start.Flags = kStartTryProxyPortFirst;
    std::snprintf(start.ZYMOName, sizeof start.ZYMOName, "%s", argv[1]);
    std::vector<std::pair<std::string, std::string>> options;
    std::string files;
    std::string bare;
    std::string echoName = "/ECHO";
    bool echo = true;
    agentName = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--wbem" && i + 1 < argc) {
            std::snprintf(start.WBEMDirectory, sizeof start.WBEMDirectory, "%s", argv[++i]);
        } else if (option == "--flags" && i + 1 < argc) {
            start.Flags = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
        } else if (option == "--option" && i + 1 < argc && std::strchr(argv[i + 1], '=') != nullptr) {
            std::string pair = argv[++i];
            options.emplace_back(pair.substr(0, pair.find('=')), pair.substr(pair.find('=') + 1));
        } else if (option == "--extension" && i + 1 < argc && argv[i + 1][0] == '/') {
            echoName = argv[++i];
        } else if (option == "--no-echo") {
            echo = false;
        } else if (option == "--form" && i + 1 < argc) {
            echoForm = argv[++i];
        } else if (option == "--files" && i + 1 < argc) {
            files = argv[++i];
        } else if (option == "--bare" && i + 1 < argc) {
            bare = argv[++i];
        } else if (option == "--second-range") {
            start.Flags |= kStartSecondAgentRange;
        } else {
            std::fputs(kUsage, stderr);
            return 1;
        }
    }
    if (getcwd(start.ExtensionBase, sizeof start.ExtensionBase) == nullptr) start.ExtensionBase[0] = '\0';

    // Threads of the server inherit the mask: only this thread takes the signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    WorkingSet* server = nullptr;
    int rc = ZYMOStartupHTTPServer(&start, &server);
    if (rc != 0) {
        std::fprintf(stderr, "start failed %d\n", rc);
        return 1;
    }
    for (const auto& [key, value] : options) VlmZymoConfigureUserOptions(server, key.c_str(), value.c_str());
    int registered = 0;
    if (echo) {
        registered = RegisterExtension(server, echoName.c_str(), start.ExtensionBase, kEchoDescription, kEchoProperties,
                                       EchoRequest);
        if (registered == 0) ZYMOExportHtmlTags(server, echoName.c_str(), kExportedTags);
    }
    if (registered == 0 && !files.empty()) {
        registered = RegisterExtension(server, kFilesName, files.c_str(), kFilesDescription, nullptr, FilesRequest);
    }
    if (registered == 0 && !bare.empty()) {
        registered = RegisterExtension(server, "/BARE", bare.c_str(), nullptr, kBareProperties, FormRequest);
    }
    if (registered != 0) {
        std::fprintf(stderr, "register failed %d\n", registered);
        ZYMOShutdownHTTPServer(server);
        return 1;
    }
    char id[8];
    MakeBase32Name(server->ConfigurationId, 6, id);
    std::printf("started port=%u id=%s\n", CurrentPort(server), id);
    std::fflush(stdout);

    // A request that shuts the server down (the shutdown event) ends the harness as a signal does.
    std::atomic<bool> stopping{false};
    std::thread watcher([&] {
        ZYMOWaitForShutdown(server);
        if (!stopping) kill(getpid(), SIGTERM);
    });
    int received = 0;
    sigwait(&stopSignals, &received);
    stopping = true;
    ZYMOSignalShutdown(server);
    watcher.join();
    int remaining = ZYMOShutdownHTTPServer(server);
    std::printf("stopped %d\n", remaining);
    std::fflush(stdout);
    return 0;
}
