// Makes logical drives appear in and disappear from the operating system
// through the cciss driver's registration calls, gated by driver version.
#include <fcntl.h>

#include <cstring>

#include "DriverVersion.h"
#include "Requests.h"

namespace vlm::ciss {
namespace {

constexpr IM_WORD kRegisterController = 0;
constexpr IM_WORD kRegisterBmicLun = 1;
constexpr IM_WORD kRegisterLunAddress = 2;
constexpr uint32_t kLogicalAddressingMode = 0x40000000;
// Each call registers one new drive; a controller has no more than 16 nodes.
constexpr int kMaxNewDrives = kMaxLogicalDriveNodes;

bool Version(const Request& r, DriverVersion& version) {
    uint32_t word = 0;
    if (!DriverVersionWord(r.node.Fd(), word)) return false;
    version = DriverVersion::FromWord(word);
    return true;
}

// The 8-byte value the driver takes: the signed 32-bit LUN value, extended.
RegistrationValue RegistrationOf(uint32_t lunValue) { return RegistrationValue(int32_t(lunValue)); }

int RegisterLun(const Request& r, uint32_t lunValue) {
    RegistrationValue value = RegistrationOf(lunValue);
    return r.node.Ioctl(CCISS_REGNEWDISK, &value);
}

}  // namespace

int RegisterNewDisk(const Request& r) {
    DriverVersion version;
    if (!Version(r, version) || version < kRegisterNewDiskDriver) return INFOMGR_STATUS_DEVICE_ERROR;
    IM_REGNEWDISK disk{};
    std::memcpy(&disk, r.Cmd().pBuffer, std::min<size_t>(r.Cmd().dwBufferLength, sizeof disk));

    switch (disk.wDataType) {
        case kRegisterController: {
            const LunAddr remote = r.ControllerLun();
            if (!IsRemoteCtlr(remote)) {
                // The calls end with the first that fails: after a registration
                // that is the end of the new drives; at once it may as well be a
                // refusal, which the caller, knowing whether drives were made, judges.
                int registered = 0;
                while (registered < kMaxNewDrives && r.node.Ioctl(CCISS_REGNEWD, nullptr) == 0) ++registered;
                return registered > 0 ? INFOMGR_STATUS_SUCCESS : INFOMGR_STATUS_DEVICE_ERROR;
            }
            if (version < kRegisterByLunDriver) return INFOMGR_STATUS_DEVICE_ERROR;
            if (IsStandbyCtlr(r.node.Fd(), remote)) return INFOMGR_STATUS_UNSUPPORTED;
            std::vector<LunAddr> luns;
            if (!ReportLogicalLuns(r.node.Fd(), luns)) return INFOMGR_STATUS_DEVICE_ERROR;
            // Every drive is tried; a refused one fails the request.
            bool refused = false;
            for (const LunAddr& lun : FilterLogicalLuns(luns, kParentRemoteDevice, kMaxLogicalLuns))
                refused = RegisterLun(r, VolumeId(lun) | kLogicalAddressingMode) < 0 || refused;
            return refused ? INFOMGR_STATUS_DEVICE_ERROR : INFOMGR_STATUS_SUCCESS;
        }
        case kRegisterBmicLun: return INFOMGR_STATUS_BAD_ARGUMENT;
        case kRegisterLunAddress: {
            if (version < kRegisterByLunDriver) return INFOMGR_STATUS_DEVICE_ERROR;
            LunAddr lun;
            std::memcpy(lun.data(), disk.type.bLunAddress, lun.size());
            return RegisterLun(r, LunValue(lun)) < 0 ? INFOMGR_STATUS_DEVICE_ERROR : INFOMGR_STATUS_SUCCESS;
        }
    }
    return INFOMGR_STATUS_BAD_ARGUMENT;
}

int DeregisterLogicalDrive(const Request& r) {
    LunAddr lun;
    std::memcpy(lun.data(), r.Path().abLogicalVolLUNAddr, lun.size());
    const uint32_t volume = VolumeId(lun);
    r.node.Reset();
    for (int d = 0; d < kMaxLogicalDriveNodes; ++d) {
        const drv::Node node(DriveNode(r.controller, d).c_str(), O_RDONLY);
        if (!node.IsOpen()) continue;
        LogvolInfo_struct info{};
        if (node.Ioctl(CCISS_GETLUNINFO, &info) < 0) return INFOMGR_STATUS_DEVICE_ERROR;
        if (!HoldsVolume(info, volume)) continue;
        return node.Ioctl(CCISS_DEREGDISK, nullptr) < 0 ? INFOMGR_STATUS_DEVICE_ERROR : INFOMGR_STATUS_SUCCESS;
    }
    return INFOMGR_STATUS_SUCCESS;
}

int RegisterLogicalDrive(const Request& r) {
    DriverVersion version;
    if (!Version(r, version) || version < kRegisterByLunDriver) return INFOMGR_STATUS_DEVICE_ERROR;
    LunAddr lun;
    std::memcpy(lun.data(), r.Path().abLogicalVolLUNAddr, lun.size());
    return RegisterLun(r, LunValue(lun)) < 0 ? INFOMGR_STATUS_DEVICE_ERROR : INFOMGR_STATUS_SUCCESS;
}

}  // namespace vlm::ciss
