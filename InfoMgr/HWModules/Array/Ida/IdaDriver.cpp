// ida driver calls of the plug-in, all through the driver-access seam.
#include "IdaDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace vlm::ida {
namespace {

constexpr const char kControllerNodeFormat[] = "/dev/ida/c%dd0";
constexpr const char kDriveNodeFormat[] = "/dev/ida/c%dd%d";

// The controller format has a single %d; printf functions ignore the surplus argument, so `b` can
// be passed to both formats.
std::string Format(const char* format, int a, int b = 0) {
    char name[32];
    std::snprintf(name, sizeof name, format, a, b);
    return name;
}

}  // namespace

std::string ControllerNode(int controller) { return Format(kControllerNodeFormat, controller); }

std::string DriveNode(int controller, int drive) { return Format(kDriveNodeFormat, controller, drive); }

drv::Node OpenController(int controller, int flags) { return drv::Node(ControllerNode(controller).c_str(), flags); }

int ida_passthru_ioctl(int fd, int /*hc*/, uint8_t cmd, void* buf, size_t len, uint8_t unit, uint32_t blk) {
    // The record with room for `len` bytes of data from its data area on.
    std::vector<uint8_t> storage(sizeof(IdaPassthru) + len, 0);
    // The record is built in place inside `storage`, which keeps ownership: `io` must not be
    // deleted or outlive it.
    auto* io = new (storage.data()) IdaPassthru{};
    io->cmd = cmd;
    io->unit = unit | kUnitValid;
    io->blk = blk;
    uint8_t* data = storage.data() + offsetof(IdaPassthru, data);
    // `buf` carries data both ways, so even a read command sends its current contents and callers
    // must initialise it.
    if (len != 0) std::memcpy(data, buf, len);
    const int rc = drv::Ioctl(fd, IDAPASSTHRU, io);
    // A failed call leaves `buf` as the caller filled it.
    if (rc == 0 && len != 0) std::memcpy(buf, data, len);
    return rc;
}

// `word` is written only on success.
bool DriverVersionWord(int fd, uint32_t& word) {
    uint32_t version = 0;
    if (drv::Ioctl(fd, IDADRIVERVERSION, &version) < 0) return false;
    word = version;
    return true;
}

}  // namespace vlm::ida
