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

constexpr uint32_t kMaxScsiData = 4096;
constexpr uint32_t kDefaultBmicData = 512;
constexpr uint8_t kLogicalDriveLun = 0x40;

using Copies = fc::PassthruCopies;

// Sends the command and completes the return data; the status of the request.
int Send(const Request& r, Copies& c, FCP_CMND& fcp, uint32_t length) {
    // Filled with zeros so that bytes the controller does not deliver have a defined value.
    std::vector<uint8_t> data(length, 0);
    c.DataOut(data);
    FCP_RSP rsp{};
    rsp.rspSnsLen = c.ret.wSenseInfoLength;
    // Goes in as the size of the data buffer; Complete gets the value as the call leaves it.
    uint32_t answered = length;
    uint32_t rspLength = sizeof rsp;
    if (SendFcpCmd(r.board, r.Path().abWorldWideName, &fcp, sizeof fcp, data.data(), &answered, &rsp, &rspLength) != 0)
        return INFOMGR_STATUS_DEVICE_ERROR;
    return c.Complete(rsp, data, answered);
}

}  // namespace

int ScsiPassthru(const Request& r) {
    fc::ScsiPassthruSteps steps{fc::Flavour::kEmulex, kMaxScsiData, kMaxScsiData, nullptr, nullptr};
    steps.address = [&r](IM_WORD code, FCP_CMND& fcp) {
        if (code == IM_CMD_SCSI_PHYS_DRIVE) {
            // Bus numbers are shifted by one: bus 0 with ID 5 becomes the bytes 1 and 5.
            fcp.fcpLunMsl[0] = uint8_t(r.Path().bBusNumber + 1);
            fcp.fcpLunMsl[1] = r.Path().bScsiId;
            return CheckPDPresence(r.board, r.Path());
        }
        if (code == IM_CMD_SCSI_LOG_DRIVE) {
            fcp.fcpLunMsl[0] = kLogicalDriveLun;
            // The looked-up number is written straight into the second LUN byte, so drive 3 is
            // addressed as 0x40, 3. A failed look-up hands its own status back.
            return GetLogicalDrvNum(r.board, r.Path(), r.Path().dwLogicalVolumeNumber, fcp.fcpLunMsl[1]);
        }
        // Commands for the controller itself need no look-up and leave the LUN bytes as they are.
        return int(INFOMGR_STATUS_SUCCESS);
    };
    steps.send = [&r](Copies& c, FCP_CMND& fcp, uint32_t length) { return Send(r, c, fcp, length); };
    return fc::ScsiPassthru(r.Cmd(), steps);
}

int BmicPassthru(const Request& r) {
    Copies c;
    if (!c.Take(r.Cmd())) return INFOMGR_STATUS_INVALID_PARAMETER;
    // A read needs somewhere to put its data, so this is settled before anything is sent.
    if (c.Reads() && c.ret.pBuf == nullptr) return INFOMGR_STATUS_INVALID_PARAMETER;
    uint8_t block[IM_BMIC_CDB_SIZE] = {};
    // A shorter command leaves the rest of the block zero, and a longer one is cut at the block's
    // size.
    std::memcpy(block, c.buffer.pCDB, std::min<size_t>(c.buffer.bCdbSize, sizeof block));
    const uint32_t length = c.ret.dwBufferLength == 0 ? kDefaultBmicData : c.ret.dwBufferLength;
    // Replaces the caller's bytes 7 and 8 with the length, high byte first: the default of 512 is
    // stored as 2 and 0. It has to follow the copy above, which would otherwise overwrite it.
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
