// Commands the rest of the system sends through the plug-in: BMIC commands to
// the controller (unpacked into the driver's record), SCSI commands to the
// controller and its physical drives (inside the controller's SCSI
// pass-through command) and reads and writes of logical drives.
#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "PassthruRecords.h"
#include "Requests.h"

namespace vlm::ida {
namespace {

constexpr uint8_t kBmicWrite = 0x27;
constexpr uint8_t kBmicSetConfiguration = 0x51;
constexpr uint8_t kBmicSurfaceStatus = 0x70;
constexpr uint8_t kBmicScsiPassthru = 0x91;
constexpr uint8_t kBmicReadSectors = 0x20;
constexpr uint8_t kBmicWriteSectors = 0x30;
constexpr uint8_t kScsiRead10 = 0x28;
constexpr uint8_t kScsiWrite10 = 0x2A;
constexpr uint8_t kReadFlag = 1;
constexpr uint8_t kWriteFlag = 2;
constexpr size_t kSectorSize = 512;
// The configuration data's count of physical drives: 0 deletes the drive.
constexpr size_t kConfigDriveCount = 10;
constexpr uint32_t kVolumeIdMask = 0x3FFFFFFF;
constexpr size_t kMaxSense = sizeof(IM_SCSI_RETURN_DATA::abSenseInfo);
// The command status a refused or failed command answers: the one a CISS
// controller gives a command it did not carry out, never one counted as done.
constexpr IM_WORD kCommandNotCarriedOut = 4;

// "Newer than 2.4.x" is 2.4.(x + 1) or later.
constexpr DriverVersion kRegisteringDriver{2, 4, 20};
constexpr DriverVersion kSurfaceByAddressDriver{2, 4, 22};

// The request's records and its CDB.
struct WorkingCopies : ciss::PassthruRecords {
    uint8_t cdb[16] = {};
    uint8_t cdbSize = 0;

    explicit WorkingCopies(const IM_CMDBUF& cmd) : PassthruRecords(cmd) {
        if (!hasCdb) return;
        cdbSize = std::min<uint8_t>(buffer.bCdbSize, sizeof cdb);
        std::memcpy(cdb, buffer.pCDB, cdbSize);
    }

