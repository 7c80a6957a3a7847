// An agent of the machine for the configuration-file targets: a server record in a pool root
// of its own, released with the bench, and a folder shared by every agent of the process.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "TempFolder.h"
#include "config/ExtensionRegistry.h"
#include "config/ServerConfigFile.h"
#include "core/MemoryPool.h"
#include "core/StartupRecord.h"
#include "core/WorkingSet.h"

// Builds a server record by hand, without a running server, from a name, a port and an id. The
// working set and its startup record are allocated from the same pool root, so freeing that root
// returns both. Folder is static: agents of one process share their files there and differ in
// name, port and id. Copying is deleted, because two benches with one record would free its pools
// twice.
class AgentBench {
public:
    AgentBench(const char* name, uint32_t port, uint32_t id) {
        int root = 0;
        PoolGroup group = kNewPoolGroup;
        server_ = VlmZymoCallocRecord<WorkingSet>(&root, &group, ZYMO_HERE);
        server_->Size = kWorkingSetSize;
        server_->PoolRoot = static_cast<uint32_t>(root);
        server_->PoolGroup = group;
        ZymoStartupRecord* start = VlmZymoCallocRecord<ZymoStartupRecord>(&root, &group, ZYMO_HERE);
        start->Size = kStartupRecordSize;
        std::snprintf(start->ZYMOName, sizeof start->ZYMOName, "%s", name);
        std::snprintf(start->WBEMDirectory, sizeof start->WBEMDirectory, "%s", Folder().c_str());
        server_->StartRecord = start;
        std::strcpy(server_->SystemName, "machine");
        std::strcpy(server_->DeviceId, "machine");
        std::strcpy(server_->HostName, "fuzzhost");
        server_->MajorVersion = 4;
        server_->MinorVersion = 5;
        server_->Final = kServerFinal;
        server_->Port = port;
        server_->ConfigurationId = id;
        // 0 is a valid descriptor, so -1 marks the file and the socket as not open.
        server_->ConfigurationFile = -1;
        server_->ListenSocket = -1;
    }
    ~AgentBench() {
        // The configuration goes first, while the record still exists. server_ lies in the pools
        // freed next, so its root number is read before that call and the record must not be used
        // afterwards.
        FreeConfiguration(server_);
        VlmZymoFreePools(static_cast<int>(server_->PoolRoot), ZYMO_HERE);
    }
    AgentBench(const AgentBench&) = delete;
    AgentBench& operator=(const AgentBench&) = delete;

    WorkingSet* server() { return server_; }
    std::string ExtensionFile(uint32_t id) const {
        char path[1024];
        ExtensionFileName(server_, id, path, sizeof path);
        return path;
    }

    // The folder of VLMZYMD.CFG and the extension files; removed when the process ends.
    static const std::string& Folder() {
        // Created on the first call and then kept, so files written for one input are still there
        // for the next unless it replaces them.
        static TempFolder folder("agentfuzz");
        return folder.Path();
    }
    static void WriteFile(const std::string& path, const void* data, size_t size) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

private:
    WorkingSet* server_ = nullptr;
};
