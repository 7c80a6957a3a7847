// What the web server targets share: one server record with a folder of its own, and
// requests in pool groups of their own on one end of a connected socket pair.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TempFolder.h"
#include "config/ExtensionRegistry.h"
#include "core/MemoryPool.h"
#include "core/ZymoStrings.h"
#include "http/HttpProcess.h"
#include "core/HttpRequest.h"
#include "http/IsapiEcb.h"
#include "http/ZymoServer.h"
#include "core/ServerVariables.h"
#include "core/StartupRecord.h"
#include "core/WorkingSet.h"

class WebBench {
public:
    // The process's bench; its folder lives as long as the process.
    static WebBench& Get() {
        static WebBench bench;
        return bench;
    }

    struct Connection {
        HTTPRequest* request = nullptr;
        int peer = -1;
    };

    // A request on one end of a fresh socket pair, with its control block filled.
    Connection Open() {
        PoolGroup group = kNewPoolGroup;
        auto* request = VlmZymoCallocRecord<HTTPRequest>(&root_, &group, ZYMO_HERE);
        request->Size = kHttpRequestSize;
        request->PoolGroup = group;
        request->Server = server_;
        request->BodyFd = -1;
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
        request->Socket = fds[0];
        request->AcceptedSocket = fds[0];
        request->ClientAddress[0] = 127;
        request->ClientAddress[3] = 1;
        std::snprintf(request->ClientAddressText, sizeof request->ClientAddressText, "%s", "127.0.0.1");
        VlmZymoCopyServerVariables(request);
        return Connection{request, fds[1]};
    }

    // Gives the request its extension and control block, as routing would.
    void Route(HTTPRequest* request) {
        request->Extension = extension_;
        request->Ecb = static_cast<IsapiECB*>(RequestAlloc(request, sizeof(IsapiECB), ZYMO_HERE));
        FillIsapiEcb(request, request->Ecb);
    }

    // Ends the request and returns its memory.
    void Close(Connection& c) {
        ZymoEndRequest(c.request);
        if (c.request->Socket != -1) ::close(c.request->Socket);
        ::close(c.peer);
        VlmZymoClearPool(root_, c.request->PoolGroup, ZYMO_HERE);
        c = Connection{};
    }

    const std::string& Folder() const { return folder_; }
    std::string ExtensionFolder() const { return folder_ + "/ext"; }
    WorkingSet* Server() { return server_; }
    int* Root() { return &root_; }

    static void WriteFile(const std::string& path, const void* data, size_t size) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

private:
    WebBench() : place_("webfuzz"), folder_(place_.Path()) {
        LendHttpServerCalls();  // what the lower rooms ask of the server, as a start lends it
        std::filesystem::create_directories(folder_ + "/cache");
        std::filesystem::create_directories(ExtensionFolder());
        PoolGroup group = kNewPoolGroup;
        server_ = VlmZymoCallocRecord<WorkingSet>(&root_, &group, ZYMO_HERE);
        server_->Size = kWorkingSetSize;
        server_->PoolRoot = static_cast<uint32_t>(root_);
        server_->PoolGroup = group;
        server_->Port = kProxyPort;
        server_->WBEMPort = kProxyPort;
        std::snprintf(server_->HostName, sizeof server_->HostName, "%s", "fuzzhost");
        std::snprintf(server_->Realm, sizeof server_->Realm, "%s", kServerRealm);
        server_->Final = kServerFinal;
        auto* start = VlmZymoCallocRecord<ZymoStartupRecord>(&root_, &group, ZYMO_HERE);
        start->Size = kStartupRecordSize;
        std::snprintf(start->WBEMDirectory, sizeof start->WBEMDirectory, "%s", folder_.c_str());
        server_->StartRecord = start;
        std::string cache = folder_ + "/cache";
        server_->ClientCache = VlmZymoStrDup(&root_, &group, cache.c_str(), ZYMO_HERE);
        extension_ = VlmZymoCallocRecord<ZYMOIsapiReference>(&root_, &group, ZYMO_HERE);
        extension_->Size = kIsapiReferenceSize;
        std::snprintf(extension_->Name, sizeof extension_->Name, "%s", "/");
        std::snprintf(extension_->UrlBase, sizeof extension_->UrlBase, "%s", ExtensionFolder().c_str());
        std::snprintf(extension_->HostInetPort, sizeof extension_->HostInetPort, "%u", kProxyPort);
        server_->Extensions = extension_;
    }

    TempFolder place_;
    std::string folder_;
    int root_ = 0;
    WorkingSet* server_ = nullptr;
    ZYMOIsapiReference* extension_ = nullptr;
};
