// The pass-through records of a request to a local array controller, copied
// out of the caller's memory, and the answer handed back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "infomgr/IMPlugin.h"

namespace vlm::ciss {

// Each record no longer than the caller said and than the record; `data` holds
// as many bytes as the return record names, taken from the caller's buffer.
struct PassthruRecords {
    IM_PASSTHRU_BUF buffer{};
    IM_SCSI_RETURN_DATA ret{};
    IM_ADDL_DATA addl{};
    bool hasCdb = false;
    bool hasReturn = false;
    bool hasAddl = false;
    std::vector<uint8_t> data;

    explicit PassthruRecords(const IM_CMDBUF& cmd);

    uint8_t Flag() const { return hasAddl ? addl.bReadWriteFlag : 0; }

    // The first `dataBytes` of the data and the return record back to the
    // caller; the answer rule of the return record.
    int Finish(size_t dataBytes);
};

}  // namespace vlm::ciss
