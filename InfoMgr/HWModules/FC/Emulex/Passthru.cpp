// BMIC and SCSI commands the rest of the system sends to a remote array
// controller, its drives and its logical drives, as FCP commands.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Dfc.h"
#include "EmulexState.h"
#include "Passthru.h"

namespace vlm::emulex {
namespace {

constexpr uint8_t kReadFlag = 1;
constexpr uint8_t kWriteFlag = 2;
constexpr uint32_t kMaxScsiData = 4096;
constexpr uint32_t kDefaultBmicData = 512;
constexpr uint8_t kLogicalDriveLun = 0x40;

using Copies = fc::PassthruCopies;

// Sends the command and completes the return data; the status of the request.
int Send(const Request& r, Copies& c, FCP_CMND& fcp, uint32_t length) {
    std::vector<uint8_t> data(length, 0);
    c.DataOut(data);
    FCP_RSP rsp{};
    rsp.rspSnsLen = c.ret.wSenseInfoLength;
    uint32_t answered = length;
    uint32_t rspLength = sizeof rsp;
    if (SendFcpCmd(r.board, r.Path().abWorldWideName, &fcp, sizeof fcp, data.data(), &answered, &rsp, &rspLength) != 0)
        return INFOMGR_STATUS_DEVICE_ERROR;
    return c.Complete(rsp, data, answered);
}

}  // namespace

int ScsiPassthru(const Request& r) {
    const IM_WORD code = r.Cmd().wCommand;
    uint8_t lun0 = 0, lun1 = 0;
    if (code == IM_CMD_SCSI_PHYS_DRIVE) {
        const int present = CheckPDPresence(r.board, r.Path());
        if (present != 0) return present;
        lun0 = uint8_t(r.Path().bBusNumber + 1);
        lun1 = r.Path().bScsiId;
    } else if (code == IM_CMD_SCSI_LOG_DRIVE) {
        const int found = GetLogicalDrvNum(r.board, r.Path(), r.Path().dwLogicalVolumeNumber, lun1);
        if (found != 0) return found;
        lun0 = kLogicalDriveLun;
    }
    Copies c;
    if (!c.Take(r.Cmd())) return INFOMGR_STATUS_INVALID_PARAMETER;
    const uint8_t flag = c.addl.bReadWriteFlag;
    if ((flag == kReadFlag || flag == kWriteFlag) && c.ret.pBuf == nullptr) return INFOMGR_STATUS_INVALID_PARAMETER;
    // Reads are capped and the returned length tells the caller; a longer write
    // would go out cut short while the command announces all of it.
    if (!c.Reads() && c.ret.dwBufferLength > kMaxScsiData) return INFOMGR_STATUS_INVALID_PARAMETER;
    uint32_t length = c.ret.dwBufferLength;
    if (length == 0 || length > kMaxScsiData) length = kMaxScsiData;

    FCP_CMND fcp{};
    fcp.fcpLunMsl[0] = lun0;
    fcp.fcpLunMsl[1] = lun1;
    fcp.fcpCntl3 = c.Reads() ? FCP_CNTL_READ_DATA : FCP_CNTL_WRITE_DATA;
    const uint8_t cdbSize = std::min<uint8_t>(c.buffer.bCdbSize, sizeof fcp.fcpCdb);
    std::memcpy(fcp.fcpCdb, c.buffer.pCDB, cdbSize);
    if (code == IM_CMD_SCSI_PHYS_DRIVE && c.buffer.bCdbSize != sizeof fcp.fcpCdb) fcp.fcpCdb[15] = c.buffer.bCdbSize;
    fc::SetDataLength(fcp, length, fc::Flavour::kEmulex);
    return Send(r, c, fcp, length);
}

int BmicPassthru(const Request& r) {
    Copies c;
    if (!c.Take(r.Cmd())) return INFOMGR_STATUS_INVALID_PARAMETER;
    if (c.Reads() && c.ret.pBuf == nullptr) return INFOMGR_STATUS_INVALID_PARAMETER;
    uint8_t block[IM_BMIC_CDB_SIZE] = {};
    std::memcpy(block, c.buffer.pCDB, std::min<size_t>(c.buffer.bCdbSize, sizeof block));
    const uint32_t length = c.ret.dwBufferLength == 0 ? kDefaultBmicData : c.ret.dwBufferLength;
    block[7] = uint8_t(length >> 8);
    block[8] = uint8_t(length);

    FCP_CMND fcp{};
    fcp.fcpLunMsl[1] = r.Path().bLun;
    fcp.fcpCntl3 = c.Reads() ? FCP_CNTL_READ_DATA : FCP_CNTL_WRITE_DATA;
    std::memcpy(fcp.fcpCdb, block, sizeof block);
    fc::SetDataLength(fcp, length, fc::Flavour::kEmulex);
    return Send(r, c, fcp, length);
}

}  // namespace vlm::emulex
