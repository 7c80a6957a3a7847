// The ida driver in front of the simulated controllers: its device nodes and
// its ioctls. The ida controllers of a machine are numbered among themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "CcissDriver.h"
#include "Machine.h"

namespace vlmsim {

struct IdaNode {
    int controller = 0;  // the ida number of "/dev/ida/c<controller>d<disk>"
    int disk = 0;        // the logical-drive slot
};

// Parses "/dev/ida/c%dd%d" exactly; nullopt for any other path.
std::optional<IdaNode> ParseIdaNode(const char* path);
std::string IdaNodeName(const IdaNode& node);

// The machine's controller index of ida controller `number`, or -1.
int IdaControllerIndex(const Machine& m, int number);

// 0 when the node exists and may be opened with `flags`, else the errno.
int IdaOpenError(Machine& m, const IdaNode& node, int flags, int process_opens);

// Runs one ioctl on an open node, as CcissIoctl does for the cciss driver.
DriverCall IdaIoctl(Machine& m, const IdaNode& node, int process_opens, unsigned long request, void* arg, int64_t now,
                    const std::string& holder);

// The name of an ida ioctl number, or its number in hex.
std::string IdaRequestName(unsigned long request);

}  // namespace vlmsim