    // A refused or failed command: its return code as the one sense byte,
    // and a command status that fails it.
    void Refused(uint8_t rcode) {
        ret.wSenseInfoLength = ret.wSenseInfoLength != 0 ? 1 : 0;
        ret.abSenseInfo[0] = rcode;
        ret.wCommandStatus = kCommandNotCarriedOut;
    }
};

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The physical-drive count of set-configuration data, when the data holds it.
std::optional<uint16_t> ConfigDriveCount(const std::vector<uint8_t>& data) {
    if (data.size() < kConfigDriveCount + 2) return std::nullopt;
    return uint16_t(data[kConfigDriveCount] | data[kConfigDriveCount + 1] << 8);
}

// Removes the logical drive of `unit` from the operating system: the node
// whose volume id is the unit is deregistered. The controller node is closed
// first, so it does not hold the drive's node open. `removed` tells whether a
// node was given up.
int RemoveFromSystem(const Request& r, int8_t unit, bool& removed) {
    r.node.Reset();
    for (int d = 0; d < kMaxLogicalDriveNodes; ++d) {
        const drv::Node node(DriveNode(r.controller, d).c_str(), O_RDWR | O_EXCL);
        if (!node.IsOpen()) continue;
        IdaLogInfo info{};
        if (node.Ioctl(IDAGETLOGINFO, &info) < 0) return INFOMGR_STATUS_DEVICE_ERROR;
        if (int64_t(info.LogVolID & kVolumeIdMask) != unit) continue;
        if (node.Ioctl(IDADEREGDISK, nullptr) < 0) return INFOMGR_STATUS_DEVICE_ERROR;
        removed = true;
        return INFOMGR_STATUS_SUCCESS;
    }
    return INFOMGR_STATUS_SUCCESS;
}

// The SCSI command of the request inside command 0x91.
int SendScsi(const Request& r, WorkingCopies& w) {
    ScsiParams params{};
    if (r.Cmd().wCommand == IM_CMD_SCSI_PHYS_DRIVE) {
        params.bSCSITargetId = r.Path().bScsiId;
        params.bSCSIBus = r.Path().bBusNumber;
        params.bSCSILun = r.Path().bLun;
    }
    params.dwTimeOutValue = w.addl.dwTimeout;
    params.dwSCSIFlags = w.addl.dwFlags;
    params.bCDBLength = w.cdbSize;
    std::memcpy(params.abCdb, w.cdb, sizeof params.abCdb);

    IdaPassthru io{};
    io.cmd = kBmicScsiPassthru;
    io.rcode = w.Flag() == kWriteFlag ? 1 : 0;
    io.unit = kUnitValid;
    std::memcpy(io.data, &params, sizeof params);
    if (!w.data.empty()) {
        io.sg[0] = {w.data.data(), uint32_t(w.data.size())};
        io.sg_cnt = 1;
    }
    const int rc = r.node.Ioctl(IDAPASSTHRU, &io);
    std::memcpy(&params, io.data, sizeof params);
    if (rc < 0) {
        // The parameter block as the driver left it, no more than the sense room.
        w.ret.wSenseInfoLength = uint16_t(std::min<size_t>(w.ret.wSenseInfoLength, kMaxSense));
        std::memcpy(w.ret.abSenseInfo, &params, w.ret.wSenseInfoLength);
    }
    // The device's own status tells how a command it answered ended; a call
    // that failed or a command the controller refused never reached it.
    if (rc < 0 || io.rcode != 0) w.ret.wCommandStatus = kCommandNotCarriedOut;
    w.ret.bDeviceStatus = params.bDeviceStatusByte;
    return w.Finish(w.data.size());
}

// A READ(10) or WRITE(10) of logical drive `unit` as the controller's own
// sector command over whole blocks.
int SendSectors(const Request& r, WorkingCopies& w, uint32_t unit) {
    const bool write = w.cdb[0] == kScsiWrite10;
    const size_t length = w.data.size();
    const size_t blocks = (length + kSectorSize - 1) / kSectorSize;
    // The driver moves whole blocks: the tail of the last one is padding.
    std::vector<uint8_t> sectors(blocks * kSectorSize, 0);
    if (length != 0) std::memcpy(sectors.data(), w.data.data(), length);

    IdaPassthru io{};
    io.cmd = write ? kBmicWriteSectors : kBmicReadSectors;
    io.rcode = write ? 1 : 0;
    io.unit = uint8_t(unit) | kUnitValid;
    io.blk = BigEndian32(&w.cdb[2]);
    io.blk_cnt = uint16_t(blocks);
    if (!sectors.empty()) {
        io.sg[0] = {sectors.data(), uint32_t(sectors.size())};
        io.sg_cnt = 1;
    }
    const int rc = r.node.Ioctl(IDAPASSTHRU, &io);
    if (rc < 0 || io.rcode != 0) w.Refused(io.rcode);
    if (length != 0) std::memcpy(w.data.data(), sectors.data(), length);
    return w.Finish(length);
}

}  // namespace

int BmicPassthru(const Request& r) {
    DriverVersion version;
    if (!Version(r.node.Fd(), version)) return INFOMGR_STATUS_DEVICE_ERROR;
    if (!r.Reported()) return INFOMGR_STATUS_NOT_FOUND;
    WorkingCopies w(r.Cmd());
    if (!w.hasCdb || !w.hasReturn) return INFOMGR_STATUS_INVALID_PARAMETER;
    if (w.Flag() == kReadFlag && w.ret.pBuf == nullptr) return INFOMGR_STATUS_INVALID_PARAMETER;

    const uint8_t* cdb = w.cdb;
    const uint8_t command = cdb[6];
    const bool registering = version >= kRegisteringDriver && command == kBmicSetConfiguration;
    const auto drives = ConfigDriveCount(w.data);
    drv::Node reopened;
    drv::Node* node = &r.node;
    bool removed = false;
    if (registering && drives == 0) {
        const int status = RemoveFromSystem(r, int8_t(cdb[1]), removed);
        if (status != 0) return status;
        reopened = OpenController(r.controller, O_RDONLY);
        if (!reopened.IsOpen()) return INFOMGR_STATUS_DEVICE_ERROR;
        node = &reopened;
    }

    IdaPassthru io{};
    io.cmd = command;
    io.unit = cdb[1] | kUnitValid;
    io.blk = BigEndian32(&cdb[2]);
    io.rcode = cdb[0] == kBmicWrite ? 1 : 0;
    const bool byAddress = command == kBmicSurfaceStatus && version >= kSurfaceByAddressDriver;
    const size_t inArea = std::min(w.data.size(), kDataAreaSize);
    if (byAddress) {
        io.sg[0] = {w.data.data(), uint32_t(w.data.size())};
        io.sg_cnt = 1;
    } else if (inArea != 0) {
        std::memcpy(io.data, w.data.data(), inArea);
    }
    const int rc = node->Ioctl(IDAPASSTHRU, &io);
    const bool done = rc == 0 && io.rcode == 0;
    // A drive whose deletion the controller refused is still there: it gets
    // its node back.
    if (registering && (done ? drives.value_or(0) != 0 : removed))
        node->Ioctl(IDAREGNEWDISK, reinterpret_cast<void*>(intptr_t(cdb[1])));
    if (!done) w.Refused(io.rcode);
    if (!byAddress && inArea != 0) std::memcpy(w.data.data(), io.data, inArea);
    return w.Finish(byAddress ? w.data.size() : inArea);
}

int ScsiPassthru(const Request& r) {
    if (!r.Reported()) return INFOMGR_STATUS_NOT_FOUND;
    const IM_WORD code = r.Cmd().wCommand;
    uint32_t found = 0;
    if (code == IM_CMD_SCSI_PHYS_DRIVE) {
        const int status = CheckPDPresence(r.node.Fd(), r.index, r.Path(), &found);
        if (status != 0) return status;
    } else if (code == IM_CMD_SCSI_LOG_DRIVE) {
        const int status = GetLogicalDrvNum(r.node.Fd(), r.index, r.Path(), &found);
        if (status != 0) return status;
    }
    WorkingCopies w(r.Cmd());
    if (!w.hasCdb || !w.hasReturn || !w.hasAddl) return INFOMGR_STATUS_INVALID_PARAMETER;
    const uint8_t flag = w.Flag();
    if ((flag == kReadFlag || flag == kWriteFlag) && w.ret.pBuf == nullptr) return INFOMGR_STATUS_INVALID_PARAMETER;
    if (code != IM_CMD_SCSI_LOG_DRIVE) return SendScsi(r, w);
    if (w.cdb[0] != kScsiRead10 && w.cdb[0] != kScsiWrite10) return INFOMGR_STATUS_UNSUPPORTED;
    return SendSectors(r, w, found);
}

}  // namespace vlm::ida
