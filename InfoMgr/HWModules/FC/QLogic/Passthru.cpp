// BMIC and SCSI commands the rest of the system sends to a remote array
// controller, its drives and its logical drives, as FCP commands on a QLogic
// adapter.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Passthru.h"
#include "QLogicState.h"

namespace vlm::qlogic {
namespace {

constexpr uint32_t kDefaultData = 512;
constexpr uint8_t kLogicalDriveLun = 0x40;
constexpr uint8_t kBmicBlockCommand = 6;
constexpr uint8_t kCacheRead = 0x90;
constexpr uint8_t kCacheWrite = 0x91;

// The caller's length, 512 when it gives none.
uint32_t Length(const fc::PassthruCopies& c) { return c.ret.dwBufferLength == 0 ? kDefaultData : c.ret.dwBufferLength; }

// The adapter takes the LUN's first word as a host-order integer.
void PutLun(FCP_CMD& fcp, uint8_t lun0, uint8_t lun1) {
    // Bytes 0x40 and 3 become 0x40030000, whose bytes lie in memory in the host's own order. Only
    // the first four LUN bytes are written.
    const uint32_t lunHigh = uint32_t(lun0) << 24 | uint32_t(lun1) << 16;
    std::memcpy(fcp.fcpLunMsl, &lunHigh, sizeof lunHigh);
}

// Starts from a zeroed command, so fields not set here stay 0. The copy is bounded by the
// command's own CDB field, and a shorter CDB leaves zeros after it.
FCP_CMD Command(uint8_t lun0, uint8_t lun1, bool reads, const uint8_t* cdb, size_t cdbSize, uint32_t length) {
    FCP_CMD fcp{};
    PutLun(fcp, lun0, lun1);
    fcp.fcpCntl3 = reads ? FCP_CNTL_READ_DATA : FCP_CNTL_WRITE_DATA;
    std::memcpy(fcp.fcpCdb, cdb, std::min(cdbSize, sizeof fcp.fcpCdb));
    fc::SetDataLength(fcp, length, fc::Flavour::kQLogic);
    return fcp;
}

// Sends the command and completes the return data; the status of the request.
int Send(const Request& r, fc::PassthruCopies& c, FCP_CMD& fcp, uint32_t length) {
    std::vector<uint8_t> data;
    try {
        // The length comes from the caller and may be very large, so a failed allocation is
        // reported as a status of its own.
        data.assign(length, 0);
    } catch (const std::bad_alloc&) {
        return INFOMGR_STATUS_NO_MEMORY;
    }
    c.DataOut(data);
    FCP_RSP rsp{};
    // Passed in as the buffer's size; what the call leaves in it is what Complete works with.
    uint32_t answered = length;
    if (VLMFC_SendScsiCommand(r.handle, r.Path().abWorldWideName, &fcp, data.data(), &answered, &rsp) !=
        VLMFC_STATUS_OK)
        return INFOMGR_STATUS_DEVICE_ERROR;
    return c.Complete(rsp, data, answered);
}

}  // namespace

int ScsiPassthru(const Request& r) {
    fc::ScsiPassthruSteps steps{fc::Flavour::kQLogic, kDefaultData, UINT32_MAX, nullptr, nullptr};
    // The address is filled in whether or not the target is there; the returned status tells the
    // shared routine which it was.
    steps.address = [&r](IM_WORD code, FCP_CMND& fcp) {
        int missing = 0;
        if (code == IM_CMD_SCSI_PHYS_DRIVE) {
            missing = CheckPhyDrvPresence(r);
            // Buses count from one in the LUN: bus 0 with ID 5 gives 0x01050000.
            PutLun(fcp, uint8_t(r.Path().bBusNumber + 1), r.Path().bScsiId);
        } else if (code == IM_CMD_SCSI_LOG_DRIVE) {
            uint8_t number = 0;
            missing = GetLogDrvNum(r, r.Path().dwLogicalVolumeNumber, number);
            PutLun(fcp, kLogicalDriveLun, number);
        } else {
            // The object ID is only a position among the discovered ports, so the port there must
            // still carry the path's name before a command goes to the controller.
            missing = CheckRCPresence(r.handle, r.Path().abWorldWideName, r.Path().wRemoteAdapterObjectId);
        }
        // The look-ups report -1, which is turned into a request status here.
        return missing != 0 ? int(INFOMGR_STATUS_NOT_FOUND) : int(INFOMGR_STATUS_SUCCESS);
    };
    steps.send = [&r](fc::PassthruCopies& c, FCP_CMND& fcp, uint32_t length) { return Send(r, c, fcp, length); };
    return fc::ScsiPassthru(r.Cmd(), steps);
}

int BmicPassthru(const Request& r) {
    fc::PassthruCopies c;
    if (!c.Take(r.Cmd())) return INFOMGR_STATUS_INVALID_PARAMETER;
    uint8_t block[IM_BMIC_CDB_SIZE] = {};
    std::memcpy(block, c.buffer.pCDB, std::min<size_t>(c.buffer.bCdbSize, sizeof block));
    // Decided on the copied block, not on the caller's CDB: if that has six bytes or fewer, byte 6
    // is the block's zero and the command passes. Refusing here comes before the data buffer is
    // allocated.
    if (block[kBmicBlockCommand] == kCacheRead || block[kBmicBlockCommand] == kCacheWrite)
        return INFOMGR_STATUS_UNSUPPORTED;
    if (c.Reads() && c.ret.pBuf == nullptr) return INFOMGR_STATUS_INVALID_PARAMETER;
    const uint32_t length = Length(c);
    // The length replaces the caller's bytes 7 and 8, high byte first, so 512 is stored as 2 and
    // 0. It must be set before Command copies the block.
    block[7] = uint8_t(length >> 8);
    block[8] = uint8_t(length);
    // Both LUN bytes are 0, which addresses the controller and none of its drives.
    FCP_CMD fcp = Command(0, 0, c.Reads(), block, sizeof block, length);
    return Send(r, c, fcp, length);
}

}  // namespace vlm::qlogic
