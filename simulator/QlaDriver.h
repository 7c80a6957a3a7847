// The QLogic qla2x00 driver family in front of the simulated QLogic adapters:
// each driver's HBA API node "/proc/scsi/<driver>/HbaApiNode" and its external
// ioctls, answering for the instance last selected on a descriptor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CcissDriver.h"
#include "Machine.h"

namespace vlmsim {

// What one open descriptor of a driver's node addresses.
struct QlaDescriptor {
    std::string driver;  // "qla2x00", "qla2200" or "qla2300"
    int instance = 0;    // selected with EXT_CC_SETINSTANCE
};

// The driver whose node the path names exactly; nullopt for any other path.
std::optional<std::string> ParseQlaNode(const char* path);
std::string QlaNodeName(const std::string& driver);

// The machine's adapter index of instance `instance` of the driver, or -1.
int QlaAdapterIndex(const Machine& m, const std::string& driver, int instance);

// 0 when the node opens (the machine has an adapter of that driver, so the
// driver is loaded), else the errno.
int QlaOpenError(const Machine& m, const std::string& driver);

// Runs one external ioctl; its argument is the command header.
DriverCall QlaIoctl(Machine& m, QlaDescriptor& d, unsigned long request, void* arg, int64_t now,
                    const std::string& holder);

}  // namespace vlmsim
