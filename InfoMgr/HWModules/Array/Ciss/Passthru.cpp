// Commands the rest of the system sends through the plug-in: BMIC commands to
// host and remote controllers, SCSI commands to controllers and drives.
#include <algorithm>
#include <cstring>
#include <vector>

#include "PassthruRecords.h"
#include "Requests.h"

namespace vlm::ciss {
namespace {

constexpr uint32_t kMaxPassthruBuffer = 65535;
constexpr uint16_t kMaxDriverSense = SENSEINFOBYTES;
constexpr uint8_t kReadFlag = 1;
constexpr uint8_t kWriteFlag = 2;
// The largest chunk the driver allocates for one big pass-through.
constexpr uint32_t kMaxBigPassthruChunk = 128000;

// The request's records and its CDB as the driver's command block.
struct WorkingCopies : PassthruRecords {
    CommandBlock block;
    bool cdbTooLong = false;  // the driver's record holds no more than 16 bytes

    explicit WorkingCopies(const IM_CMDBUF& cmd) : PassthruRecords(cmd) {
        if (!hasCdb) return;
        cdbTooLong = buffer.bCdbSize > block.cdb.size();
        block.length = std::min<uint8_t>(buffer.bCdbSize, uint8_t(block.cdb.size()));
        std::memcpy(block.cdb.data(), buffer.pCDB, block.length);
    }

