// The pass-through records of a request to a remote array controller, as
// both Fibre Channel plug-ins take them in and hand the answer back.
#pragma once

#include <cstdint>
#include <vector>

#include "fc/Fcp.h"
#include "infomgr/IMPlugin.h"

namespace vlm::fc {

// The request's records copied out of the caller's memory, each no longer
// than the caller said and than the record.
struct PassthruCopies {
    static constexpr uint8_t kReadFlag = 1;
    static constexpr uint8_t kWriteFlag = 2;

    IM_PASSTHRU_BUF buffer{};
    IM_SCSI_RETURN_DATA ret{};
    IM_ADDL_DATA addl{};

    // False when a record is missing.
    bool Take(const IM_CMDBUF& cmd);
    bool Reads() const { return addl.bReadWriteFlag == kReadFlag; }
    // The caller's data for a command of `length` bytes, zero beyond it.
    void DataOut(std::vector<uint8_t>& data) const;
    // Sense, data and device status of a command done, copied back to the
    // caller; the status of the request by the room of its return record.
    int Complete(const FCP_RSP& rsp, const std::vector<uint8_t>& data, uint32_t answered);
};

}  // namespace vlm::fc
