// The answer rule of the array plug-ins.
#include "Answer.h"

#include <algorithm>
#include <cstring>

namespace vlm::ciss {

// The copy comes before the length checks, so a short or long buffer is filled too: 20 bytes
// offered for a 28-byte record get its first 20 and status 1.
int Answer(IM_CMDBUF& cmd, const void* record, size_t size) {
    std::memcpy(cmd.pBuffer, record, std::min<size_t>(cmd.dwBufferLength, size));
    if (cmd.dwBufferLength < size) return INFOMGR_STATUS_BUFFER_TRUNCATED;
    if (cmd.dwBufferLength > size) return INFOMGR_STATUS_BUFFER_LARGER;
    return INFOMGR_STATUS_SUCCESS;
}

int ZeroAnswer(IM_CMDBUF& cmd) {
    std::memset(cmd.pBuffer, 0, cmd.dwBufferLength);
    return INFOMGR_STATUS_SUCCESS;
}

}  // namespace vlm::ciss
