// The pass-through records of a request to a remote array controller, as
// both Fibre Channel plug-ins take them in and hand the answer back.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "RemoteCommands.h"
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

// What a plug-in gives the SCSI pass-through both share: how it finds the
// addressed unit, how long a command's data may be, and how it sends one.
struct ScsiPassthruSteps {
    Flavour flavour;
    uint32_t lengthWhenNone;  // the data length when the caller gives none
    uint32_t mostLength;      // longer reads are cut to it, longer writes refused
    // INFOMGR_STATUS_SUCCESS with the unit's LUN written into the command, or
    // the status that answers the request.
    std::function<int(IM_WORD code, FCP_CMND& fcp)> address;
    // Sends the command and completes the return data; the status of the request.
    std::function<int(PassthruCopies& c, FCP_CMND& fcp, uint32_t length)> send;
};

// A SCSI command to a remote controller (14), one of its drives (15) or one
// of its logical drives (16).
int ScsiPassthru(const IM_CMDBUF& cmd, const ScsiPassthruSteps& steps);

}  // namespace vlm::fc
