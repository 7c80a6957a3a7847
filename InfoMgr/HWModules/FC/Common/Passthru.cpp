// Taking in the pass-through records, the steps of a SCSI pass-through, and
// handing the answer back.
#include "Passthru.h"

#include <algorithm>
#include <cstring>

namespace vlm::fc {

// Copies are bounded by both the caller's size and the record's. A short record leaves the rest of
// a fresh object zero, so a request too short to hold its pointers fails the null test below.
bool PassthruCopies::Take(const IM_CMDBUF& cmd) {
    std::memcpy(&buffer, cmd.pBuffer, std::min<size_t>(cmd.dwBufferLength, sizeof buffer));
    if (buffer.pCDB == nullptr || buffer.pIoBuffer == nullptr || buffer.pAddlIoBuffer == nullptr) return false;
    std::memcpy(&ret, buffer.pIoBuffer, std::min<size_t>(buffer.bIoBufferSize, sizeof ret));
    std::memcpy(&addl, buffer.pAddlIoBuffer, std::min<size_t>(buffer.bAddlIoBufferSize, sizeof addl));
    return true;
}

// `data` must already have the command's length: it is filled but never resized, and bytes beyond
// the caller's data keep their value.
void PassthruCopies::DataOut(std::vector<uint8_t>& data) const {
    if (ret.pBuf != nullptr) std::memcpy(data.data(), ret.pBuf, std::min<size_t>(data.size(), ret.dwBufferLength));
}

int PassthruCopies::Complete(const FCP_RSP& rsp, const std::vector<uint8_t>& data, uint32_t answered) {
    // The smallest of the caller's room, the sense length in the response and the record's
    // capacity, so the copy below stays within the record.
    ret.wSenseInfoLength = IM_WORD(std::min<uint32_t>({ret.wSenseInfoLength, rsp.rspSnsLen, IM_MAX_SENSE_LENGTH}));
    std::memcpy(ret.abSenseInfo, rsp.rspSnsInfo, ret.wSenseInfoLength);
    // With 512 bytes asked for and 96 answered, 96 are copied and reported back.
    ret.dwBufferLength = std::min({ret.dwBufferLength, answered, uint32_t(data.size())});
    if (ret.pBuf != nullptr && ret.dwBufferLength != 0) std::memcpy(ret.pBuf, data.data(), ret.dwBufferLength);
    ret.bDeviceStatus = rsp.rspStatus3;
    ret.wCommandStatus = 0;
    // The record goes back last, after its lengths and status are settled, and no further than the
    // caller's own size. Success needs an exact size match; the data has been handed over in the
    // other two cases as well.
    std::memcpy(buffer.pIoBuffer, &ret, std::min<size_t>(buffer.bIoBufferSize, sizeof ret));
    if (buffer.bIoBufferSize < sizeof ret) return INFOMGR_STATUS_BUFFER_TRUNCATED;
    if (buffer.bIoBufferSize > sizeof ret) return INFOMGR_STATUS_BUFFER_LARGER;
    return INFOMGR_STATUS_SUCCESS;
}

int ScsiPassthru(const IM_CMDBUF& cmd, const ScsiPassthruSteps& steps) {
    FCP_CMND fcp{};
    // The unit is looked up before the records are taken in, so an addressing error is reported
    // ahead of a missing record.
    const int found = steps.address(cmd.wCommand, fcp);
    if (found != INFOMGR_STATUS_SUCCESS) return found;
    PassthruCopies c;
    if (!c.Take(cmd)) return INFOMGR_STATUS_INVALID_PARAMETER;
    const uint8_t flag = c.addl.bReadWriteFlag;
    const bool moves = flag == PassthruCopies::kReadFlag || flag == PassthruCopies::kWriteFlag;
    // A flag that is neither read nor write may come without a data buffer. Further down it is
    // still handled like a write, because Reads() is false for it.
    if (moves && c.ret.pBuf == nullptr) return INFOMGR_STATUS_INVALID_PARAMETER;
    // Reads are capped and the returned length tells the caller; a longer write
    // would go out cut short while the command announces all of it.
    const uint32_t asked = c.ret.dwBufferLength;
    if (!c.Reads() && asked > steps.mostLength) return INFOMGR_STATUS_INVALID_PARAMETER;
    // The default length applies to a request for 0 bytes and is not held against mostLength.
    const uint32_t length = asked == 0 ? steps.lengthWhenNone : std::min(asked, steps.mostLength);

    fcp.fcpCntl3 = c.Reads() ? FCP_CNTL_READ_DATA : FCP_CNTL_WRITE_DATA;
    std::memcpy(fcp.fcpCdb, c.buffer.pCDB, std::min<size_t>(c.buffer.bCdbSize, sizeof fcp.fcpCdb));
    // A drive command whose CDB does not fill the field carries its size in the last byte: a
    // 10-byte CDB puts 10 in byte 15. This must follow the copy, which could otherwise overwrite
    // it.
    if (cmd.wCommand == IM_CMD_SCSI_PHYS_DRIVE && c.buffer.bCdbSize != sizeof fcp.fcpCdb)
        fcp.fcpCdb[15] = c.buffer.bCdbSize;
    SetDataLength(fcp, length, steps.flavour);
    return steps.send(c, fcp, length);
}

}  // namespace vlm::fc
