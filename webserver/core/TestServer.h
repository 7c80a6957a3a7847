// For unit tests: a server record with its own pool and start record, whose
// configuration base and extension base are folders the test chose.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/MemoryPool.h"
#include "core/WorkingSet.h"

inline WorkingSet* MakeTestServer(const std::string& wbem, const std::string& extensionBase = std::string()) {
    int root = 0;
    PoolGroup group = kNewPoolGroup;
    auto* server = VlmZymoCallocRecord<WorkingSet>(&root, &group, ZYMO_HERE);
    server->PoolRoot = static_cast<uint32_t>(root);
    server->PoolGroup = group;
    server->ConfigurationFile = -1;
    server->StackSize = kDefaultStackSize;
    server->StartRecord = VlmZymoCallocRecord<ZymoStartupRecord>(&root, &group, ZYMO_HERE);
    server->StartRecord->Size = kStartupRecordSize;
    std::snprintf(server->StartRecord->WBEMDirectory, sizeof server->StartRecord->WBEMDirectory, "%s", wbem.c_str());
    std::snprintf(server->StartRecord->ExtensionBase, sizeof server->StartRecord->ExtensionBase, "%s",
                  extensionBase.c_str());
    return server;
}

inline void FreeTestServer(WorkingSet* server) { VlmZymoFreePools(static_cast<int>(server->PoolRoot), ZYMO_HERE); }

// A fresh folder of the temporary folder named after the running test.
inline std::string FreshTestFolder(const char* prefix) {
    std::string folder =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-" + std::to_string(getpid()) + "-" +
                                                   testing::UnitTest::GetInstance()->current_test_info()->name()))
            .string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}
