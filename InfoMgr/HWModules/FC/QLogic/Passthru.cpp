// BMIC and SCSI commands the rest of the system sends to a remote array
// controller, its drives and its logical drives, as FCP commands on a QLogic
// adapter.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "QLogicState.h"

namespace vlm::qlogic {
namespace {

constexpr uint8_t kReadFlag = 1;
constexpr uint8_t kWriteFlag = 2;
constexpr uint32_t kDefaultData = 512;
constexpr uint8_t kLogicalDriveLun = 0x40;
constexpr uint8_t kBmicBlockCommand = 6;
constexpr uint8_t kCacheRead = 0x90;
constexpr uint8_t kCacheWrite = 0x91;

// The request's records copied out of the caller's memory, each no longer
// than the caller said and than the record.
struct Copies {
  IM_PASSTHRU_BUF buffer{};
  IM_SCSI_RETURN_DATA ret{};
  IM_ADDL_DATA addl{};

  // False when a record is missing.
  bool Take(const IM_CMDBUF& cmd) {
    std::memcpy(&buffer, cmd.pBuffer, std::min<size_t>(cmd.dwBufferLength, sizeof buffer));
    if (buffer.pCDB == nullptr || buffer.pIoBuffer == nullptr || buffer.pAddlIoBuffer == nullptr) return false;
    std::memcpy(&ret, buffer.pIoBuffer, std::min<size_t>(buffer.bIoBufferSize, sizeof ret));
    std::memcpy(&addl, buffer.pAddlIoBuffer, std::min<size_t>(buffer.bAddlIoBufferSize, sizeof addl));
    return true;
  }
  bool Reads() const { return addl.bReadWriteFlag == kReadFlag; }
  uint32_t Length() const { return ret.dwBufferLength == 0 ? kDefaultData : ret.dwBufferLength; }
};

FCP_CMD Command(uint8_t lun0, uint8_t lun1, bool reads, const uint8_t* cdb, size_t cdbSize, uint32_t length) {
  FCP_CMD fcp{};
  const uint32_t lunHigh = uint32_t(lun0) << 24 | uint32_t(lun1) << 16;
  std::memcpy(fcp.fcpLunMsl, &lunHigh, sizeof lunHigh);
  fcp.fcpCntl3 = reads ? FCP_CNTL_READ_DATA : FCP_CNTL_WRITE_DATA;
  std::memcpy(fcp.fcpCdb, cdb, std::min(cdbSize, sizeof fcp.fcpCdb));
  fc::SetDataLength(fcp, length, fc::Flavour::kQLogic);
  return fcp;
}

// Sends the command and completes the return data; the status of the request.
int Send(const Request& r, Copies& c, FCP_CMD& fcp, uint32_t length) {
  std::vector<uint8_t> data;
  try {
    data.assign(length, 0);
  } catch (const std::bad_alloc&) {
    return INFOMGR_STATUS_NO_MEMORY;
  }
  if (c.ret.pBuf != nullptr) std::memcpy(data.data(), c.ret.pBuf, std::min(length, c.ret.dwBufferLength));
  FCP_RSP rsp{};
  uint32_t answered = length;
  if (VLMFC_SendScsiCommand(r.handle, r.Path().abWorldWideName, &fcp, data.data(), &answered, &rsp) != VLMFC_STATUS_OK)
    return INFOMGR_STATUS_DEVICE_ERROR;
  c.ret.wSenseInfoLength = IM_WORD(std::min<uint32_t>({c.ret.wSenseInfoLength, rsp.rspSnsLen, IM_MAX_SENSE_LENGTH}));
  std::memcpy(c.ret.abSenseInfo, rsp.rspSnsInfo, c.ret.wSenseInfoLength);
  c.ret.dwBufferLength = std::min({c.ret.dwBufferLength, answered, length});
  if (c.ret.pBuf != nullptr && c.ret.dwBufferLength != 0) std::memcpy(c.ret.pBuf, data.data(), c.ret.dwBufferLength);
  c.ret.bDeviceStatus = rsp.rspStatus3;
  c.ret.wCommandStatus = 0;
  std::memcpy(c.buffer.pIoBuffer, &c.ret, std::min<size_t>(c.buffer.bIoBufferSize, sizeof c.ret));
  if (c.buffer.bIoBufferSize < sizeof c.ret) return INFOMGR_STATUS_BUFFER_TRUNCATED;
  if (c.buffer.bIoBufferSize > sizeof c.ret) return INFOMGR_STATUS_BUFFER_LARGER;
  return INFOMGR_STATUS_SUCCESS;
}

}  // namespace

int ScsiPassthru(const Request& r) {
  const IM_WORD code = r.Cmd().wCommand;
  uint8_t lun0 = 0, lun1 = 0;
  if (code == IM_CMD_SCSI_PHYS_DRIVE) {
    if (CheckPhyDrvPresence(r) != 0) return INFOMGR_STATUS_NOT_FOUND;
    lun0 = uint8_t(r.Path().bBusNumber + 1);
    lun1 = r.Path().bScsiId;
  } else if (code == IM_CMD_SCSI_LOG_DRIVE) {
    if (GetLogDrvNum(r, r.Path().dwLogicalVolumeNumber, lun1) != 0) return INFOMGR_STATUS_NOT_FOUND;
    lun0 = kLogicalDriveLun;
  } else if (CheckRCPresence(r.handle, r.Path().abWorldWideName, r.Path().wRemoteAdapterObjectId) != 0) {
    return INFOMGR_STATUS_NOT_FOUND;
  }
  Copies c;
  if (!c.Take(r.Cmd())) return INFOMGR_STATUS_INVALID_PARAMETER;
  const uint8_t flag = c.addl.bReadWriteFlag;
  if ((flag == kReadFlag || flag == kWriteFlag) && c.ret.pBuf == nullptr) return INFOMGR_STATUS_INVALID_PARAMETER;
  const uint32_t length = c.Length();
  FCP_CMD fcp = Command(lun0, lun1, c.Reads(), static_cast<const uint8_t*>(c.buffer.pCDB), c.buffer.bCdbSize, length);
  if (code == IM_CMD_SCSI_PHYS_DRIVE && c.buffer.bCdbSize != sizeof fcp.fcpCdb) fcp.fcpCdb[15] = c.buffer.bCdbSize;
  return Send(r, c, fcp, length);
}

int BmicPassthru(const Request& r) {
  Copies c;
  if (!c.Take(r.Cmd())) return INFOMGR_STATUS_INVALID_PARAMETER;
  uint8_t block[IM_BMIC_CDB_SIZE] = {};
  std::memcpy(block, c.buffer.pCDB, std::min<size_t>(c.buffer.bCdbSize, sizeof block));
  if (block[kBmicBlockCommand] == kCacheRead || block[kBmicBlockCommand] == kCacheWrite) return INFOMGR_STATUS_UNSUPPORTED;
  if (c.Reads() && c.ret.pBuf == nullptr) return INFOMGR_STATUS_INVALID_PARAMETER;
  const uint32_t length = c.Length();
  block[7] = uint8_t(length >> 8);
  block[8] = uint8_t(length);
  FCP_CMD fcp = Command(0, 0, c.Reads(), block, sizeof block, length);
  return Send(r, c, fcp, length);
}

}  // namespace vlm::qlogic
