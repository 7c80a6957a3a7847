/*
 * Takes the records of a pass-through command into local copies, following the pointers in the
 * command's buffer, and writes the results back through those pointers. The constructor reads the
 * outer record first, then the return and additional records it points to, then the data. Finish
 * returns data and return record, so changes to `ret` and `data` reach the caller only through it.
 */
#include "PassthruRecords.h"

#include <algorithm>
#include <cstring>

namespace vlm::ciss {

PassthruRecords::PassthruRecords(const IM_CMDBUF& cmd) {
    std::memcpy(&buffer, cmd.pBuffer, std::min<size_t>(cmd.dwBufferLength, sizeof buffer));
    hasCdb = buffer.pCDB != nullptr;
    if (buffer.pIoBuffer != nullptr) {
        hasReturn = true;
        std::memcpy(&ret, buffer.pIoBuffer, std::min<size_t>(buffer.bIoBufferSize, sizeof ret));
    }
    if (buffer.pAddlIoBuffer != nullptr) {
        hasAddl = true;
        std::memcpy(&addl, buffer.pAddlIoBuffer, std::min<size_t>(buffer.bAddlIoBufferSize, sizeof addl));
    }
    // Sized by the length in `ret`, so the return record must be read first. Without a caller
    // buffer the data stays zeroed.
    data.assign(ret.dwBufferLength, 0);
    if (ret.pBuf != nullptr && !data.empty()) std::memcpy(data.data(), ret.pBuf, data.size());
}

// Needs a return record, as it writes through pIoBuffer. A dataBytes above the size of `data` is
// cut to it.
int PassthruRecords::Finish(size_t dataBytes) {
    const size_t n = std::min(dataBytes, data.size());
    if (ret.pBuf != nullptr && n != 0) std::memcpy(ret.pBuf, data.data(), n);
    std::memcpy(buffer.pIoBuffer, &ret, std::min<size_t>(buffer.bIoBufferSize, sizeof ret));
    // The status compares the return record's size alone; how much data was copied does not affect
    // it.
    if (buffer.bIoBufferSize < sizeof ret) return INFOMGR_STATUS_BUFFER_TRUNCATED;
    if (buffer.bIoBufferSize > sizeof ret) return INFOMGR_STATUS_BUFFER_LARGER;
    return INFOMGR_STATUS_SUCCESS;
}

}  // namespace vlm::ciss
