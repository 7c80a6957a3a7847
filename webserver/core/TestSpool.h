// For tests that use the server's fixed folders: they run only where
// /var/spool/tarvex is a private tmpfs (harness/isolated.sh), never on a
// machine's real spool folder.
#pragma once

#include <sys/vfs.h>

#include <filesystem>

#include "core/OSLayer.h"

inline bool SpoolIsIsolated() {
    constexpr long kTmpfsMagic = 0x01021994;
    struct statfs status {};
    return statfs("/var/spool/tarvex", &status) == 0 && status.f_type == kTmpfsMagic;
}

// Empties the spool folder; false (and nothing touched) when it is not isolated.
inline bool FreshSpool() {
    if (!SpoolIsIsolated()) return false;
    std::error_code ignored;
    std::filesystem::remove_all(kDefaultWbemDirectory, ignored);
    std::filesystem::remove_all("/var/spool/tarvex/other", ignored);
    return true;
}

#define REQUIRE_ISOLATED_SPOOL() \
    if (!FreshSpool()) GTEST_SKIP() << "run in its own namespaces (harness/isolated.sh)"
