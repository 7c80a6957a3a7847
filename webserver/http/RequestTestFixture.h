// Test fixture of the request path: a server record with a pool root and a folder of its own, a
// request in its own pool group, and the client end of the request's connection.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/ExtensionRegistry.h"
#include "http/HttpParser.h"
#include "http/HttpProcess.h"
#include "core/HttpRequest.h"
#include "http/IsapiEcb.h"
#include "http/ZymoServer.h"
#include "core/ServerVariables.h"
#include "core/MemoryPool.h"
#include "core/ZymoStrings.h"
#include "core/StartupRecord.h"
#include "core/WorkingSet.h"
#include "core/TestFiles.h"

class RequestTest : public testing::Test {
protected:
    void SetUp() override {
        LendHttpServerCalls();
        char pattern[] = "/tmp/webrequest-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        std::filesystem::create_directories(folder_ + "/cache");
        std::filesystem::create_directories(folder_ + "/ext");
        PoolGroup group = kNewPoolGroup;
        server_ = VlmZymoCallocRecord<WorkingSet>(&root_, &group, ZYMO_HERE);
        ASSERT_NE(server_, nullptr);
        server_->Size = kWorkingSetSize;
        server_->PoolRoot = static_cast<uint32_t>(root_);
        server_->PoolGroup = group;
        server_->Port = kProxyPort;
        server_->WBEMPort = kProxyPort;
        std::snprintf(server_->HostName, sizeof server_->HostName, "%s", "testhost");
        std::snprintf(server_->Realm, sizeof server_->Realm, "%s", kServerRealm);
        server_->Final = kServerFinal;
        start_ = VlmZymoCallocRecord<ZymoStartupRecord>(&root_, &group, ZYMO_HERE);
        start_->Size = kStartupRecordSize;
        std::snprintf(start_->WBEMDirectory, sizeof start_->WBEMDirectory, "%s", folder_.c_str());
        server_->StartRecord = start_;
        std::string cache = folder_ + "/cache";
        server_->ClientCache = VlmZymoStrDup(&root_, &group, cache.c_str(), ZYMO_HERE);
        request_ = NewRequest();
    }

    void TearDown() override {
        for (int fd : peers_) ::close(fd);
        for (HTTPRequest* r : requests_) {
            ZymoEndRequest(r);  // releases the form section a rendered page holds
            if (r->Socket != -1) ::close(r->Socket);
        }
        VlmZymoFreePools(root_, ZYMO_HERE);
        std::filesystem::remove_all(folder_);
    }

    // Gives a parsed request its extension control block, as the request path does before an
    // extension runs.
    static void AttachEcb(HTTPRequest* r) {
        r->Ecb = static_cast<IsapiECB*>(RequestAlloc(r, sizeof(IsapiECB), ZYMO_HERE));
        FillIsapiEcb(r, r->Ecb);
    }

    // A request of its own pool group on one end of a connected pair; the other end is its peer.
    HTTPRequest* NewRequest() {
        PoolGroup group = kNewPoolGroup;
        auto* request = VlmZymoCallocRecord<HTTPRequest>(&root_, &group, ZYMO_HERE);
        request->Size = kHttpRequestSize;
        request->PoolGroup = group;
        request->Server = server_;
        request->BodyFd = -1;
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        request->Socket = fds[0];
        request->AcceptedSocket = fds[0];
        request->ClientAddress[0] = 127;
        request->ClientAddress[3] = 1;
        std::snprintf(request->ClientAddressText, sizeof request->ClientAddressText, "%s", "127.0.0.1");
        peers_.push_back(fds[1]);
        requests_.push_back(request);
        EXPECT_TRUE(VlmZymoCopyServerVariables(request));
        return request;
    }
    int PeerOf(const HTTPRequest* request) const {
        for (size_t i = 0; i < requests_.size(); ++i) {
            if (requests_[i] == request) return peers_[i];
        }
        return -1;
    }
    int Peer() const { return PeerOf(request_); }

    // Everything the server sent to the peer until it closed or stayed silent.
    std::string Received(const HTTPRequest* request = nullptr) {
        int fd = PeerOf(request != nullptr ? request : request_);
        std::string text;
        char buffer[4096];
        struct timeval timeout = {0, 200000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        for (;;) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    }
    void SendToServer(const std::string& bytes, const HTTPRequest* request = nullptr) {
        int fd = PeerOf(request != nullptr ? request : request_);
        ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }

    // Parses one request line and header lines (no body) into the request.
    void ParseLines(HTTPRequest* request, const std::string& requestLine, std::initializer_list<std::string> headers) {
        std::string line = requestLine;
        ParseHttpMethod(line.data(), static_cast<uint32_t>(line.size()), request);
        for (const std::string& h : headers) {
            std::string copy = h;
            ParseHttpHeader(copy.data(), static_cast<uint32_t>(copy.size()), request);
        }
    }

    // A registered-looking extension record in the server's memory.
    ZYMOIsapiReference* AddExtension(const char* name, const std::string& base, uint32_t flags,
                                     IsapiHttpExtensionProc proc) {
        PoolGroup group = server_->PoolGroup;
        auto* e = VlmZymoCallocRecord<ZYMOIsapiReference>(&root_, &group, ZYMO_HERE);
        e->Size = kIsapiReferenceSize;
        std::snprintf(e->Name, sizeof e->Name, "%s", name);
        std::snprintf(e->UrlBase, sizeof e->UrlBase, "%s", base.c_str());
        std::snprintf(e->HostInetPort, sizeof e->HostInetPort, "%u", kProxyPort);
        e->Flags = flags;
        e->HttpExtensionProc = proc;
        ZYMOIsapiReference** tail = &server_->Extensions;
        while (*tail != nullptr) tail = &(*tail)->Next;
        *tail = e;
        return e;
    }

    int root_ = 0;
    std::string folder_;
    WorkingSet* server_ = nullptr;
    ZymoStartupRecord* start_ = nullptr;
    HTTPRequest* request_ = nullptr;
    std::vector<int> peers_;
    std::vector<HTTPRequest*> requests_;
};