    // Sense of a failed command: no more than the caller has room for and the
    // driver holds.
    void TakeSense(const ErrorInfo_struct& error) {
        ret.wSenseInfoLength = std::min(ret.wSenseInfoLength, kMaxDriverSense);
        std::memcpy(ret.abSenseInfo, error.SenseInfo, ret.wSenseInfoLength);
    }
};

int Big(int fd, const LunAddr& lun, const CommandBlock& block, int direction, uint16_t timeout,
        std::vector<uint8_t>& data, ErrorInfo_struct& error) {
    BIG_IOCTL_Command_struct command{};
    std::memcpy(command.LUN_info.LunAddrBytes, lun.data(), lun.size());
    command.Request.CDBLen = block.length;
    command.Request.Type.Type = TYPE_CMD;
    command.Request.Type.Attribute = ATTR_SIMPLE;
    command.Request.Type.Direction = uint8_t(direction) & 3;
    command.Request.Timeout = timeout;
    std::memcpy(command.Request.CDB, block.cdb.data(), sizeof command.Request.CDB);
    command.malloc_size = BigPassthruMallocSize(uint32_t(data.size()));
    command.buf_size = uint32_t(data.size());
    command.buf = data.data();
    const int rc = drv::Ioctl(fd, CCISS_BIG_PASSTHRU, &command);
    error = command.error_info;
    return rc;
}

// The read/write flag of a request, read without copying its data.
uint8_t FlagOf(const IM_CMDBUF& cmd) {
    IM_PASSTHRU_BUF buffer{};
    std::memcpy(&buffer, cmd.pBuffer, std::min<size_t>(cmd.dwBufferLength, sizeof buffer));
    if (buffer.pAddlIoBuffer == nullptr) return 0;
    IM_ADDL_DATA addl{};
    std::memcpy(&addl, buffer.pAddlIoBuffer, std::min<size_t>(buffer.bAddlIoBufferSize, sizeof addl));
    return addl.bReadWriteFlag;
}

// Anything but a read may have changed a controller's logical drives: the
// pass's look-ups read them again.
void ForgetLookUpsAfter(int direction) {
    if (direction != XFER_READ) CissProcessState().pass.Clear();
}

// The SCSI command of the request on `fd` to `lun`.
int SendScsi(const Request& r, int fd, const LunAddr& lun) {
    if (r.Cmd().wCommand == IM_CMD_SCSI_HOST_CTLR && !r.Reported()) return INFOMGR_STATUS_NOT_FOUND;
    WorkingCopies w(r.Cmd());
    if (!w.hasCdb || !w.hasReturn || !w.hasAddl || w.cdbTooLong) return INFOMGR_STATUS_INVALID_PARAMETER;
    // A transfer the driver cannot take in one command is refused, never split.
    if (w.data.size() > kMaxPassthruBuffer && BigPassthruMallocSize(uint32_t(w.data.size())) > kMaxBigPassthruChunk)
        return INFOMGR_STATUS_INVALID_PARAMETER;
    const uint8_t flag = w.Flag();
    if ((flag == kReadFlag || flag == kWriteFlag) && w.ret.pBuf == nullptr) return INFOMGR_STATUS_INVALID_PARAMETER;
    const int direction = flag == kReadFlag ? XFER_READ : flag == kWriteFlag ? XFER_WRITE : XFER_NONE;
    const uint16_t timeout = uint16_t(w.addl.dwTimeout);

    ErrorInfo_struct error{};
    int rc;
    if (w.data.size() <= kMaxPassthruBuffer)
        rc = Passthru(fd, lun, w.block, direction, timeout, w.data.data(), uint16_t(w.data.size()), error);
    else
        rc = Big(fd, lun, w.block, direction, timeout, w.data, error);
    ForgetLookUpsAfter(direction);
    // A driver call that failed carried no command: nothing comes back as data.
    if (rc < 0) return INFOMGR_STATUS_DEVICE_ERROR;
    if (error.ScsiStatus != 0) w.TakeSense(error);
    w.ret.bDeviceStatus = error.ScsiStatus;
    w.ret.wCommandStatus = error.CommandStatus;
    return w.Finish(w.data.size());
}

}  // namespace

int BmicPassthru(const Request& r) {
    const bool remote = r.Cmd().wCommand == IM_CMD_BMIC_REMOTE_CTLR;
    if (!remote && !r.Reported()) return INFOMGR_STATUS_NOT_FOUND;
    WorkingCopies w(r.Cmd());
    if (!w.hasCdb || !w.hasReturn || w.cdbTooLong) return INFOMGR_STATUS_INVALID_PARAMETER;
    if (w.Flag() == kReadFlag && w.ret.pBuf == nullptr) return INFOMGR_STATUS_INVALID_PARAMETER;

    CommandBlock& block = w.block;
    const uint16_t size = uint16_t(w.data.size());
    int direction = XFER_NONE;
    if (size != 0 && block.cdb[0] == kBmicOpcodeRead) direction = XFER_READ;
    if (size != 0 && block.cdb[0] == kBmicOpcodeWrite) direction = XFER_WRITE;
    // The controller reads the transfer length from the block.
    block.cdb[7] = uint8_t(size >> 8);
    block.cdb[8] = uint8_t(size);
    const uint8_t command = block.cdb[6];
    if (remote && command == kBmicIdentifyPhysicalDrive) {
        // Behind a remote controller the drive number travels in byte 5.
        block.cdb[5] = block.cdb[2];
        block.cdb[2] = 0;
    }

    ErrorInfo_struct error{};
    const int rc =
        Passthru(r.node.Fd(), remote ? r.ControllerLun() : LunAddr{}, block, direction, 0, w.data.data(), size, error);
    ForgetLookUpsAfter(direction);
    if (rc < 0) return INFOMGR_STATUS_DEVICE_ERROR;
    if (error.ScsiStatus != 0 || error.CommandStatus != 0) {
        w.TakeSense(error);
        w.ret.bDeviceStatus = error.ScsiStatus;
        w.ret.wCommandStatus = error.CommandStatus;
        // Sector transfers answered "invalid" without a SCSI status count as done.
        if ((command == kBmicReadSectors || command == kBmicWriteSectors) && error.CommandStatus == CMD_INVALID &&
            error.ScsiStatus == 0)
            w.ret.wCommandStatus = 0;
    }
    w.ret.dwBufferLength = size;
    return w.Finish(size);
}

int ScsiPassthru(const Request& r) {
    switch (r.Cmd().wCommand) {
        case IM_CMD_SCSI_HOST_CTLR: return SendScsi(r, r.node.Fd(), LunAddr{});
        case IM_CMD_SCSI_REMOTE_CTLR: return SendScsi(r, r.node.Fd(), r.ControllerLun());
        case IM_CMD_SCSI_PHYS_DRIVE: {
            const FoundDrive found = SearchControllers(r, CheckPDPresence);
            if (found.status != 0) return found.status;
            LunAddr lun = r.ControllerLun();
            lun[6] = r.Path().bScsiId;
            lun[7] = uint8_t((r.Path().bBusNumber + 1) & 0x3F);
            return SendScsi(r, found.fd, lun);
        }
        case IM_CMD_SCSI_LOG_DRIVE: {
            const bool reads = FlagOf(r.Cmd()) == kReadFlag;
            const FoundDrive found = SearchControllers(r, reads ? GetLogicalDrvNum : GetLogicalDrvNumToWrite);
            if (found.status != 0) return found.status;
            return SendScsi(r, found.fd, LunFrom(r.Path().abLogicalVolLUNAddr));
        }
    }
    return INFOMGR_STATUS_INVALID_PARAMETER;
}

}  // namespace vlm::ciss
