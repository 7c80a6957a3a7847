// The cciss driver in front of the simulated controllers: its device nodes
// and its ioctls, with the error fields the real driver fills.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "DriverCall.h"
#include "Machine.h"

namespace vlmsim {

struct CcissNode {
    int controller = 0;
    int disk = 0;  // the logical-drive slot of "/dev/cciss/c<controller>d<disk>"
};

// Parses "/dev/cciss/c%dd%d" exactly; nullopt for any other path.
std::optional<CcissNode> ParseCcissNode(const char* path);
std::string CcissNodeName(const CcissNode& node);

// 0 when the node exists and may be opened with `flags`, else the errno.
int CcissOpenError(Machine& m, const CcissNode& node, int flags, int process_opens);

// Runs one ioctl on an open node. `process_opens` counts this process's open
// descriptors of the node (the caller's own included); `holder` names this host.
// The call's journal line is written only when `journaled`.
DriverCall CcissIoctl(Machine& m, const CcissNode& node, int process_opens, unsigned long request, void* arg,
                      int64_t now, const std::string& holder, bool journaled);

// The name of a cciss ioctl number, or its number in hex.
std::string CcissRequestName(unsigned long request);

}  // namespace vlmsim
