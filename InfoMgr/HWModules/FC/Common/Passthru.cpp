// Taking in the pass-through records and handing the answer back.
#include "Passthru.h"

#include <algorithm>
#include <cstring>

namespace vlm::fc {

bool PassthruCopies::Take(const IM_CMDBUF& cmd) {
    std::memcpy(&buffer, cmd.pBuffer, std::min<size_t>(cmd.dwBufferLength, sizeof buffer));
    if (buffer.pCDB == nullptr || buffer.pIoBuffer == nullptr || buffer.pAddlIoBuffer == nullptr) return false;
    std::memcpy(&ret, buffer.pIoBuffer, std::min<size_t>(buffer.bIoBufferSize, sizeof ret));
    std::memcpy(&addl, buffer.pAddlIoBuffer, std::min<size_t>(buffer.bAddlIoBufferSize, sizeof addl));
    return true;
}

void PassthruCopies::DataOut(std::vector<uint8_t>& data) const {
    if (ret.pBuf != nullptr) std::memcpy(data.data(), ret.pBuf, std::min<size_t>(data.size(), ret.dwBufferLength));
}

int PassthruCopies::Complete(const FCP_RSP& rsp, const std::vector<uint8_t>& data, uint32_t answered) {
    ret.wSenseInfoLength = IM_WORD(std::min<uint32_t>({ret.wSenseInfoLength, rsp.rspSnsLen, IM_MAX_SENSE_LENGTH}));
    std::memcpy(ret.abSenseInfo, rsp.rspSnsInfo, ret.wSenseInfoLength);
    ret.dwBufferLength = std::min({ret.dwBufferLength, answered, uint32_t(data.size())});
    if (ret.pBuf != nullptr && ret.dwBufferLength != 0) std::memcpy(ret.pBuf, data.data(), ret.dwBufferLength);
    ret.bDeviceStatus = rsp.rspStatus3;
    ret.wCommandStatus = 0;
    std::memcpy(buffer.pIoBuffer, &ret, std::min<size_t>(buffer.bIoBufferSize, sizeof ret));
    if (buffer.bIoBufferSize < sizeof ret) return INFOMGR_STATUS_BUFFER_TRUNCATED;
    if (buffer.bIoBufferSize > sizeof ret) return INFOMGR_STATUS_BUFFER_LARGER;
    return INFOMGR_STATUS_SUCCESS;
}

}  // namespace vlm::fc
