// Pieces of the controller model shared by its source files.
#pragma once

#include <string>

#include "ControllerModel.h"

namespace vlmsim::detail {

// Copies an answer record into the command's buffer (at most the buffer's
// length), zero-filling what the record does not cover.
void Answer(Command& command, const Bytes& record);
// The bytes the caller sent (at most `size`; missing bytes are zero).
Bytes Sent(const Command& command, size_t size);

Outcome Bmic(Controller& c, bool remote, Command& command, int64_t now, const std::string& holder);
Outcome ControllerScsi(Controller& host, Controller& c, bool remote, Command& command);
Outcome VolumeScsi(Controller& c, int unit, Command& command);
Outcome DriveScsi(Controller& c, int bus, int target, Command& command);

// Access-control commands 0x86 (report) and 0x87 (manage).
Outcome ControllerAccess(Controller& c, Command& command);
Outcome VolumeAccess(Controller& c, int unit, Command& command);
// The lock lease 0xD4.
uint32_t LockLease(Controller& c, uint32_t details, int64_t now, const std::string& holder, bool& changed);

// Logical-drive sector access shared by BMIC and SCSI paths.
Outcome VolumeSectors(Controller& c, int unit, uint64_t lba, uint32_t count, Command& command, bool write);

}  // namespace vlmsim::detail
